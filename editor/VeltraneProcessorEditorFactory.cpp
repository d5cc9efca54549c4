// The processor's createEditor, kept with the editor it makes, so that nothing in engine/
// includes the editor or the widget kit.

#include "editor/VeltraneEditor.h"

juce::AudioProcessorEditor* VeltraneProcessor::createEditor()
{
    return new VeltraneEditor (*this);
}
