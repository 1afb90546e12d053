# The plug-in: shared code (processor, editor) plus one target per format.

set(morvane_formats VST3 LV2 Standalone)
if(WIN32)
    list(REMOVE_ITEM morvane_formats LV2)
endif()
if(MORVANE_AAX_SDK)
    juce_set_aax_sdk_path("${MORVANE_AAX_SDK}")
    list(APPEND morvane_formats AAX)
endif()

juce_add_plugin(Morvane
    VERSION                      "${MORVANE_VERSION}"
    PRODUCT_NAME                 "${MORVANE_PRODUCT_NAME}"
    COMPANY_NAME                 "${MORVANE_COMPANY_NAME}"
    COMPANY_WEBSITE              "${MORVANE_WEB_HOST}"
    DESCRIPTION                  "${MORVANE_DESCRIPTION}"
    BUNDLE_ID                    "${MORVANE_BUNDLE_ID}"
    PLUGIN_MANUFACTURER_CODE     "${MORVANE_MANUFACTURER_CODE}"
    PLUGIN_CODE                  "${MORVANE_PLUGIN_CODE}"
    FORMATS                      ${morvane_formats}
    IS_SYNTH                     FALSE
    NEEDS_MIDI_INPUT             FALSE
    NEEDS_MIDI_OUTPUT            FALSE
    IS_MIDI_EFFECT               FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS  FALSE
    NEEDS_CURL                   TRUE
    NEEDS_WEB_BROWSER            FALSE
    VST3_CATEGORIES              ${MORVANE_VST3_CATEGORIES}
    AAX_CATEGORY                 ${MORVANE_AAX_CATEGORY}
    LV2URI                       "${MORVANE_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD      FALSE)

file(GLOB MORVANE_SHELL_SOURCES  CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/shell/*.cpp")
file(GLOB MORVANE_EDITOR_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/source/editor/*.cpp")
target_sources(Morvane PRIVATE ${MORVANE_SHELL_SOURCES} ${MORVANE_EDITOR_SOURCES})
target_include_directories(Morvane PUBLIC "${PROJECT_SOURCE_DIR}/source")

target_compile_definitions(Morvane
    PUBLIC
        JucePlugin_LV2URI="${MORVANE_LV2_URI}"
        MORVANE_WEB_HOST="${MORVANE_WEB_HOST}"
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(Morvane
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
    PUBLIC
        morvane_engine
        juce::juce_recommended_config_flags
)

morvane_set_source_warnings(${MORVANE_SHELL_SOURCES} ${MORVANE_EDITOR_SOURCES})
morvane_exact_math(Morvane)

# Tests and tools link the shared code and need the same compile settings.
function(morvane_use_shared_code target)
    target_link_libraries(${target} PRIVATE Morvane)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Morvane,COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Morvane,INCLUDE_DIRECTORIES>)
endfunction()

# JUCE's LV2 export describes a choice parameter with scale points at normalised positions
# (0, 0.5, 1) over its plain range (0..n-1). Rewrite them to the plain index values once the
# bundle's description has been generated.
if(TARGET Morvane_LV2)
add_executable(morvane_fix_lv2_scale_points "${PROJECT_SOURCE_DIR}/cmake/tools/FixLv2ScalePoints.cpp")
add_custom_command(TARGET Morvane_LV2 POST_BUILD
    COMMAND morvane_fix_lv2_scale_points "$<TARGET_FILE_DIR:Morvane_LV2>/dsp.ttl"
    VERBATIM)
add_dependencies(Morvane_LV2 morvane_fix_lv2_scale_points)
endif()
