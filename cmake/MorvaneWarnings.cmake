# Strict warnings for our own targets only; the framework's sources keep their defaults.
function(morvane_set_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual>)
endfunction()

# The same warnings for individual files of a target that also compiles framework sources.
function(morvane_set_source_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
        "-Wall;-Wextra;-Wshadow;-Wconversion;-Wno-sign-conversion;-Wnon-virtual-dtor;-Woverloaded-virtual")
endfunction()

# Exact single-precision arithmetic: no fused multiply-adds, no fast-math.
function(morvane_exact_math target)
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()
