# The presets hosts list in their own browsers, written from the factory bank at build time by
# morvane-host-presets (which links the shared code, so the states are the processor's own):
# - every LV2 bundle gets its whole description: manifest.ttl (with the window's description, which
#   the writer takes from the window's own code, and the presets), dsp.ttl (the ports, from the
#   parameter table) and presets.ttl (each preset's port values and state);
# - the VST3 presets land in <artefacts>/VST3 Presets/<company>/<plug-in>/, as the folders hosts
#   scan are laid out.
# A cross build (Windows, which has no LV2) leaves them out: the writer would have to run under an
# emulator, and the preset files are the same on every system, so the Windows archive takes the
# native build's.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

add_executable(morvane-host-presets
    "${PROJECT_SOURCE_DIR}/tools/host-presets/main.cpp"
    "${PROJECT_SOURCE_DIR}/source/presets/HostPresetFiles.cpp")
morvane_use_shared_code(morvane-host-presets)
morvane_set_warnings(morvane-host-presets)
if(MORVANE_LV2_TARGETS)
    # The window's description comes from the window's code, which is compiled in with the rest of
    # the LV2 entry (as the stereo plug-in's; only the URIs the writer is given appear in its text).
    target_sources(morvane-host-presets PRIVATE "${PROJECT_SOURCE_DIR}/tools/host-presets/Lv2Bundle.cpp" ${MORVANE_LV2_SOURCES})
    target_compile_definitions(morvane-host-presets PRIVATE MORVANE_HOST_PRESETS_LV2=1)
    morvane_lv2_identity(morvane-host-presets "${MORVANE_LV2_URI}" stereoToStereo)
endif()

foreach(variant target IN ZIP_LISTS MORVANE_LV2_VARIANTS MORVANE_LV2_TARGETS)
    if(target)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND morvane-host-presets lv2 "$<TARGET_FILE_DIR:${target}>" "${MORVANE_LV2_${variant}_URI}"
                    "${MORVANE_LV2_${variant}_NAME}" "${MORVANE_LV2_${variant}_LAYOUT}" "$<TARGET_FILE_NAME:${target}>"
            VERBATIM)
        add_dependencies(${target} morvane-host-presets)
        # The writer holds the bank: when it changes, the bundle is made again, presets and all.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:morvane-host-presets>")
    endif()
endforeach()

set(MORVANE_VST3_PRESET_FOLDER
    "$<GENEX_EVAL:$<TARGET_PROPERTY:Morvane,LIBRARY_OUTPUT_DIRECTORY>>/VST3 Presets/${MORVANE_COMPANY_NAME}/${MORVANE_PRODUCT_NAME}")
set(stamp "${CMAKE_CURRENT_BINARY_DIR}/morvane-vst3-presets.stamp")
add_custom_command(OUTPUT "${stamp}"
    COMMAND morvane-host-presets vst3 "${MORVANE_VST3_PRESET_FOLDER}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS morvane-host-presets
    COMMENT "Writing the factory presets as VST3 preset files"
    VERBATIM)
add_custom_target(Morvane_VST3_Presets ALL DEPENDS "${stamp}")
# Whoever builds the VST3 gets its presets too.
add_dependencies(Morvane_VST3 Morvane_VST3_Presets)
