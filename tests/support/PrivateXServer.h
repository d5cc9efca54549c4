#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{
/** An Xvfb of the test's own, on the first display from :90 free on this machine, with the
    atoms a window manager would have made. JUCE looks those up only if they exist and
    then asks for window properties by them, so on a bare server it would send atom 0
    and die with BadAtom; JUCE 8 also reads _NET_WM_STATE to know whether a window shows.
    The server stops with the object, and takes its lock file and socket with it. */
class PrivateXServer
{
public:
    PrivateXServer() = default;
    ~PrivateXServer();

    /** Starts the server with one screen ("1280x800x24": width x height x depth); false
        with the reason if there is none to be had. */
    bool start (juce::String& reason, const juce::String& screen = "1280x800x24");

    /** Runs Debian's openbox on the started server, a click-to-focus window manager as a
        user's desktop has around a host's windows, and waits until it manages the screen;
        false with the reason when it cannot. It stops before the server does. */
    bool startWindowManager (juce::String& reason);

    /** ":<number>", for DISPLAY; empty until started. */
    juce::String getDisplayName() const { return displayName; }

private:
    void stop();
    void stopWindowManager();

    int pid = -1;
    int windowManagerPid = -1;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE (PrivateXServer)
};
} // namespace veltrane::test
