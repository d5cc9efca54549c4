#include "WindowGrab.h"

#if JUCE_LINUX
 #include <dlfcn.h>
 // After JUCE: the X headers define names such as KeyPress and None as macros. Only the
 // types are taken from them; the library is loaded at run time.
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#elif JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

#include <vector>

namespace veltrane::test
{
#if JUCE_LINUX
juce::Image grabWindowPixels (juce::Component& windowComponent)
{
    auto* peer = windowComponent.getPeer();

    if (peer == nullptr)
        return {};

    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (x11 == nullptr)
        return {};

    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);

    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    auto getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
    juce::Image result;

    if (auto* display = open != nullptr && close != nullptr && getImage != nullptr ? open (nullptr) : nullptr)
    {
        const auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        const auto physical = peer->getBounds().toDouble() * peer->getPlatformScaleFactor();
        const auto w = (unsigned int) juce::roundToInt (physical.getWidth());
        const auto h = (unsigned int) juce::roundToInt (physical.getHeight());

        if (auto* image = w > 0 && h > 0 ? getImage (display, window, 0, 0, w, h, AllPlanes, ZPixmap) : nullptr)
        {
            // A 24-bit TrueColor visual, as Xvfb and every desktop today give: red, green and blue masks.
            result = juce::Image (juce::Image::RGB, (int) w, (int) h, false);
            const auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                auto shift = 0;

                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }

                return (juce::uint8) (mask != 0 ? ((pixel >> shift) & mask) * 255 / mask : 0);
            };

            for (int y = 0; y < (int) h; ++y)
                for (int x = 0; x < (int) w; ++x)
                {
                    const auto pixel = image->f.get_pixel (image, x, y);
                    result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                                           channel (pixel, image->blue_mask)));
                }

            image->f.destroy_image (image);
        }

        close (display);
    }

    dlclose (x11);
    return result;
}
#elif JUCE_WINDOWS
juce::Image grabWindowPixels (juce::Component& windowComponent)
{
    auto* peer = windowComponent.getPeer();

    if (peer == nullptr)
        return {};

    // The window's client area as the screen shows it, copied through GDI (under wine the
    // screen is the X server's).
    auto* window = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};
    POINT origin {};

    if (window == nullptr || ! GetClientRect (window, &client) || client.right <= 0 || client.bottom <= 0
        || ! ClientToScreen (window, &origin))
        return {};

    const auto w = (int) client.right;
    const auto h = (int) client.bottom;
    juce::Image result;

    auto* source = GetDC (nullptr);

    if (source == nullptr)
        return {};

    auto* memory = CreateCompatibleDC (source);
    auto* bitmap = memory != nullptr ? CreateCompatibleBitmap (source, w, h) : nullptr;
    auto copied = false;

    if (bitmap != nullptr)
    {
        auto* old = SelectObject (memory, bitmap);
        copied = BitBlt (memory, 0, 0, w, h, source, origin.x, origin.y, SRCCOPY) != 0;
        SelectObject (memory, old); // GetDIBits wants the bitmap out of every DC
    }

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<juce::uint32> pixels ((size_t) w * (size_t) h);

    if (copied && GetDIBits (memory, bitmap, 0, (UINT) h, pixels.data(), &info, DIB_RGB_COLORS) == h)
    {
        result = juce::Image (juce::Image::RGB, w, h, false);

        // Each pixel is 0x00RRGGBB; the top byte is not alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                result.setPixelAt (x, y, juce::Colour (0xff000000u | (pixels[(size_t) (y * w + x)] & 0x00ffffffu)));
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    if (memory != nullptr)
        DeleteDC (memory);

    ReleaseDC (nullptr, source);
    return result;
}
#else
juce::Image grabWindowPixels (juce::Component&)
{
    return {};
}
#endif
} // namespace veltrane::test
