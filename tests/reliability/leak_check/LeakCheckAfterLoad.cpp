// The exit leak check of the AddressSanitizer build, in a process whose main thread uses a loaded
// library's thread-local storage, with the thread's block at 16 bytes past the start of a page.
//
// Clang 14's runtime records the blocks the loader hands out for such storage, and at that page
// offset it expects a header that older glibc versions put in front of the block: it reads the 16
// bytes before the block, the allocator's own header, as the block's start and length, and the leak
// check at exit scans that made-up range and dies ("Tracer caught signal 11",
// "LeakSanitizer has encountered a fatal error") after every test has passed. With the runtime's
// default heap layout a small block lands there about once in 128 allocations, so the host tests
// aborted at exit now and then; here it is made to land there every time.
// scripts/sanitizer-env.sh turns that recording off (intercept_tls_get_addr=0): with Debian 12's
// glibc the runtime finds no length for any other such block and scans none of them anyway.
//
//   morvane_leak_check_after_load <library>
// Exits 0 when the process ends cleanly, 77 (skipped) when the allocator did not place the block as
// intended, so the case was not tried.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int maxBlocks = 100000;
void* blocks[maxBlocks]; // kept reachable: the leak check must find nothing to report

std::uintptr_t pageOffset (const void* p) { return reinterpret_cast<std::uintptr_t> (p) % 4096u; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }

    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "could not load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto* flagOfThisThread = reinterpret_cast<char* (*) ()> (dlsym (library, "threadFlagOfThisThread"));
    if (flagOfThisThread == nullptr)
    {
        std::fprintf (stderr, "threadFlagOfThisThread not found\n");
        return 1;
    }

    // One-byte blocks come from the allocator's smallest size, one after the other, each 16 bytes
    // past its chunk's start. Once one ends a page, the next (the loader's block for this thread, the
    // same size) starts 16 bytes into the following page.
    int count = 0;
    while (count < maxBlocks)
    {
        blocks[count] = std::malloc (1);
        if (pageOffset (blocks[count++]) == 4096u - 16u)
            break;
    }

    const char* flag = flagOfThisThread();
    std::printf ("main thread's block of the library at %p (page offset %u) after %d blocks\n",
                 static_cast<const void*> (flag), static_cast<unsigned> (pageOffset (flag)), count);
    std::fflush (stdout); // shown also when the process dies at exit
    if (pageOffset (flag) != 16u)
    {
        std::printf ("the block is not 16 bytes into a page: the case was not tried\n");
        return 77;
    }

    // The library stays loaded until exit, as a plug-in library held by a host does; the leak check
    // runs after main returns.
    return 0;
}
