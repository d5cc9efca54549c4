// What a VST 3 host sees of the built bundle, loaded through JUCE's own VST 3 hosting.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ModuleInfo.h"

namespace
{
juce::File bundle()
{
    return juce::File (VELTRANE_VST3_PATH);
}

// Null stands for no plug-in found and also for more than one, so a non-null result proves that
// the bundle holds exactly one.
std::unique_ptr<juce::PluginDescription> describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());

    if (types.size() != 1)
        return {};

    // The array owns its descriptions and deletes them on return, so the caller gets a copy.
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

// Makes a new instance on each call, which lets a test compare two of them. Null means that the
// description or the creation failed. The error text is dropped, so callers assert on the pointer
// before they use it.
std::unique_ptr<juce::AudioPluginInstance> load()
{
    const auto description = describe();

    if (description == nullptr)
        return {};

    juce::VST3PluginFormat format;
    juce::String error;
    return format.createInstanceFromDescription (*description, 48000.0, 512, error);
}

// Compares names cut at 64 characters and returns the first match, or null. The plug-in owns the
// parameter, so the pointer is good only while the instance lives.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}

// Takes text as a user would type it, such as "L40", and lets the plug-in turn it into the
// normalised 0 to 1 value. A failed assertion leaves only this helper, so the calling test carries
// on with the parameter unset.
void setPlain (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    auto* p = findParameter (plugin, name);
    ASSERT_NE (p, nullptr) << name;
    p->setValueNotifyingHost (p->getValueForText (text));
}

// Each channel is shifted by one radian from the one before, so swapped or copied channels give
// different samples. At 0.05 radians a sample, a cycle takes about 126 samples and a 512-sample
// block holds about four.
juce::AudioBuffer<float> sine (int channels, int samples, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * std::sin (0.05f * (float) i + (float) ch));

    return buffer;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getRMSLevel (channel, start, length);
}

/** The hosted plug-in's own state inside a host's blob: JUCE's VST 3 host keeps the
    component's stream as base-64 text in XML, and the plug-in's wrapper ends that stream
    with a private trailer of its own. */
struct HostedState
{
    // Comes to 31 bytes, counted back from the end of the stream. This leaves no room for private
    // data between the padding and the size field.
    static constexpr size_t trailerSize = 8 + 8 + 15; // padding, private size, "JUCEPrivateData"

    // Must return true before tree() or withTree() is called, as they use the members without
    // checking them. A false result can leave the members partly filled.
    bool read (const juce::MemoryBlock& hostBlob)
    {
        xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock stream;

        // The size test comes before the look at the last 15 bytes, so a short stream is never
        // read from before its start. It asks for 35 bytes, the trailer plus four, so that the tag
        // compared at the end is there too.
        if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText().trim())
            || stream.getSize() < trailerSize + 4
            || std::memcmp (static_cast<const char*> (stream.getData()) + stream.getSize() - 15, "JUCEPrivateData", 15) != 0)
            return false;

        // A 231-byte stream splits into 200 bytes of plug-in state and the 31-byte trailer, which
        // is kept as it is for withTree() to put back.
        own = juce::MemoryBlock (stream.getData(), stream.getSize() - trailerSize);
        trailer = juce::MemoryBlock (static_cast<const char*> (stream.getData()) + own.getSize(), trailerSize);
        return std::memcmp (own.getData(), "VLT2", 4) == 0;
    }

    juce::ValueTree tree() const
    {
        // Skips the four-byte tag. Each call parses the bytes again into a separate tree, so edits
        // to it don't reach the stored bytes until withTree() writes them into a new blob.
        return juce::ValueTree::readFromData (static_cast<const char*> (own.getData()) + 4, own.getSize() - 4);
    }

    /** A host blob like the one read, holding the given tree as the plug-in's state. */
    juce::MemoryBlock withTree (const juce::ValueTree& tree) const
    {
        // The order mirrors what read() takes apart: tag, tree, trailer. The tree may grow or
        // shrink, since the trailer is found from the end.
        juce::MemoryOutputStream stream;
        stream.write ("VLT2", 4);
        tree.writeToStream (stream);
        stream.write (trailer.getData(), trailer.getSize());

        // Works on a copy, so the XML stays as read and everything else the host stored goes into
        // the new blob unchanged.
        juce::XmlElement copy (*xml);
        auto* component = copy.getChildByName ("IComponent");
        // The old text has to go first: read() joins all text under the element, so leftover
        // base-64 would run into the new.
        component->deleteAllTextElements();
        component->addTextElement (stream.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (copy, blob);
        return blob;
    }

    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock own, trailer;
};
} // namespace

