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
