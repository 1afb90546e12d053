# Sourced by the sanitizer scripts: how the sanitizer runtimes report.
# - halt on the first report of any kind, with a stack;
# - no ODR check across modules: the host tests load the plug-in binaries, each with its own
#   (hidden) copy of the framework, which the check would report as one definition twice;
# - no recording of the blocks the loader allocates for a loaded library's thread-local storage
#   (intercept_tls_get_addr=0). With Debian 12's glibc, clang 14's runtime finds no length for such
#   a block, so the leak check scans none of them in any case, except when a block happens to start
#   16 bytes into a page: the runtime then takes the allocator's header in front of it for a header
#   that older glibc versions wrote, and its two words for the block's start and length, and the
#   leak check at exit dies scanning that range ("Tracer caught signal 11") after every test passed.
#   The host and unload tests load the plug-ins, which bring thread-local storage of their own and
#   of the libraries libcurl needs (GnuTLS, p11-kit, com_err); about one run in seventy ended so.
#   tests/reliability/leak_check places a block there on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_odr_violation=0:detect_leaks=1:intercept_tls_get_addr=0}"
# The leak check passes over the framework's own leaks listed (with why) in lsan-suppressions.txt.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan-suppressions.txt:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
