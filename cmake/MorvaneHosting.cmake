# One copy of the framework with plug-in hosting, for the programs that load the built plug-ins as a
# host does (the host tests, the package check). It is compiled once per build folder and linked by
# each of them, instead of each program compiling the framework's modules itself.
#
# morvane_use_hosting(<target>): <target>, made with juce_add_console_app, links the hosting library
# and gets its compile settings (the framework's configuration below, which its own code must share).
# Link no juce:: module to such a target: that would compile the modules into it once more.

function(morvane_add_hosting_library)
    if(TARGET morvane_hosting)
        return()
    endif()
    add_library(morvane_hosting STATIC)
    target_link_libraries(morvane_hosting
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_processors)
    # The host side of the tests only loads the plug-ins and moves their buffers, so this copy of the
    # framework is compiled with little or no optimisation. The plug-ins under test, and the test
    # programs' own code, keep the build's optimisation. (The framework's recommended flags would
    # only add -O3 again; MSVC keeps them, for their exception-handling switch.)
    # - GCC for Linux: -O0, about half the compile time of -O1 or -O3 (the largest module,
    #   juce_gui_basics: 25 s against 46 s at -O1 and 49 s at -O3).
    # - MinGW-w64: -O1. There -O0 compiles no faster than -O1 and writes objects five times larger
    #   (juce_gui_basics: 21 MB in 105 000 sections against 4.2 MB in 12 600), which MinGW's linker
    #   takes minutes longer to link into the host tests.
    if(MSVC)
        target_link_libraries(morvane_hosting PUBLIC juce::juce_recommended_config_flags)
    elseif(MINGW)
        target_compile_options(morvane_hosting PRIVATE -O1)
    else()
        target_compile_options(morvane_hosting PRIVATE -O0)
    endif()
    # What juce_add_console_app gives a program: the image libraries' headers on Linux, and on
    # Windows the console flag the framework's application code looks at.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(morvane_hosting PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    if(WIN32)
        target_compile_definitions(morvane_hosting PUBLIC _CONSOLE=1)
    endif()
    # The LV2 plug-ins are hosted where they are built (not on Windows).
    if(TARGET Morvane_LV2)
        set(lv2_hosting 1)
    else()
        set(lv2_hosting 0)
    endif()
    target_compile_definitions(morvane_hosting
        PUBLIC
            JUCE_STANDALONE_APPLICATION=1
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=${lv2_hosting}
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
        INTERFACE
            # The modules' own settings (JUCE_MODULE_AVAILABLE_..., include folders) for the programs.
            $<TARGET_PROPERTY:morvane_hosting,COMPILE_DEFINITIONS>)
    target_include_directories(morvane_hosting INTERFACE $<TARGET_PROPERTY:morvane_hosting,INCLUDE_DIRECTORIES>)
endfunction()

function(morvane_use_hosting target)
    morvane_add_hosting_library()
    target_link_libraries(${target} PRIVATE morvane_hosting)
endfunction()
