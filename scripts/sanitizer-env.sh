# Sourced by the sanitizer scripts: how the sanitizer runtimes report.
# - halt on the first report of any kind, with a stack;
# - no ODR check across modules: the host tests load the plug-in binaries, each with its own
#   (hidden) copy of the framework, which the check would report as one definition twice.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_odr_violation=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
