/*
 * Finds windows of other programs by their exact title, measures, resizes, clicks, photographs and
 * closes them. Searches go through one enumeration of the top-level windows, and a handle found
 * there travels as a WindowId, with 0 for none. Clicking and capturing both start from the client
 * area's place on the screen, so they work on what the desktop really shows at that moment, and a
 * window that covers the target gets in the way of either.
 */
#include "WindowsDesktop_windows.h"
#include "TestSupport.h"

#include "platform/WindowsApi_windows.h"

#include <shellapi.h>

namespace qvtest
{
    namespace
    {
        HWND toHandle (WindowId window) { return reinterpret_cast<HWND> (window); }

        struct Search
        {
            std::wstring title;
            juce::Array<HWND> found;
        };

        BOOL CALLBACK collect (HWND window, LPARAM context)
        {
            auto& search = *reinterpret_cast<Search*> (context);
            // The buffer holds 511 characters and the closing zero. A longer title is cut there
            // and so never equals the full text looked for.
            wchar_t text[512] = {};
            GetWindowTextW (window, text, 512);

            if (IsWindowVisible (window) && search.title == text)
                search.found.add (window);

            // TRUE keeps the enumeration going after a match, so that countWindows sees every
            // window with the title.
            return TRUE;
        }

        juce::Array<HWND> windowsTitled (const juce::String& title)
        {
            Search search{ title.toWideCharPointer(), {} };
            EnumWindows (collect, reinterpret_cast<LPARAM> (&search));
            return search.found;
        }

        // The event carries no coordinates: the button acts wherever the cursor is, so the cursor
        // must be placed first.
        void sendMouse (DWORD flags)
        {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = flags;
            SendInput (1, &input, sizeof (input));
        }
    }

    WindowId findWindow (const juce::String& title)
    {
        const auto found = windowsTitled (title);
        return found.isEmpty() ? 0 : reinterpret_cast<WindowId> (found.getFirst());
    }

    WindowId waitForWindow (const juce::String& title, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        for (;;)
        {
            if (const auto window = findWindow (title))
                return window;

            if (juce::Time::getMillisecondCounter() > deadline)
                return 0;

            juce::Thread::sleep (50);
        }
    }

    int countWindows (const juce::String& title)
    {
        return windowsTitled (title).size();
    }

    juce::Rectangle<int> getClientBounds (WindowId window)
    {
        // A client rectangle starts at 0, 0, so its place comes from ClientToScreen. With a client
        // area of 800 by 600 whose corner is at 110, 140 on the screen, the result is 110, 140,
        // 800, 600. For a window that is gone everything stays zero, and the empty result is what
        // capture checks for.
        RECT client{};
        GetClientRect (toHandle (window), &client);
        POINT origin{ 0, 0 };
        ClientToScreen (toHandle (window), &origin);
        return { origin.x, origin.y, client.right - client.left, client.bottom - client.top };
    }

    juce::Rectangle<int> getWindowBounds (WindowId window)
    {
        RECT r{};
        GetWindowRect (toHandle (window), &r);
        return { r.left, r.top, r.right - r.left, r.bottom - r.top };
    }

    juce::Rectangle<int> getWorkArea()
    {
        RECT r{};
        SystemParametersInfoW (SPI_GETWORKAREA, 0, &r, 0);
        return { r.left, r.top, r.right - r.left, r.bottom - r.top };
    }

    void resizeWindow (WindowId window, int width, int height)
    {
        // The flags make Windows ignore the two zeros for the position and the null for the
        // stacking order, and leave the active window as it is.
        SetWindowPos (toHandle (window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool hasIcon (WindowId window)
    {
        const auto handle = toHandle (window);
        return SendMessageW (handle, WM_GETICON, ICON_BIG, 0) != 0 || SendMessageW (handle, WM_GETICON, ICON_SMALL, 0) != 0
               || GetClassLongPtrW (handle, GCLP_HICON) != 0;
    }

    int countIconsIn (const juce::File& program)
    {
        // With index -1 and no arrays to fill, the call extracts nothing and returns the number of
        // icons.
        return (int) ExtractIconExW (program.getFullPathName().toWideCharPointer(), -1, nullptr, nullptr, 0);
    }

    void click (WindowId window, juce::Point<int> position)
    {
        // The position counts from the content's corner: with the content at 110, 140, a click at
        // 20, 30 goes to 130, 170. The window is brought forward first so that it is not covered,
        // and the pauses let the move and the press take effect before the next step.
        const auto bounds = getClientBounds (window);
        SetForegroundWindow (toHandle (window));
        SetCursorPos (bounds.getX() + position.x, bounds.getY() + position.y);
        juce::Thread::sleep (100);
        sendMouse (MOUSEEVENTF_LEFTDOWN);
        juce::Thread::sleep (100);
        sendMouse (MOUSEEVENTF_LEFTUP);
    }

    juce::Image capture (WindowId window)
    {
        const auto bounds = getClientBounds (window);

        if (bounds.isEmpty())
            return {};

        const auto screen = GetDC (nullptr);
        const auto memory = CreateCompatibleDC (screen);
        const auto bitmap = CreateCompatibleBitmap (screen, bounds.getWidth(), bounds.getHeight());
        const auto previous = SelectObject (memory, bitmap);
        BitBlt (memory, 0, 0, bounds.getWidth(), bounds.getHeight(), screen, bounds.getX(), bounds.getY(), SRCCOPY);
        // GetDIBits needs a bitmap that is not selected into a device context, so the old one goes
        // back before the pixels are read.
        SelectObject (memory, previous);

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = bounds.getWidth();
        info.bmiHeader.biHeight = -bounds.getHeight();   // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            juce::HeapBlock<juce::uint32> rows (static_cast<size_t> (bounds.getWidth() * bounds.getHeight()));
            GetDIBits (memory, bitmap, 0, static_cast<UINT> (bounds.getHeight()), rows.get(), &info, DIB_RGB_COLORS);

            // Rows of 32-bit pixels have no padding, so y * width + x finds a pixel. GDI leaves
            // the top byte without a meaningful alpha; setting it makes the pixel opaque, as
            // 0x00336699 becomes 0xff336699.
            for (int y = 0; y < bounds.getHeight(); ++y)
                for (int x = 0; x < bounds.getWidth(); ++x)
                    pixels.setPixelColour (x, y, juce::Colour (rows[y * bounds.getWidth() + x] | 0xff000000u));
        }

        DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return image;
    }

    void requestClose (WindowId window)
    {
        // Posted, not sent, so the call returns before the program has handled it; wait for the
        // window to go.
        PostMessageW (toHandle (window), WM_CLOSE, 0, 0);
    }

    juce::File saveArtefact (const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder (QV_TEST_ARTEFACT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // FileOutputStream appends to an existing file, so a picture from an earlier run must go
        // first.
        file.deleteFile();

        juce::PNGImageFormat png;
        juce::FileOutputStream stream (file);

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return {};

        return file;
    }
}
