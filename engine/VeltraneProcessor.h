#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/TrackEngine.h"

/** The audio processor of one plug-in instance, that is, of one track of the host's mix.

    It owns the parameter state and its undo history and the track's signal engine. On
    the audio thread it snapshots the parameters, classifies the track's channel
    situation and runs the engine in chunks of the prepared block size. */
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

    //==============================================================================
    /** One version of the parameters (every parameter but "Bypass"), as plain values. */
    juce::ValueTree captureParamsTree() const;

    /** Sets every parameter named in the tree, each inside its own change gesture. */
    void applyParamsTree (const juce::ValueTree& params);

    /** Shows version B (true) or A (false), keeping the one that was on show. */
    void selectSlot (bool slotB);

    void copyCurrentToOtherSlot();

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;

    TrackEngine engine;

    int currentSlot = 0;
    juce::ValueTree otherSlotParams;

    std::atomic<int> channelState { stereo };

    juce::WeakReference<VeltraneProcessor>::Master masterReference;

private:
    friend class juce::WeakReference<VeltraneProcessor>;

    TrackEngine::BlockParams snapshotParameters() const noexcept;
    void detectChannelState (const juce::AudioBuffer<float>&, int ins, int outs, int numSamples) noexcept;

    std::atomic<float>* xPosValue = nullptr;
    std::atomic<float>* spreadValue = nullptr;
    std::atomic<float>* trackGainValue = nullptr;
    std::atomic<float>* sidesHpfFreqValue = nullptr;
    std::atomic<float>* sidesHpfSlopeValue = nullptr;
    std::atomic<float>* sidesHpfQValue = nullptr;
    std::atomic<float>* gainMatchValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;

    int maxBlockSize = 512;
    bool prepared = false;

    double midEnergy = 0.0;
    double sideEnergy = 0.0;
    double monoSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeltraneProcessor)
};
