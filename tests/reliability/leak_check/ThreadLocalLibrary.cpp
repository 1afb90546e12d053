// A loadable library with one thread-local byte, as the plug-in binaries and the system libraries
// they bring in (libcurl's TLS libraries) have: each thread that uses it gets a block of its own,
// which the loader allocates with malloc on the thread's first use.
thread_local char threadFlag = 0;

extern "C" __attribute__ ((visibility ("default"))) char* threadFlagOfThisThread() { return &threadFlag; }
