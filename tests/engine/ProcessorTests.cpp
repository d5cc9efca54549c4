// The processor's audio callback as a host drives it: layouts, chunking, bypass,
// channel state, and the real-time rules.

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include "AllocationCounter.h"
#include "engine/VeltraneProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout makeLayout (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** A processor on the given layout, prepared as a host would. */
std::unique_ptr<VeltraneProcessor> makePrepared (const Set& in, const Set& out, int blockSize = 512, double rate = 48000.0)
{
    auto p = std::make_unique<VeltraneProcessor>();
    // The layout is set before preparing, since preparation depends on the channels. The check is
    // not fatal because a fatal one needs a function that returns void.
    EXPECT_TRUE (p->setBusesLayout (makeLayout (in, out)));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** Uncorrelated noise on every channel, the same for the same seed. */
juce::AudioBuffer<float> noise (int channels, int samples, int seed = 1, float amplitude = 0.25f)
{
    // One generator fills the channels one after another, so they get different stretches of the
    // same sequence. nextFloat gives 0 up to but not including 1, mapped to plus or minus the
    // amplitude: 0.75 becomes 0.25 * 0.5 = 0.125.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

void setPlain (VeltraneProcessor& p, const char* id, float value)
{
    // The id must name an existing parameter, as the pointer is used without a check. The host
    // call takes a value from 0 to 1, hence the conversion from the plain one.
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void process (VeltraneProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// The largest absolute difference of any single sample, so 0 means that all compared samples are
// equal. Both buffers need at least the given channels, and b at least as many samples as a.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    float worst = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return worst;
}
} // namespace

TEST (ProcessorLayouts, AcceptsOnlyTheLayoutsItCanProcess)
{
    VeltraneProcessor processor;

    // Accepted are equal named layouts on both sides, and mono into stereo. Other changes of
    // channel count, purely discrete sets and a disabled side are refused.
    const struct
    {
        const char* what;
        Set in, out;
        bool accepted;
    } cases[] = {
        { "mono", Set::mono(), Set::mono(), true },
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "5.1", Set::create5point1(), Set::create5point1(), true },
        { "7.1.4", Set::create7point1point4(), Set::create7point1point4(), true },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "mono to 5.1", Set::mono(), Set::create5point1(), false },
        { "5.1 to stereo", Set::create5point1(), Set::stereo(), false },
        { "discrete only", Set::discreteChannels (4), Set::discreteChannels (4), false },
        { "24 discrete", Set::discreteChannels (24), Set::discreteChannels (24), false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
    };

    // Only asks whether a layout would be supported and does not apply it, so one processor can
    // answer all rows.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted) << c.what;
}

TEST (ProcessorCallback, DefaultsAreTransparentAndChunkingIsInvisible)
{
    auto whole = makePrepared (Set::stereo(), Set::stereo(), 256);
    auto pieces = makePrepared (Set::stereo(), Set::stereo(), 256);

    // Both instances get the same settings away from the defaults, so that the filter and its
    // internal state are at work. With neutral settings a fault at a chunk border could go
    // unnoticed.
    for (auto* p : { whole.get(), pieces.get() })
    {
        setPlain (*p, "spread", 160.0f);
        setPlain (*p, "sidesHpfFreq", 300.0f);
        setPlain (*p, "sidesHpfSlope", 5.0f);
        setPlain (*p, "x_pos", 0.3f);
    }

    const auto input = noise (2, 1000);
    // Processing works in place, so the input is copied first and stays available for cutting into
    // pieces.
    auto longBlock = input;
    process (*whole, longBlock); // runs as 256, 256, 256 and 232

    juce::AudioBuffer<float> pieced (2, 1000);

    for (int pos = 0; pos < 1000; pos += 256)
    {
        // The last piece starts at 768 and is only 232 samples long.
        const auto len = juce::jmin (256, 1000 - pos);
        juce::AudioBuffer<float> piece (2, len);

        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, pos, len);

        process (*pieces, piece);

        for (int ch = 0; ch < 2; ++ch)
            pieced.copyFrom (ch, pos, piece, ch, 0, len);
    }

    // Exactly zero, with no tolerance: the long block has to be split at the same places and carry
    // its filter and smoothing state across them just as separate calls do.
    EXPECT_EQ (maxDifference (longBlock, pieced, 2), 0.0f);

    auto neutral = makePrepared (Set::stereo(), Set::stereo());
    auto buffer = noise (2, 512, 7);
    const auto original = buffer;
    process (*neutral, buffer);
    EXPECT_LT (maxDifference (buffer, original, 2), 1.0e-6f);
}

