#pragma once

namespace morvane::moduleThreads
{
/**
    Every thread that this binary's own code (the framework's included) starts with pthread_create is
    kept joinable and joined before the binary's code can go away, on Linux.

    The framework starts its threads (the timer thread, the message thread a plug-in wrapper runs,
    thread pools) and detaches them; stopping one waits until its run() has returned, but the thread
    still runs the rest of its entry function, in this binary, afterwards. A host that unloads the
    plug-in library then, or a process that exits then, has a thread running code that is no longer
    mapped. The plug-in binaries are linked with pthread_create, pthread_detach and pthread_join
    wrapped: a thread asked to be detached stays joinable and is joined as soon as it has ended
    (when the binary next starts a thread, or from joinEnded()), and when the binary is unloaded
    (dlclose, or the process's exit) every thread that has ended or ends within half a second is
    joined before its code goes. Elsewhere (other systems, programs linked without the wrapping)
    these functions find no threads.
*/

/** Threads this binary started that have not been joined yet (running or ended). */
int getNumUnjoined() noexcept;

/** Joins every thread that has ended. Never waits for a running one. */
void joinEnded() noexcept;

/** Joins every thread, waiting up to `timeOutMs` in all for those still running; true when none is
    left. */
bool joinAll (int timeOutMs) noexcept;
} // namespace morvane::moduleThreads
