#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/InstanceHub.h"
#include "engine/TrackEngine.h"

/** The audio processor of one plug-in instance, that is, of one track of the host's mix.

    It owns the parameter state and its undo history, the track's signal engine and its
    record in the process-wide instance hub. On the audio thread it snapshots the
    parameters, classifies the track's channel situation, runs the engine in chunks of the
    prepared block size and feeds its input and meters to the hub. */
class VeltraneProcessor : public juce::AudioProcessor,
                          public juce::ValueTree::Listener
{
public:
    /** The track's channel situation, for the notices the editor shows. */
    enum ChannelState : int
    {
        stereo = 0,     // two or more inputs and outputs with a side signal
        monoSource = 1, // left and right have been identical for more than a second
        monoInput = 2,  // fewer than two inputs
        monoOutput = 3  // fewer than two outputs
    };

    //==============================================================================
    VeltraneProcessor();
    ~VeltraneProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Takes the host's channel name and colour on the message thread, unless the user set them. */
    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    /** Message thread. A host value (fromUser false) never replaces one the user has set. */
    void setTrackName (const juce::String& name, bool fromUser);
    void setTrackColour (juce::Colour colour, bool fromUser);

    juce::String getTrackName() const;

    /** The stored colour, or the automatic one by hub position when the hub asks for
        automatic colours and the user has not chosen one. */
    juce::Colour getTrackColour() const;

    /** Sets a plain value, snapped to the parameter's range, inside a gesture the caller
        has opened. Unknown IDs and non-finite values are ignored. */
    void setParameterValue (const juce::String& parameterId, float plainValue);

    /** The same, wrapped in a change gesture of its own. */
    void setParameterValueWithGesture (const juce::String& parameterId, float plainValue);

    //==============================================================================
    /** One version of the parameters (every parameter but "Bypass"), as plain values. */
    juce::ValueTree captureParamsTree() const;

    /** Sets every parameter named in the tree, each inside its own change gesture. */
    void applyParamsTree (const juce::ValueTree& params);

    /** Shows version B (true) or A (false), keeping the one that was on show. */
    void selectSlot (bool slotB);

    void copyCurrentToOtherSlot();

    //==============================================================================
    /** Writes the parameters on show (and the settings, when valid) as a ".cstlp" preset
        and takes its name; false, with the name kept, when the file could not be written. */
    bool savePresetFile (const juce::File& file, const juce::ValueTree& settings);

    /** Applies a preset of either generation and takes the file's name; hands back its
        "Settings" when asked. False, with nothing changed, for a file that can't be read. */
    bool loadPresetFile (const juce::File& file, juce::ValueTree* settingsOut);

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);

    //==============================================================================
    /** Reads a host state of the older generation; false, with nothing changed, when its
        first tree can't be read. */
    bool readLegacyStateBlob (const void* data, int sizeInBytes);

    /** Maps an old tree onto today's parameters; full also takes the bypass, the track
        name and colour (as host values) and the preset name. */
    void applyLegacyState (const juce::ValueTree& oldTree, bool full);

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;

    HubEntry hubEntry;
    juce::SharedResourcePointer<InstanceHub> hub; // use hub-> or hub.getObject(): get() differs between JUCE 7 and 8

    TrackEngine engine;

    int currentSlot = 0;
    juce::ValueTree otherSlotParams;

    std::atomic<int> channelState { stereo };

    juce::WeakReference<VeltraneProcessor>::Master masterReference;

private:
    friend class juce::WeakReference<VeltraneProcessor>;

    void loadDefaultPreset();
    void setDefaultTrackProperties();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

    TrackEngine::BlockParams snapshotParameters() const noexcept;
    void detectChannelState (const juce::AudioBuffer<float>&, int ins, int outs, int numSamples) noexcept;
    void feedHub (const juce::AudioBuffer<float>& chunk, int numInputs, int numSamples) noexcept;

    std::atomic<float>* xPosValue = nullptr;
    std::atomic<float>* spreadValue = nullptr;
    std::atomic<float>* trackGainValue = nullptr;
    std::atomic<float>* sidesHpfFreqValue = nullptr;
    std::atomic<float>* sidesHpfSlopeValue = nullptr;
    std::atomic<float>* sidesHpfQValue = nullptr;
    std::atomic<float>* gainMatchValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    juce::AudioBuffer<float> monoBuffer; // the chunk's input sum handed to the hub

    int maxBlockSize = 512;
    bool prepared = false;

    double midEnergy = 0.0;
    double sideEnergy = 0.0;
    double monoSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneProcessor)
};