TEST (ProcessorCallback, BypassReachesABitExactDryOutputAndReturnsSmoothly)
{
    auto p = makePrepared (Set::stereo(), Set::stereo());
    setPlain (*p, "trackGain", -12.0f);

    juce::AudioBuffer<float> buffer;

    // Ten blocks, about 0.1 s at 48 kHz, let the gain settle at -12 dB before the bypass is
    // switched on.
    for (int block = 0; block < 10; ++block)
    {
        buffer = noise (2, 512, block);
        process (*p, buffer);
    }

    setPlain (*p, "Bypass", 1.0f);

    // Forty blocks, about 0.43 s, let the fade to the dry signal finish. An exact match can be
    // asked for only after that.
    for (int block = 0; block < 40; ++block)
    {
        buffer = noise (2, 512, 100 + block);
        process (*p, buffer);
    }

    const auto dry = noise (2, 512, 500);
    buffer = dry;
    process (*p, buffer);
    EXPECT_EQ (maxDifference (buffer, dry, 2), 0.0f);
    // Noise up to 0.25 peaks near -12 dB and has an RMS level of about -17 dB. After the -12 dB
    // gain these would be about -24 and -29, so the limit of -20 separates dry from processed
    // whichever way the level is measured.
    EXPECT_GT (p->engine.levelDb, -20.0f); // the meter shows the dry input

    // Back on: a constant input fades down to -12 dB without a jump.
    setPlain (*p, "Bypass", 0.0f);
    juce::AudioBuffer<float> constant (2, 512);
    // Starts at the dry level, so the first output sample is checked for a jump as well. Switching
    // at once would step from 0.5 to about 0.126, far above the 0.01 allowed.
    float previous = 0.5f;
    float largestStep = 0.0f;

    for (int block = 0; block < 10; ++block)
    {
        // Refilled for each block because the previous call replaced the contents with its output.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (constant.getWritePointer (ch), 0.5f, 512);

        process (*p, constant);

        for (int i = 0; i < 512; ++i)
        {
            largestStep = juce::jmax (largestStep, std::abs (constant.getSample (0, i) - previous));
            previous = constant.getSample (0, i);
        }
    }

    EXPECT_LT (largestStep, 0.01f);
    EXPECT_NEAR (previous, 0.5f * juce::Decibels::decibelsToGain (-12.0f), 1.0e-3f);
}

TEST (ProcessorCallback, MonoLayoutsAndChannelState)
{
    auto monoToStereo = makePrepared (Set::mono(), Set::stereo());
    juce::AudioBuffer<float> buffer (2, 512);
    // The second channel starts silent, so any signal found there was put there by the processor.
    buffer.clear();
    const auto source = noise (1, 512);
    buffer.copyFrom (0, 0, source, 0, 0, 512);
    process (*monoToStereo, buffer);

    // Compares one channel only, as the source has no second. The loop below checks that the right
    // output matches the same mono source.
    EXPECT_LT (maxDifference (buffer, source, 1), 1.0e-6f);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (buffer.getSample (1, i), source.getSample (0, i), 1.0e-6f);
    EXPECT_EQ (monoToStereo->channelState.load(), VeltraneProcessor::monoInput);

    auto mono = makePrepared (Set::mono(), Set::mono());
    setPlain (*mono, "trackGain", -6.0f);
    juce::AudioBuffer<float> one (1, 512);

    // Twenty blocks give the gain time to settle, and only the last sample is checked: 0.5 at -6
    // dB is about 0.25.
    for (int block = 0; block < 20; ++block)
    {
        juce::FloatVectorOperations::fill (one.getWritePointer (0), 0.5f, 512);
        process (*mono, one);
    }

    EXPECT_NEAR (one.getSample (0, 511), 0.5f * juce::Decibels::decibelsToGain (-6.0f), 1.0e-3f);
    EXPECT_EQ (mono->channelState.load(), VeltraneProcessor::monoOutput);
}

TEST (ProcessorCallback, IdenticalChannelsBecomeAMonoSourceAfterASecond)
{
    auto p = makePrepared (Set::stereo(), Set::stereo());

    // Each block is 480 samples, 10 ms at 48 kHz, so block counts read as hundredths of a second.
    // With a side level of 0 both channels are identical.
    auto feed = [&p] (int blocks, float sideLevel, bool silent = false)
    {
        for (int block = 0; block < blocks; ++block)
        {
            auto buffer = noise (2, 480, block);
            for (int i = 0; i < 480; ++i)
            {
                // Read before either channel is written, since both new samples need the original
                // left one. The right one is still untouched when the line that overwrites it
                // reads it.
                const auto m = silent ? 0.0f : buffer.getSample (0, i);
                buffer.setSample (0, i, m + sideLevel * buffer.getSample (1, i));
                buffer.setSample (1, i, m - sideLevel * buffer.getSample (1, i));
            }
            process (*p, buffer);
        }
    };

    feed (90, 0.0f); // 0.9 s of identical channels
    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::stereo);
    // Brings the total to 1.2 s. Together with the check at 0.9 s this places the change between
    // the two.
    feed (30, 0.0f);
    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::monoSource);

    // Digital silence and a zero-length block change nothing.
    feed (50, 0.0f, true);
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::monoSource);

    feed (20, 0.5f); // a real side signal resets the count
    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::stereo);

    // The empty block is tried in the stereo state too, to show that it keeps whichever state is
    // current.
    process (*p, empty);
    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::stereo);
}

