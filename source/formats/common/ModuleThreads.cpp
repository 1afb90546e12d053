#include "ModuleThreads.h"

#if defined(__linux__)

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace
{
/** One thread started through the wrapper: what to run, and whether it has ended. */
struct Started
{
    void* (*function) (void*) = nullptr;
    void* argument = nullptr;
    pthread_t handle {};
    std::atomic<bool> ended { false };
    bool detachRequested = false; // guarded by `lock`
    Started* next = nullptr;      // guarded by `lock`
};

// The threads not yet joined, as a list of their entries. Plain data, constant-initialised and
// never destroyed, so it is usable from any static constructor or destructor in any order.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
Started* unjoined = nullptr;

struct Locked
{
    Locked() { pthread_mutex_lock (&lock); }
    ~Locked() { pthread_mutex_unlock (&lock); }
    Locked (const Locked&) = delete;
    Locked& operator= (const Locked&) = delete;
};

/** Takes the entries `take` says yes to out of the list, as a list of their own. Locked. */
template <typename Predicate>
Started* takeOut (Predicate&& take)
{
    Started* taken = nullptr;

    for (auto** link = &unjoined; *link != nullptr;)
    {
        auto* started = *link;

        if (take (*started))
        {
            *link = started->next;
            started->next = taken;
            taken = started;
        }
        else
        {
            link = &started->next;
        }
    }

    return taken;
}

/** Sets `ended` however the thread's function leaves, a cancellation's unwinding included. */
struct EndMark
{
    explicit EndMark (Started& s) : started (s) {}
    ~EndMark() { started.ended.store (true, std::memory_order_release); }
    EndMark (const EndMark&) = delete;
    EndMark& operator= (const EndMark&) = delete;
    Started& started;
};

void* runStarted (void* argument)
{
    auto& started = *static_cast<Started*> (argument);
    const EndMark mark (started);
    return started.function (started.argument);
}

/** How long unloading waits for threads that are still running their function. A thread that has
    been told to stop is past its function within microseconds; one that no one stopped (a process
    exiting without deleting its plug-ins) would never end, and the exit should not wait for it. */
constexpr int unloadWaitMs = 500;

// Joins the threads before the binary's code goes: at dlclose, and at exit.
__attribute__ ((destructor)) void joinAtUnload() { morvane::moduleThreads::joinAll (unloadWaitMs); }
} // namespace

extern "C"
{
    int __real_pthread_create (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    int __real_pthread_detach (pthread_t);
    int __real_pthread_join (pthread_t, void**);

    int __wrap_pthread_create (pthread_t* handle, const pthread_attr_t* attributes, void* (*function) (void*),
                               void* argument)
    {
        int detachState = PTHREAD_CREATE_JOINABLE;

        if (attributes != nullptr)
            pthread_attr_getdetachstate (attributes, &detachState);

        if (detachState != PTHREAD_CREATE_JOINABLE)
            return __real_pthread_create (handle, attributes, function, argument);

        morvane::moduleThreads::joinEnded();

        auto* started = new (std::nothrow) Started();

        if (started == nullptr)
            return EAGAIN;

        started->function = function;
        started->argument = argument;

        // Listed before the thread runs, so a pthread_detach right after the start finds it.
        const Locked locked;
        const auto result = __real_pthread_create (&started->handle, attributes, runStarted, started);

        if (result != 0)
        {
            delete started;
            return result;
        }

        *handle = started->handle;
        started->next = unjoined;
        unjoined = started;
        return 0;
    }

    int __wrap_pthread_detach (pthread_t handle)
    {
        {
            const Locked locked;

            for (auto* started = unjoined; started != nullptr; started = started->next)
            {
                if (pthread_equal (started->handle, handle))
                {
                    started->detachRequested = true;
                    return 0;
                }
            }
        }

        return __real_pthread_detach (handle);
    }

    int __wrap_pthread_join (pthread_t handle, void** result)
    {
        Started* started = nullptr;

        {
            const Locked locked;
            started = takeOut ([handle] (const Started& s) { return pthread_equal (s.handle, handle) != 0; });
        }

        const auto status = __real_pthread_join (handle, result);
        delete started;
        return status;
    }
} // extern "C"

namespace morvane::moduleThreads
{
int getNumUnjoined() noexcept
{
    const Locked locked;
    int count = 0;

    for (auto* started = unjoined; started != nullptr; started = started->next)
        ++count;

    return count;
}

void joinEnded() noexcept
{
    Started* ended = nullptr;

    {
        const Locked locked;
        ended =
            takeOut ([] (const Started& s) { return s.detachRequested && s.ended.load (std::memory_order_acquire); });
    }

    // An ended thread has only its exit left to run, so these joins are immediate.
    while (ended != nullptr)
    {
        auto* next = ended->next;
        __real_pthread_join (ended->handle, nullptr);
        delete ended;
        ended = next;
    }
}

bool joinAll (int timeOutMs) noexcept
{
    timespec deadline {};
    clock_gettime (CLOCK_REALTIME, &deadline);
    const auto ns = deadline.tv_nsec + static_cast<long> (timeOutMs % 1000) * 1000000L;
    deadline.tv_sec += timeOutMs / 1000 + ns / 1000000000L;
    deadline.tv_nsec = ns % 1000000000L;

    Started* all = nullptr;

    {
        const Locked locked;
        all = takeOut ([] (const Started&) { return true; });
    }

    Started* left = nullptr;

    while (all != nullptr)
    {
        auto* next = all->next;

        if (pthread_timedjoin_np (all->handle, nullptr, &deadline) == 0)
        {
            delete all;
        }
        else
        {
            all->next = left;
            left = all;
        }

        all = next;
    }

    const Locked locked;

    while (left != nullptr)
    {
        auto* next = left->next;
        left->next = unjoined;
        unjoined = left;
        left = next;
    }

    return unjoined == nullptr;
}
} // namespace morvane::moduleThreads

#else

namespace morvane::moduleThreads
{
int getNumUnjoined() noexcept { return 0; }
void joinEnded() noexcept {}
bool joinAll (int) noexcept { return true; }
} // namespace morvane::moduleThreads

#endif
