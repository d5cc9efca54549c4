#include "PrivateXServer.h"

#include <algorithm>
#include <iterator>
#include <vector>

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

/** True once a window manager owns the screen's WM_S0 selection, as ICCCM has it take it. */
bool waitForWindowManager (const juce::String& displayName, int windowManagerPid, int timeoutMs)
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using GetSelectionOwner = unsigned long (*) (void*, unsigned long);
    using CloseDisplay = int (*) (void*);

    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return false;

    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    const auto internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
    const auto getSelectionOwner = reinterpret_cast<GetSelectionOwner> (dlsym (library, "XGetSelectionOwner"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay"));
    auto* display = openDisplay != nullptr && internAtom != nullptr && getSelectionOwner != nullptr && closeDisplay != nullptr
                        ? openDisplay (displayName.toRawUTF8())
                        : nullptr;

    if (display == nullptr)
        return false;

    const auto selection = internAtom (display, "WM_S0", 0);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto owned = false;

    while (! owned && juce::Time::getMillisecondCounter() < deadline && waitpid (windowManagerPid, nullptr, WNOHANG) == 0)
    {
        owned = getSelectionOwner (display, selection) != 0;

        if (! owned)
            juce::Thread::sleep (20);
    }

    closeDisplay (display);
    return owned;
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
/** Asks a child to terminate and waits for it; kills it when it does not go in 3 s. */
void stopProcess (int processId)
{
    kill (processId, SIGTERM);

    for (int i = 0; i < 300 && waitpid (processId, nullptr, WNOHANG) == 0; ++i)
        juce::Thread::sleep (10);

    if (waitpid (processId, nullptr, WNOHANG) == 0)
    {
        kill (processId, SIGKILL);
        waitpid (processId, nullptr, 0);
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

bool PrivateXServer::startWindowManager (juce::String& reason)
{
   #if JUCE_LINUX
    if (displayName.isEmpty())
    {
        reason = "no X server to manage";
        return false;
    }

    // The same environment with this server's display; the session manager is not asked for.
    const auto displayVariable = "DISPLAY=" + displayName;
    std::vector<char*> environment;

    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (! juce::String (*variable).startsWith ("DISPLAY="))
            environment.push_back (*variable);

    environment.push_back (const_cast<char*> (displayVariable.toRawUTF8()));
    environment.push_back (nullptr);

    const char* args[] = { "openbox", "--sm-disable", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t child = -1;
    const auto spawned = posix_spawnp (&child, "openbox", &actions, nullptr, const_cast<char**> (args), environment.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);

    if (! spawned)
    {
        reason = "openbox could not be started";
        return false;
    }

    windowManagerPid = child;

    if (! waitForWindowManager (displayName, windowManagerPid, 10000))
    {
        stopWindowManager();
        reason = "openbox did not take the screen";
        return false;
    }

    return true;
   #else
    reason = "no X server on this system";
    return false;
   #endif
}

void PrivateXServer::stopWindowManager()
{
   #if JUCE_LINUX
    if (windowManagerPid > 0)
        stopProcess (windowManagerPid);

    windowManagerPid = -1;
   #endif
}

void PrivateXServer::stop()
{
   #if JUCE_LINUX
    stopWindowManager();

    if (pid <= 0)
        return;

    // Asked to terminate, Xvfb removes its lock file and socket; killed, it could not.
    stopProcess (pid);
    pid = -1;
    displayName.clear();
   #endif
}
} // namespace veltrane::test