TEST (ProcessorCallback, ASideInTheLastSamplesOfOddBlocksKeepsTheTrackStereo)
{
    // 483 samples: the side sits only in the three that do not fill a group of four.
    auto p = makePrepared (Set::stereo(), Set::stereo());

    // 150 blocks of 483 samples are about 1.5 s, longer than identical channels need to be taken
    // for a mono source.
    for (int block = 0; block < 150; ++block)
    {
        auto buffer = noise (2, 483, block);
        // Makes the first 480 samples identical and leaves 480 to 482 as separate noise. A
        // comparison that stopped at the last full group of four would see no side at all.
        buffer.copyFrom (1, 0, buffer, 0, 0, 480);
        process (*p, buffer);
    }

    EXPECT_EQ (p->channelState.load(), VeltraneProcessor::stereo);
}

TEST (ProcessorCallback, NonFiniteParameterValuesFallBackToDefaults)
{
    auto poisoned = makePrepared (Set::stereo(), Set::stereo());
    auto reference = makePrepared (Set::stereo(), Set::stereo());

    for (const auto* id : { "x_pos", "spread", "trackGain", "sidesHpfFreq", "sidesHpfQ", "sidesHpfSlope" })
        poisoned->apvts.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());

    for (int block = 0; block < 5; ++block)
    {
        auto a = noise (2, 512, block);
        auto b = a;
        process (*poisoned, a);
        process (*reference, b);

        // Checked apart from the difference, because a NaN loses the comparison inside jmax, and
        // maxDifference would then report 0.
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (a.getSample (0, i)) && std::isfinite (a.getSample (1, i)));

        EXPECT_EQ (maxDifference (a, b, 2), 0.0f);
    }
}

TEST (ProcessorCallback, RefusesAbsurdPreparationAndRestoresTheFpuMode)
{
    VeltraneProcessor unprepared;
    // A rate of zero or one that is not a number must leave the processor unprepared, so the block
    // below comes out unchanged instead of being processed.
    unprepared.prepareToPlay (0.0, 512);
    unprepared.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    auto buffer = noise (2, 256);
    const auto original = buffer;
    process (unprepared, buffer); // never prepared: passed through untouched
    EXPECT_EQ (maxDifference (buffer, original, 2), 0.0f);

    auto p = makePrepared (Set::stereo(), Set::stereo());
    // Here a valid preparation already exists. The refused calls must leave it in force, which the
    // last check shows by processing on without damage.
    p->prepareToPlay (-48000.0, 512);
    p->prepareToPlay (1.0e9, 1 << 30);

    // Reads the SSE control register, which belongs to the whole thread. A callback that changes
    // its rounding or denormal mode has to put it back, or the host's own arithmetic would change.
    const auto before = _mm_getcsr();
    const auto input = noise (2, 512);
    buffer = input;
    process (*p, buffer);
    EXPECT_EQ (_mm_getcsr(), before);
    EXPECT_LT (maxDifference (buffer, input, 2), 1.0e-6f); // still runs on the old preparation
}

TEST (ProcessorCallback, AllocatesNothingWhileParametersMove)
{
    for (const auto& layout : { Set::stereo(), Set::create5point1(), Set::create7point1point4() })
    {
        SCOPED_TRACE (layout.getDescription());
        auto p = makePrepared (layout, layout);
        auto buffer = noise (layout.size(), 2048);
        // A first run outside the counter, so that anything done once on first use is not charged
        // to the moves below.
        process (*p, buffer);

        // Each row holds the filter frequency, the slope and the bypass. The pan is derived from
        // the frequency, 300 giving 0.3, so all four change at once and their transitions run
        // inside the counted call.
        const float moves[][3] = { { 300.0f, 5.0f, 0.0f }, { 120.0f, 2.0f, 1.0f }, { 20.0f, 0.0f, 0.0f }, { 800.0f, 3.0f, 1.0f } };

        for (const auto& move : moves)
        {
            setPlain (*p, "sidesHpfFreq", move[0]);
            setPlain (*p, "sidesHpfSlope", move[1]);
            setPlain (*p, "Bypass", move[2]);
            setPlain (*p, "x_pos", move[0] / 1000.0f);

            // Created after the parameters are set, since notifying the host and listeners may
            // allocate. Only the audio callback has to do without.
            veltrane::test::ScopedAllocationCounter counter;
            process (*p, buffer); // 2048 samples: four chunks
            EXPECT_EQ (counter.getCount(), 0u);
        }
    }
}
