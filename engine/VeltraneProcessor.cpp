#include "engine/VeltraneProcessor.h"
#include "engine/SimdLanes.h"

#include <cmath>

namespace
{
    // Beyond these the host is sending nonsense; keep the previous preparation.
    constexpr double lowestSampleRate = 1000.0;
    constexpr double highestSampleRate = 1536000.0;

    // Longer host blocks are processed in chunks, so this only bounds the buffers.
    constexpr int smallestChunk = 32;
    constexpr int largestChunk = 32768;

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

//==============================================================================
VeltraneProcessor::VeltraneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "VeltraneV2", createLayout()),
      hubEntry (this)
{
    xPosValue = apvts.getRawParameterValue ("x_pos");
    spreadValue = apvts.getRawParameterValue ("spread");
    trackGainValue = apvts.getRawParameterValue ("trackGain");
    sidesHpfFreqValue = apvts.getRawParameterValue ("sidesHpfFreq");
    sidesHpfSlopeValue = apvts.getRawParameterValue ("sidesHpfSlope");
    sidesHpfQValue = apvts.getRawParameterValue ("sidesHpfQ");
    gainMatchValue = apvts.getRawParameterValue ("gainMatch");
    bypassValue = apvts.getRawParameterValue ("Bypass");
    bypassParameter = apvts.getParameter ("Bypass");

    apvts.state.addListener (this);

    hub->join (hubEntry);
    setDefaultTrackProperties();

    loadDefaultPreset();

    // The default preset is where a new instance starts, not a step to undo: write its
    // values into the tree now, while that lands in the history, and drop the history.
    apvts.copyState();
    undoManager.clearUndoHistory();

    // Made here, so a host report from another thread never races its lazy creation.
    masterReference.getSharedPointer (this);
}

VeltraneProcessor::~VeltraneProcessor()
{
    apvts.state.removeListener (this);

    // After this the analysis thread never touches hubEntry, and no editor points here.
    hub->leave (hubEntry);

    masterReference.clear();
}

//==============================================================================
const juce::String VeltraneProcessor::getName() const { return "Veltrane"; }

void VeltraneProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (! std::isfinite (sampleRate) || sampleRate < lowestSampleRate || sampleRate > highestSampleRate)
        return;

    maxBlockSize = juce::jlimit (smallestChunk, largestChunk, samplesPerBlock);

    const auto* input = getBus (true, 0);
    const auto* output = getBus (false, 0);
    engine.prepare (sampleRate, maxBlockSize,
                    input != nullptr ? input->getCurrentLayout() : juce::AudioChannelSet(),
                    output != nullptr ? output->getCurrentLayout() : juce::AudioChannelSet());

    if (monoBuffer.getNumChannels() != 1 || monoBuffer.getNumSamples() != maxBlockSize)
        monoBuffer.setSize (1, maxBlockSize);

    prepared = true;
}

void VeltraneProcessor::releaseResources() {}

bool VeltraneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input.isDisabled() || output.isDisabled())
        return false;

    if (input == juce::AudioChannelSet::mono())
        return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();

    if (output != input || input.size() < 2 || input.size() > 16)
        return false;

    // The framework counts more types as discrete than the discrete channels themselves.
    for (const auto type : input.getChannelTypes())
        if (type != juce::AudioChannelSet::unknown && type < juce::AudioChannelSet::discreteChannel0)
            return true;

    return false;
}

//==============================================================================
TrackEngine::BlockParams VeltraneProcessor::snapshotParameters() const noexcept
{
    // Defaults stand in for values a host or a text made non-finite.
    const TrackEngine::BlockParams defaults;
    TrackEngine::BlockParams p;
    p.pan = finiteOr (xPosValue->load (std::memory_order_relaxed), defaults.pan);
    p.spread = finiteOr (spreadValue->load (std::memory_order_relaxed), defaults.spread * 100.0f) * 0.01f;
    p.gainDb = finiteOr (trackGainValue->load (std::memory_order_relaxed), defaults.gainDb);
    p.hpfFreq = finiteOr (sidesHpfFreqValue->load (std::memory_order_relaxed), defaults.hpfFreq);
    p.slopeIndex = (int) finiteOr (sidesHpfSlopeValue->load (std::memory_order_relaxed), (float) defaults.slopeIndex);
    p.q = finiteOr (sidesHpfQValue->load (std::memory_order_relaxed), defaults.q);
    p.gainMatch = finiteOr (gainMatchValue->load (std::memory_order_relaxed), defaults.gainMatch ? 1.0f : 0.0f) > 0.5f;
    p.bypass = finiteOr (bypassValue->load (std::memory_order_relaxed), defaults.bypass ? 1.0f : 0.0f) > 0.5f;
    return p;
}

void VeltraneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    for (auto ch = ins; ch < juce::jmin (outs, numChannels); ++ch)
        buffer.clear (ch, 0, n);

    const auto params = snapshotParameters();
    detectChannelState (buffer, ins, outs, n);

    for (int pos = 0; pos < n; pos += maxBlockSize)
    {
        const auto len = juce::jmin (n - pos, maxBlockSize);

        // Refers to the host's channels in place; the channel table is preallocated.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, pos, len);

        feedHub (chunk, juce::jmin (numChannels, ins), len);

        if (engine.monoToStereo && ins == 1 && numChannels >= 2)
            chunk.copyFrom (1, 0, chunk, 0, 0, len);

        engine.processChunk (chunk, params, len);
    }

    hubEntry.levelDb.store (engine.levelDb, std::memory_order_relaxed);
    hubEntry.sideShare.store (engine.sideShare, std::memory_order_relaxed);
}

void VeltraneProcessor::feedHub (const juce::AudioBuffer<float>& chunk, int numInputs, int len) noexcept
{
    if (chunk.getNumChannels() == 0)
        return;

    // The plain sum of the inputs, also while bypassed; the first two in one pass.
    auto* mono = monoBuffer.getWritePointer (0);

    if (numInputs >= 2)
        juce::FloatVectorOperations::add (mono, chunk.getReadPointer (0), chunk.getReadPointer (1), len);
    else
        juce::FloatVectorOperations::copy (mono, chunk.getReadPointer (0), len);

    for (int ch = 2; ch < numInputs; ++ch)
        juce::FloatVectorOperations::add (mono, chunk.getReadPointer (ch), len);

    hubEntry.pushSamples (monoBuffer.getReadPointer (0), len, getSampleRate());
}

void VeltraneProcessor::detectChannelState (const juce::AudioBuffer<float>& buffer, int ins, int outs, int n) noexcept
{
    // A zero-length block (hosts flush parameters with them) tells nothing about the signal.
    if (n <= 0)
        return;

    if (outs < 2)
    {
        channelState.store (monoOutput);
        return;
    }

    if (ins < 2 || buffer.getNumChannels() < 2)
    {
        channelState.store (monoInput);
        return;
    }

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    // Four running sums a quantity, so that the additions do not wait on each other.
    auto mid0 = Double2::broadcast (0.0), mid1 = mid0, side0 = mid0, side1 = mid0;
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto l = Float4::load (left + i), r = Float4::load (right + i);
        const auto l0 = l.lowToDoubles(), r0 = r.lowToDoubles(), l1 = l.highToDoubles(), r1 = r.highToDoubles();
        const auto m0 = l0 + r0, s0 = l0 - r0, m1 = l1 + r1, s1 = l1 - r1;
        mid0 = mid0 + m0 * m0;
        side0 = side0 + s0 * s0;
        mid1 = mid1 + m1 * m1;
        side1 = side1 + s1 * s1;
    }

    const auto midLanes = mid0 + mid1, sideLanes = side0 + side1;
    auto sumMid = midLanes.lane0() + midLanes.lane1();
    auto sumSide = sideLanes.lane0() + sideLanes.lane1();

    for (; i < n; ++i)
    {
        const auto l = (double) left[i], r = (double) right[i];
        sumMid += (l + r) * (l + r);
        sumSide += (l - r) * (l - r);
    }

    if (! std::isfinite (sumMid) || ! std::isfinite (sumSide))
        return;

    const auto dt = n / juce::jmax (getSampleRate(), 1.0);
    const auto a = 1.0 - std::exp (-dt / 0.3);
    midEnergy += a * (sumMid / n - midEnergy);
    sideEnergy += a * (sumSide / n - sideEnergy);

    if (midEnergy > 1.0e-8)
    {
        if (sideEnergy < midEnergy * 1.0e-5)
            monoSeconds += dt;
        else if (sideEnergy > midEnergy * 1.0e-4)
            monoSeconds = 0.0;
    }

    channelState.store (monoSeconds > 1.0 ? monoSource : stereo);
}

//==============================================================================
double VeltraneProcessor::getTailLengthSeconds() const { return 0.0; }
bool VeltraneProcessor::acceptsMidi() const { return false; }
bool VeltraneProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* VeltraneProcessor::getBypassParameter() const
{
    // The VST 3 wrapper asks on the audio thread before every block: no look-up by name.
    return bypassParameter;
}

// createEditor is defined with the editor, in editor/VeltraneProcessorEditorFactory.cpp.
bool VeltraneProcessor::hasEditor() const { return true; }

int VeltraneProcessor::getNumPrograms() { return 1; }
int VeltraneProcessor::getCurrentProgram() { return 0; }
void VeltraneProcessor::setCurrentProgram (int) {}

// An unnamed program fails Steinberg's validator.
const juce::String VeltraneProcessor::getProgramName (int) { return "Default"; }

void VeltraneProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeltraneProcessor();
}
