# Shared build helpers: warnings for our own sources only, JUCE as system headers,
# and the system libraries Debian's JUCE expects to be linked explicitly.

set (VELTRANE_WARNING_FLAGS
     -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

function (veltrane_strict_warnings sources)
    set_source_files_properties (${sources} PROPERTIES COMPILE_OPTIONS "${VELTRANE_WARNING_FLAGS}")
endfunction()

# GCC drops a -I directory that is also given with -isystem, so this silences JUCE's own headers.
function (veltrane_juce_as_system target)
    target_include_directories (${target} SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
    if (VELTRANE_JUCE_DIR)
        target_include_directories (${target} SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
    endif()
endfunction()

function (veltrane_link_system_codecs target)
    if (NOT VELTRANE_JUCE_DIR)
        find_package (ZLIB REQUIRED)
        find_package (PNG REQUIRED)
        find_package (JPEG REQUIRED)
        target_link_libraries (${target} PUBLIC ZLIB::ZLIB PNG::PNG JPEG::JPEG)
    endif()
endfunction()

# mingw's linker keeps the symbol table and the debug info of static libraries in a DLL:
# a Release build for Windows ships stripped (scripts/build-windows checks it).
if (MINGW)
    add_link_options ($<$<CONFIG:Release>:-s>)
endif()

# FFTW's single-precision transforms (GPL-2.0-or-later), linked statically on every platform,
# so no build of the plug-in needs FFTW at run time. On Linux its symbols stay inside the
# bundle, where a host's own FFTW can neither take their place nor clash with them.
function (veltrane_link_fftw target)
    find_path (VELTRANE_FFTW_INCLUDE_DIR fftw3.h REQUIRED)
    find_library (VELTRANE_FFTW_LIBRARY NAMES libfftw3f.a REQUIRED)
    target_include_directories (${target} SYSTEM PRIVATE "${VELTRANE_FFTW_INCLUDE_DIR}")
    target_link_libraries (${target} PRIVATE "${VELTRANE_FFTW_LIBRARY}")
    if (NOT WIN32 AND NOT APPLE)
        target_link_options (${target} INTERFACE "LINKER:--exclude-libs,libfftw3f.a")
    endif()
endfunction()

# A program that loads the built bundle through JUCE's own VST 3 hosting, as a host would.
# It needs a JUCE build of its own with hosting switched on. Only path_source sees the
# bundle's path (VELTRANE_VST3_PATH), so the JUCE objects stay cacheable across clones.
function (veltrane_vst3_host_program target path_source)
    juce_add_console_app (${target} PRODUCT_NAME "${target}")
    set (sources ${path_source} ${ARGN})
    target_sources (${target} PRIVATE ${sources})
    veltrane_strict_warnings ("${sources}")
    veltrane_juce_as_system (${target})

    # JUCE's VST 3 host takes the bundle folder on Linux, the DLL inside the bundle on Windows.
    if (WIN32)
        set (vst3_path "$<TARGET_FILE:Veltrane_VST3>")
    else()
        set (vst3_path "$<TARGET_FILE_DIR:Veltrane_VST3>/../..")
    endif()
    set_property (SOURCE ${path_source} APPEND PROPERTY COMPILE_DEFINITIONS VELTRANE_VST3_PATH="${vst3_path}")

    target_compile_definitions (${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0)

    target_link_libraries (${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags)
    veltrane_link_system_codecs (${target})
    add_dependencies (${target} Veltrane_VST3)
endfunction()
