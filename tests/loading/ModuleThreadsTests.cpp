// The plug-in binaries' thread bookkeeping (source/formats/common/ModuleThreads.cpp), linked here with the
// same pthread wraps as the plug-ins: a thread started and detached stays joinable until it has
// ended and been joined, so nothing of it is left once the joins return.
#include "formats/common/ModuleThreads.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace
{
using namespace morvane::moduleThreads;

struct Gate
{
    std::atomic<bool> open { false };
    std::atomic<pid_t> tid { 0 };
};

void* waitAtGate (void* argument)
{
    auto& gate = *static_cast<Gate*> (argument);
    gate.tid = gettid();
    while (! gate.open.load())
        usleep (1000);
    return nullptr;
}

bool threadExists (pid_t tid) { return std::filesystem::exists ("/proc/self/task/" + std::to_string (tid)); }

/** True when the thread is gone from the process's list within a second (the kernel drops a joined
    thread from it a moment after the join returns; a running one stays). */
bool threadGoesAway (pid_t tid)
{
    for (int waited = 0; waited < 1000 && threadExists (tid); ++waited)
        usleep (1000);
    return ! threadExists (tid);
}

/** Starts a thread at `gate` as the framework does: created, then detached at once. */
pthread_t startDetached (Gate& gate)
{
    pthread_t handle {};
    EXPECT_EQ (pthread_create (&handle, nullptr, waitAtGate, &gate), 0);
    EXPECT_EQ (pthread_detach (handle), 0);
    while (gate.tid.load() == 0)
        usleep (1000);
    return handle;
}
} // namespace

TEST (ModuleThreads, ADetachedThreadIsJoinedOnceEndedAndIsGoneWhenTheJoinReturns)
{
    joinAll (1000);
    Gate gate;
    startDetached (gate);
    EXPECT_EQ (getNumUnjoined(), 1);

    joinEnded(); // still running: not waited for
    EXPECT_EQ (getNumUnjoined(), 1);
    EXPECT_TRUE (threadExists (gate.tid));

    gate.open = true;
    EXPECT_TRUE (joinAll (5000));
    EXPECT_EQ (getNumUnjoined(), 0);
    EXPECT_TRUE (threadGoesAway (gate.tid));
}

TEST (ModuleThreads, StartingAThreadJoinsTheDetachedOnesThatHaveEnded)
{
    joinAll (1000);
    Gate first;
    startDetached (first);
    first.open = true;
    ASSERT_TRUE (threadGoesAway (first.tid));
    EXPECT_EQ (getNumUnjoined(), 1); // ended, but counted until joined

    Gate second;
    startDetached (second);
    EXPECT_EQ (getNumUnjoined(), 1); // the first one was joined on the way

    second.open = true;
    EXPECT_TRUE (joinAll (5000));
}

TEST (ModuleThreads, AThreadJoinedByItsOwnerIsNoLongerCounted)
{
    joinAll (1000);
    Gate gate;
    gate.open = true;
    pthread_t handle {};
    ASSERT_EQ (pthread_create (&handle, nullptr, waitAtGate, &gate), 0);
    EXPECT_EQ (getNumUnjoined(), 1);
    EXPECT_EQ (pthread_join (handle, nullptr), 0);
    EXPECT_EQ (getNumUnjoined(), 0);
}

TEST (ModuleThreads, JoiningAllGivesUpOnAThreadThatNeverEnds)
{
    joinAll (1000);
    Gate gate;
    startDetached (gate);
    EXPECT_FALSE (joinAll (50));
    EXPECT_EQ (getNumUnjoined(), 1);
    gate.open = true;
    EXPECT_TRUE (joinAll (5000));
}
