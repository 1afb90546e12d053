# The fuzz targets: name, source, and what each links beyond the shared plug-in code. Used by
# fuzz/CMakeLists.txt (libFuzzer builds) and by tests/reliability (replay in the normal test run).
set(MORVANE_FUZZ_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(MORVANE_FUZZ_TARGETS state_blob preset_file catalogue render_arguments input_file)
set(MORVANE_FUZZ_SOURCE_state_blob FuzzStateBlob.cpp)
set(MORVANE_FUZZ_SOURCE_preset_file FuzzPresetFile.cpp)
set(MORVANE_FUZZ_SOURCE_catalogue FuzzCatalogue.cpp)
set(MORVANE_FUZZ_SOURCE_render_arguments FuzzRenderArguments.cpp)
set(MORVANE_FUZZ_SOURCE_input_file FuzzInputFile.cpp)
# Targets that take the renderer's own code and exist only where the renderer is built.
set(MORVANE_FUZZ_RENDER_TARGETS render_arguments input_file)

# Adds the source of fuzz target `name` to `target` and links what it needs.
function(morvane_add_fuzz_target_sources target name)
    target_sources(${target} PRIVATE "${MORVANE_FUZZ_DIR}/${MORVANE_FUZZ_SOURCE_${name}}")
    target_include_directories(${target} PRIVATE "${MORVANE_FUZZ_DIR}")
    morvane_use_shared_code(${target})
    if(name IN_LIST MORVANE_FUZZ_RENDER_TARGETS)
        target_link_libraries(${target} PRIVATE morvane_render_lib)
    endif()
    morvane_set_warnings(${target})
endfunction()
