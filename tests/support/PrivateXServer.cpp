#include "PrivateXServer.h"

#include <algorithm>
#include <iterator>

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace veltrane::test
{
#if JUCE_LINUX
namespace
{
bool createWindowManagerAtoms (const juce::String& displayName)
{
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

    // XInternAtoms takes char**; it does not write to the names. -noreset keeps the atoms
    // after this connection closes.
    const auto interned = internAtoms (display, const_cast<char**> (names), count, 0, atoms) != 0;
    closeDisplay (display);

    return interned && std::all_of (std::begin (atoms), std::end (atoms), [] (auto atom) { return atom != 0; });
}

/** Reads the line Xvfb writes to -displayfd once it accepts connections. */
juce::String readDisplayNumber (int fd, int timeoutMs)
{
    juce::String number;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            return {};

        pollfd p { fd, POLLIN, 0 };

        if (poll (&p, 1, (int) (deadline - now)) <= 0)
            return {};

        char c = 0;

        if (read (fd, &c, 1) != 1) // the server exited
            return {};

        if (c == '\n')
            return number;

        if (! juce::CharacterFunctions::isDigit (c))
            return {};

        number += c;
    }
}
} // namespace
#endif

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::start (juce::String& reason, const juce::String& screen)
{
   #if JUCE_LINUX
    // From :90 up, never :0: JUCE falls back to ":0.0" without DISPLAY, which would bring
    // the headless tests running beside this one onto this server. A number in use makes
    // Xvfb exit at once (Linux's abstract sockets make that race-free between parallel
    // tests); a lock or socket left by a server that was killed does not hold it.
    for (int display = 90; display < 190; ++display)
    {
        int fds[2];

        if (pipe (fds) != 0)
            break;

        fcntl (fds[0], F_SETFD, FD_CLOEXEC);

        const auto number = juce::String (display);
        const auto name = ":" + number;
        const auto fdText = juce::String (fds[1]);
        const char* args[] = { "Xvfb", name.toRawUTF8(), "-displayfd", fdText.toRawUTF8(), "-screen", "0",
                               screen.toRawUTF8(), "-noreset", "-nolisten", "tcp", nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t child = -1;
        const auto spawned = posix_spawnp (&child, "Xvfb", &actions, nullptr, const_cast<char**> (args), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        if (! spawned)
        {
            close (fds[0]);
            reason = "Xvfb could not be started";
            return false;
        }

        pid = child;
        const auto ready = readDisplayNumber (fds[0], 10000) == number;
        close (fds[0]);

        if (! ready)
        {
            stop();
            continue;
        }

        displayName = name;

        if (! createWindowManagerAtoms (displayName))
        {
            stop();
            reason = "no atoms could be created on Xvfb";
            return false;
        }

        return true;
    }

    reason = "Xvfb did not come up";
    return false;
   #else
    juce::ignoreUnused (screen);
    reason = "no X server on this system";
    return false;
   #endif
}

void PrivateXServer::stop()
{
   #if JUCE_LINUX
    if (pid <= 0)
        return;

    // Asked to terminate, Xvfb removes its lock file and socket; killed, it could not.
    kill (pid, SIGTERM);

    for (int i = 0; i < 300 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
        juce::Thread::sleep (10);

    if (waitpid (pid, nullptr, WNOHANG) == 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    pid = -1;
    displayName.clear();
   #endif
}
} // namespace veltrane::test
