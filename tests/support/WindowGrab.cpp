#include "WindowGrab.h"

#if JUCE_LINUX
 #include <dlfcn.h>
 // After JUCE: the X headers define names such as KeyPress and None as macros. Only the
 // types are taken from them; the library is loaded at run time.
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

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

    // What the window shows on screen, copied from its device context.
    auto* window = static_cast<HWND> (peer->getNativeHandle());
    RECT client {};

    if (window == nullptr || ! GetClientRect (window, &client))
        return {};

    const auto w = (int) (client.right - client.left);
    const auto h = (int) (client.bottom - client.top);

    if (w <= 0 || h <= 0)
        return {};

    // JUCE's Windows windows flush their repaints on the display's vertical blank, which wine
    // does not report (IDXGIOutput::WaitForVBlank is not implemented there): after their first
    // paint they would show nothing new. Painting the window and its children now, with what
    // they hold, shows the same as a real display would by then.
    RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    juce::Image result;
    auto* screen = GetDC (window);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);

        if (BitBlt (memory, 0, 0, w, h, screen, 0, 0, SRCCOPY))
        {
            result = juce::Image (juce::Image::RGB, w, h, false);
            const auto* pixels = static_cast<const juce::uint8*> (bits);

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto* p = pixels + 4 * ((size_t) y * (size_t) w + (size_t) x); // blue, green, red, unused
                    result.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
                }
        }

        SelectObject (memory, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    DeleteDC (memory);
    ReleaseDC (window, screen);
    return result;
}
#else
juce::Image grabWindowPixels (juce::Component&)
{
    return {};
}
#endif
} // namespace veltrane::test
