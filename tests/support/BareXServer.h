#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{
/** Creates, on the X server named (":90"), the atoms a window manager would have made.
    JUCE looks these up only if they exist and then asks for window properties by them,
    so on a bare Xvfb it would send atom 0 and die with BadAtom. JUCE 8 also reads
    _NET_WM_STATE to know whether a window is showing. Run the server with -noreset:
    the atoms then outlive this connection. Returns false if the server could not be
    reached (or on systems without X). */
bool createWindowManagerAtoms (const juce::String& displayName);
} // namespace veltrane::test
