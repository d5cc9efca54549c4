#include "BareXServer.h"

#include <algorithm>
#include <iterator>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace veltrane::test
{
bool createWindowManagerAtoms ([[maybe_unused]] const juce::String& displayName)
{
   #if JUCE_LINUX
    // libX11 is loaded as JUCE loads it, so the tests need no X headers or link. It stays
    // loaded: once unloaded, LeakSanitizer would take its caches for leaks.
    using OpenDisplay = void* (*) (const char*);
    using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
    using CloseDisplay = int (*) (void*);

    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return false;

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    const auto internAtoms = reinterpret_cast<InternAtoms> (dlsym (library, "XInternAtoms"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
    auto* display = openDisplay != nullptr && internAtoms != nullptr && closeDisplay != nullptr
                        ? openDisplay (displayName.toRawUTF8())
                        : nullptr;

    if (display == nullptr)
        return false;

    // What JUCE's X11 windowing asks for "if it exists" and then uses as a property name.
    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" };
    constexpr auto count = (int) std::size (names);
    unsigned long atoms[count] = {};

    // XInternAtoms takes char**; it does not write to the names.
    const auto interned = internAtoms (display, const_cast<char**> (names), count, 0, atoms) != 0;
    closeDisplay (display);

    return interned && std::all_of (std::begin (atoms), std::end (atoms), [] (auto atom) { return atom != 0; });
   #else
    return false;
   #endif
}
} // namespace veltrane::test