// The path is checked before the plug-in is described, which tells a missing bundle apart from one
// that can't be read.
TEST (HostView, FindsOneAudioEffectWithItsIdentity)
{
   #if JUCE_WINDOWS
    ASSERT_TRUE (bundle().existsAsFile()) << bundle().getFullPathName();
   #else
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
   #endif
    const auto d = describe();
    ASSERT_NE (d, nullptr);

    EXPECT_EQ (d->name, "Veltrane");
    EXPECT_EQ (d->pluginFormatName, "VST3");
    EXPECT_EQ (d->category, "Fx|Spatial");
    EXPECT_EQ (d->manufacturerName, "Castorel");
    EXPECT_EQ (d->version, "1.5.0");
    EXPECT_FALSE (d->isInstrument);

    // A description may come from the bundle's moduleinfo.json, which names no buses: ask the plug-in.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST (HostView, DeclaresItsIdentityInTheBundleWhereItsFrameworkWritesOne)
{
    using namespace veltrane::host_test;

    // Outside a template both branches are still compiled, so the helpers must exist on every
    // build; the constant only picks the branch that runs.
    if constexpr (buildWritesModuleInfo)
    {
        const auto info = readModuleInfo (bundle());
        ASSERT_TRUE (info.has_value()) << moduleInfoFile (bundle()).getFullPathName();

        EXPECT_EQ (info->name, "Veltrane");
        EXPECT_EQ (info->vendor, "Castorel");
        EXPECT_EQ (info->version, "1.5.0");
        // The effect fields hold the last effect class read, so the count of one is what ties them
        // to a single class.
        EXPECT_EQ (info->numEffectClasses, 1);
        EXPECT_EQ (info->effectName, "Veltrane");
        EXPECT_EQ (info->effectVendor, "Castorel");
        EXPECT_EQ (info->effectCategory, "Fx|Spatial");
    }
    else
    {
        // No file that a host could trust over the module itself, left over or not.
        EXPECT_FALSE (moduleInfoFile (bundle()).exists());

        // The host then loads the module to describe it, buses and all.
        const auto d = describe();
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->numInputChannels, 2);
        EXPECT_EQ (d->numOutputChannels, 2);
    }
}

TEST (HostView, HasOneStereoBusEachWayAndItsLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The counts are asserted before the buses are fetched, because getBus() gives null for an
    // index that doesn't exist.
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    using Set = juce::AudioChannelSet;
    // Each row is one input and one output bus. Mono may widen to stereo, but the refused rows
    // would both lose channels.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Hosts can address parameters by position, so each is checked by index, not looked up by name.
// Pan runs from L100 at 0 to R100 at 1, so "L30" must read as (100 - 30) / 200 = 0.35.
TEST (HostView, PublishesTheEightParametersInOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const struct
    {
        const char* name;
        const char* defaultText;
        const char* lowText;
        const char* highText;
        const char* label;
        int steps; // 0: continuous, as the wrapper publishes every float parameter
    } expected[] = {
        { "Bypass", "Off", "Off", "On", "", 2 },
        { "Pan", "C", "L100", "R100", "", 0 },
        { "Spread", "100%", "0%", "200%", "%", 0 },
        { "Level", "0.0 dB", "-60.0 dB", "12.0 dB", "dB", 0 },
        { "Sides HPF", "Off", "Off", "1000 Hz", "Hz", 0 },
        { "Sides HPF Slope", "12 dB/oct", "6 dB/oct", "48 dB/oct", "", 6 },
        { "Sides HPF Q", "0.71", "0.10", "2.00", "", 0 },
        { "Gain Match", "On", "Off", "On", "", 2 },
    };

    const auto& params = plugin->getParameters();
    // More than eight are allowed, but the eight expected ones must come first. The assertion also
    // keeps the loop inside the array.
    ASSERT_GE (params.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        auto* p = params[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getText (p->getDefaultValue(), 64), e.defaultText);
        EXPECT_EQ (p->getText (0.0f, 64), e.lowText);
        EXPECT_EQ (p->getText (1.0f, 64), e.highText);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getNumSteps(), e.steps != 0 ? e.steps : juce::AudioProcessor::getDefaultNumParameterSteps());
    }

    // Text typed into a host's field goes through the plug-in's own reading.
    EXPECT_NEAR (findParameter (*plugin, "Pan")->getValueForText ("L30"), 0.35f, 1.0e-4f);
    // Compares pointers: the host must see this very parameter as the bypass, not another with the
    // same name.
    EXPECT_EQ (findParameter (*plugin, "Bypass"), plugin->getBypassParameter());
}

