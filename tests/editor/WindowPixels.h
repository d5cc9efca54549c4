#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace veltrane::test
{
// An opaque image of four bytes a pixel, as an X11 window paints into; the fourth byte of
// each pixel starts at a marker value that nothing may change.
struct WindowPixels : juce::ImagePixelData
{
    static constexpr juce::uint8 marker = 0xa5;

    WindowPixels (int w, int h) : juce::ImagePixelData (juce::Image::RGB, w, h), bytes ((size_t) (w * h * 4), marker) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    Ptr clone() override
    {
        auto* copy = new WindowPixels (width, height);
        copy->bytes = bytes;
        return Ptr (copy);
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) (4 * x + 4 * width * y);
        data.data = bytes.data() + offset;
        data.size = bytes.size() - offset;
        data.pixelFormat = juce::Image::RGB;
        data.lineStride = 4 * width;
        data.pixelStride = 4;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    bool markersIntact() const
    {
        for (size_t i = 3; i < bytes.size(); i += 4)
            if (bytes[i] != marker)
                return false;

        return true;
    }

    std::vector<juce::uint8> bytes;
};
} // namespace veltrane::test