TEST (HostView, AudioFlowsThroughAndFollowsTheLevel)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // Processing works in place, so the input is kept apart as the reference. With default
    // settings the first block must already match it, with no fade-in.
    auto input = sine (2, 512, 0.5f);
    auto buffer = input;
    plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-4f);

    setPlain (*plugin, "Level", "-6");

    // Forty blocks are 20480 samples, about 0.43 seconds at 48 kHz, which gives the level time to
    // settle. The buffer is refilled each time, or the gain would pile up from block to block;
    // only the last block is measured.
    for (int block = 0; block < 40; ++block)
    {
        buffer = input;
        plugin->processBlock (buffer, midi);
    }

    // Dividing by the input's own RMS cancels the sine's amplitude. A drop of 6 dB is a ratio of
    // about 0.5.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (buffer, 0, 0, 512) / rms (input, 0, 0, 512)), -6.0f, 0.2f);
    plugin->releaseResources();
}

TEST (HostView, StateRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // Each value differs from its default, so a fresh instance that ignored the state would fail
    // the comparison below.
    setPlain (*first, "Pan", "L40");
    setPlain (*first, "Spread", "150");
    setPlain (*first, "Level", "-12.5");
    setPlain (*first, "Sides HPF", "180");
    setPlain (*first, "Sides HPF Slope", "36 dB/oct");
    setPlain (*first, "Sides HPF Q", "1.2");
    setPlain (*first, "Gain Match", "Off");

    // The user's track name and the second version live only in the plug-in's own state:
    // give the first instance the state an editing session leaves behind.
    juce::MemoryBlock session;
    first->getStateInformation (session);
    HostedState hosted;
    ASSERT_TRUE (hosted.read (session));

    auto tree = hosted.tree();
    ASSERT_TRUE (tree.hasType ("VeltraneState"));
    tree.setProperty ("abSlot", 1, nullptr);
    // A ValueTree refers to shared data, so setting properties on this child changes the tree it
    // came from.
    auto parameters = tree.getChildWithName ("VeltraneV2");
    parameters.setProperty ("trackName", "Lead vocal", nullptr);
    parameters.setProperty ("nameFromUser", true, nullptr);

    juce::ValueTree other ("Params");
    other.setProperty ("x_pos", 0.8, nullptr);
    other.setProperty ("spread", 40.0, nullptr);
    other.setProperty ("role", "other", nullptr);
    tree.appendChild (other, nullptr);
    // Only the tree is replaced; the trailer and the host's XML are those the first instance
    // produced.
    const auto edited = hosted.withTree (tree);
    first->setStateInformation (edited.getData(), (int) edited.getSize());

    juce::MemoryBlock state;
    // The state is taken from the first instance again instead of reusing the edited blob, so the
    // added data must survive being read and written by the plug-in twice.
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 4u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 8; ++i)
    {
        auto* a = first->getParameters()[i];
        auto* b = second->getParameters()[i];
        EXPECT_EQ (b->getCurrentValueAsText(), a->getCurrentValueAsText()) << a->getName (64);
        EXPECT_NEAR (b->getValue(), a->getValue(), 1.0e-6f) << a->getName (64);
    }

    juce::MemoryBlock restoredBlob;
    second->getStateInformation (restoredBlob);
    HostedState restored;
    ASSERT_TRUE (restored.read (restoredBlob));

    const auto restoredTree = restored.tree();
    EXPECT_EQ ((int) restoredTree.getProperty ("abSlot"), 1);
    EXPECT_EQ (restoredTree.getChildWithName ("VeltraneV2").getProperty ("trackName").toString(), "Lead vocal");
    EXPECT_TRUE ((bool) restoredTree.getChildWithName ("VeltraneV2").getProperty ("nameFromUser"));
    // Exactly two children: the added one was neither lost nor doubled. This must hold before the
    // child at index 1 is compared.
    ASSERT_EQ (restoredTree.getNumChildren(), 2);
    EXPECT_TRUE (restoredTree.getChild (1).isEquivalentTo (other));
}
