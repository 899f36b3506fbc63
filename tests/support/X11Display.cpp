/*
 * Starts a private Xvfb server and works the windows on it as a user would. XvfbServer picks a
 * free display number, forks the server, waits until it accepts a connection and then points
 * DISPLAY at it; its destructor ends the server and puts DISPLAY back. X11Client connects to
 * whatever DISPLAY names when it is built, so the server object has to come first and should
 * outlive the client. Windows are found by walking the window tree for a title, and the other
 * methods take the id found there.
 */
#include "X11Display.h"
#include "Processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest
{
    namespace
    {
        Display* asDisplay (void* d) { return static_cast<Display*> (d); }

        juce::String readTextProperty (Display* display, Window window, const char* name)
        {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            const auto property = XInternAtom (display, name, False);

            // The length is counted in units of 32 bits, so 1024 reads at most 4096 bytes of text.
            // The data belongs to Xlib and is released with XFree once the string has been made
            // from it.
            if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) != Success || data == nullptr)
                return {};

            // Xlib hands back an empty buffer for a missing property.
            const auto text = (type != None && format == 8 && count > 0)
                                  ? juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count)
                                  : juce::String();
            XFree (data);
            return text;
        }

        /** JUCE sets WM_NAME as UTF8_STRING and no _NET_WM_NAME; other toolkits do the opposite. */
        juce::String getTitle (Display* display, Window window)
        {
            const auto title = readTextProperty (display, window, "_NET_WM_NAME");
            return title.isNotEmpty() ? title : readTextProperty (display, window, "WM_NAME");
        }

        // Walks the tree depth first and returns the first viewable window with the title, or 0.
        // It goes below the top level because a window manager may put a program's window inside a
        // frame of its own. The parent itself is not compared, only what is beneath it.
        Window search (Display* display, Window parent, const juce::String& title)
        {
            Window root, parentReturn, *children = nullptr;
            unsigned int count = 0;

            // Fails when the window has gone since its parent was listed; that branch then simply
            // holds no match.
            if (! XQueryTree (display, parent, &root, &parentReturn, &children, &count))
                return 0;

            Window found = 0;

            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                XWindowAttributes attributes;

                if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable
                    && getTitle (display, children[i]) == title)
                    found = children[i];
                else
                    found = search (display, children[i], title);
            }

            if (children != nullptr)
                XFree (children);

            return found;
        }

        /** Whether an X server listens on the display's abstract socket: one that every mount
            namespace shares, so that a server started where /tmp is a mount of its own is seen,
            whose lock file is not.
        */
        bool isListenedOn (int number)
        {
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (fd < 0)
                return false;

            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto name = "/tmp/.X11-unix/X" + std::to_string (number);
            // An abstract name starts with a zero byte, which the cleared structure already has,
            // so the text goes in from the second byte. The length must end with the text, since
            // further zeros would be part of the name: for display 99 the text has 18 characters
            // and the length is 2 + 1 + 18 = 21.
            std::memcpy (address.sun_path + 1, name.data(), name.size());
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size());
            // Trying to take the name tells whether another socket holds it. Only EADDRINUSE
            // counts as taken, and closing the socket frees the name again for the server about to
            // start.
            const bool taken = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) != 0 && errno == EADDRINUSE;
            ::close (fd);
            return taken;
        }

        // An opened connection proves that the server is ready for clients, which a living process
        // alone does not.
        bool canConnect (const juce::String& name)
        {
            if (auto* d = XOpenDisplay (name.toRawUTF8()))
            {
                XCloseDisplay (d);
                return true;
            }

            return false;
        }
    }

    XvfbServer::XvfbServer (int onlyDisplayNumber, const juce::String& screenSize)
    {
        if (const char* old = std::getenv ("DISPLAY"))
        {
            previousDisplay = old;
            hadDisplay = true;
        }

        // Without a fixed number the search starts between 90 and 139, depending on the process
        // id, so that test processes running side by side tend to start apart. Process 1234 tries
        // 124, 131, 138 and so on up to 397. A fixed number makes first and last equal, and the
        // loop runs once.
        const auto first = onlyDisplayNumber >= 0 ? onlyDisplayNumber : 90 + (::getpid() % 50);
        const auto last = onlyDisplayNumber >= 0 ? onlyDisplayNumber : 399;

        for (int number = first; number <= last && ! running; number += 7)
        {
            if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists() || isListenedOn (number))
                continue;

            displayName = ":" + juce::String (number);
            // By default an X server resets when its last client leaves, and forgets its atoms.
            // The -noreset option keeps those created below after their connection is closed.
            const juce::StringArray args { "/usr/bin/Xvfb", displayName, "-screen", "0", screenSize + "x24", "-nolisten", "tcp", "-noreset" };

            // The pointers in argv lead into the strings in storage, so storage is filled
            // completely before the first pointer is taken: growing it could move the characters.
            std::vector<std::string> storage;
            for (auto& a : args) storage.push_back (a.toStdString());
            std::vector<char*> argv;
            for (auto& s : storage) argv.push_back (s.data());
            argv.push_back (nullptr);

            // The child gets a process group of its own, so a signal to the tests' group, such as
            // Ctrl+C in a terminal, does not reach the server directly. If the program cannot be
            // run, the child leaves with 127, and the loop below sees it end.
            pid = ::fork();

            if (pid == 0)
            {
                ::setpgid (0, 0);
                ::freopen ("/dev/null", "w", stdout);
                ::freopen ("/dev/null", "w", stderr);
                ::execv (argv[0], argv.data());
                ::_exit (127);
            }

            // Up to 200 tries with 25 ms between them give the server about five seconds to
            // answer.
            for (int i = 0; i < 200 && ! running; ++i)
            {
                int status = 0;

                // The server ended early, for example because another one took the number in the
                // meantime. waitpid has already collected it, so pid is cleared to keep the
                // destructor from signalling a stale id, and the outer loop goes on to the next
                // number.
                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    pid = -1;
                    break;
                }

                running = canConnect (displayName);

                if (! running)
                    juce::Thread::sleep (25);
            }
        }

        // DISPLAY changes only once the server answers. From then on new connections and child
        // processes of this test use it.
        if (running)
        {
            ::setenv ("DISPLAY", displayName.toRawUTF8(), 1);

            // A desktop session's window manager creates these atoms. JUCE only looks them up,
            // so on a bare server its windows would never hear a close request.
            if (auto* d = XOpenDisplay (displayName.toRawUTF8()))
            {
                for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                    "_NET_WM_NAME", "_NET_WM_ICON", "UTF8_STRING", "_NET_WM_STATE" })
                    XInternAtom (d, name, False);

                XSync (d, False);
                XCloseDisplay (d);
            }
        }
    }

    XvfbServer::~XvfbServer()
    {
        // Waiting after the signal collects the child, so no zombie stays behind and the server is
        // gone when the destructor returns.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        // A variable that was not set before is removed, not left behind empty.
        if (hadDisplay)
            ::setenv ("DISPLAY", previousDisplay.toRawUTF8(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

    // The connection stays with the server DISPLAY names now, even if the variable changes later.
    // The error handler set here holds for all Xlib connections of the process.
    X11Client::X11Client() : display (XOpenDisplay (nullptr))
    {
        // A window that goes away while we look at it is normal here, not a reason to exit.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    X11Client::~X11Client()
    {
        if (display != nullptr)
            XCloseDisplay (asDisplay (display));
    }

    unsigned long X11Client::findWindow (const juce::String& title)
    {
        auto* d = asDisplay (display);
        return search (d, DefaultRootWindow (d), title);
    }

    unsigned long X11Client::waitForWindow (const juce::String& title, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // JUCE may replace a window while it sets it up, so only a window that is still the
        // one found 100 ms later counts.
        unsigned long previous = 0;

        for (;;)
        {
            // A window must be seen in two looks running. If the looks find A, then B, then B
            // again, B is returned at the third, after about 200 ms. The comparison comes before
            // the deadline check, so even a timeout of 50 ms allows a second look.
            const auto w = findWindow (title);

            if (w != 0 && w == previous)
                return w;

            if (juce::Time::getMillisecondCounter() > deadline)
                return 0;

            previous = w;
            juce::Thread::sleep (100);
        }
    }

    juce::Rectangle<int> X11Client::getBounds (unsigned long window)
    {
        XWindowAttributes attributes;

        if (! XGetWindowAttributes (asDisplay (display), window, &attributes))
            return {};

        // The position is relative to the parent window. That is the place on the screen for a
        // direct child of the root, but not for a window inside a window manager's frame.
        return { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    juce::Point<int> X11Client::getMinimumSize (unsigned long window)
    {
        XSizeHints hints {};
        long supplied = 0;

        // The hints can exist without a minimum size, so the flag decides whether the two fields
        // mean anything; without it the result is 0, 0.
        if (! XGetWMNormalHints (asDisplay (display), window, &hints, &supplied) || (hints.flags & PMinSize) == 0)
            return {};

        return { hints.min_width, hints.min_height };
    }

    bool X11Client::hasIcon (unsigned long window)
    {
        auto* d = asDisplay (display);
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        const auto netWmIcon = XInternAtom (d, "_NET_WM_ICON", False);

        if (XGetWindowProperty (d, window, netWmIcon, 0, 1 << 20, False, AnyPropertyType,
                                &type, &format, &count, &after, &data) != Success)
            return false;

        if (data != nullptr)
            XFree (data);

        // The property starts with the icon's width and height, so more than two values means
        // there are pixels too. A 32 by 32 icon has 2 + 1024 = 1026 values; a missing property has
        // none.
        return count > 2;
    }

    void X11Client::requestClose (unsigned long window)
    {
        auto* d = asDisplay (display);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask the server delivers the event to the client that created the window.
        // The program is asked to close and may decline. The flush sends the request now, as
        // nothing here waits for a reply.
        XSendEvent (d, window, False, NoEventMask, &event);
        XFlush (d);
    }

    // The position counts from the window's corner, and the click goes to whatever lies under the
    // pointer there. A program that could not be started leaves exitCode at -1, which also gives
    // false.
    bool X11Client::click (unsigned long window, juce::Point<int> position)
    {
        const auto run = runProcess ({ "/usr/bin/xdotool", "mousemove", "--window", juce::String ((juce::int64) window),
                                       juce::String (position.x), juce::String (position.y),
                                       "click", "1" }, 10000);
        return run.exitCode == 0;
    }

    juce::Image X11Client::capture (unsigned long window)
    {
        auto* d = asDisplay (display);
        const auto bounds = getBounds (window);

        if (bounds.isEmpty())
            return {};

        auto* xImage = XGetImage (d, window, 0, 0, (unsigned) bounds.getWidth(), (unsigned) bounds.getHeight(), AllPlanes, ZPixmap);

        if (xImage == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);

        for (int y = 0; y < bounds.getHeight(); ++y)
            for (int x = 0; x < bounds.getWidth(); ++x)
            {
                // The shifts take the pixel as 0xRRGGBB, which fits the 24-bit screen XvfbServer
                // asks for: 0x336699 gives red 51, green 102 and blue 153.
                const auto pixel = XGetPixel (xImage, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                      (juce::uint8) ((pixel >> 8) & 0xff),
                                                      (juce::uint8) (pixel & 0xff)));
            }

        XDestroyImage (xImage);
        return image;
    }

    // Asks the clipboard's owner for its text. X keeps no copy of its own: the owner writes the
    // text into a property of the asking window and then sends SelectionNotify. The small window
    // made here is never shown and serves only as that address. The result is empty when there is
    // no owner, the owner refuses, or the time runs out.
    juce::String X11Client::readClipboard (int timeoutMs)
    {
        auto* d = asDisplay (display);
        const auto root = DefaultRootWindow (d);
        const auto requestor = XCreateSimpleWindow (d, root, 0, 0, 1, 1, 0, 0, 0);
        const auto clipboard = XInternAtom (d, "CLIPBOARD", False);
        const auto utf8 = XInternAtom (d, "UTF8_STRING", False);
        const auto property = XInternAtom (d, "QV_TEST_CLIPBOARD", False);

        XConvertSelection (d, clipboard, utf8, property, requestor, CurrentTime);
        XFlush (d);

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::String text;
        XEvent event {};

        for (;;)
        {
            // Takes only the answer meant for this window and leaves other events in the queue.
            if (XCheckTypedWindowEvent (d, requestor, SelectionNotify, &event))
            {
                // The owner wrote the text into the property, or refused (None).
                if (event.xselection.property != None)
                {
                    Atom type;
                    int format;
                    unsigned long count = 0, after = 0;
                    unsigned char* data = nullptr;

                    // True deletes the property once it has been read to its end. The limit of 1
                    // << 24 units of 32 bits allows 64 MB.
                    if (XGetWindowProperty (d, requestor, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                                            &count, &after, &data) == Success && data != nullptr)
                    {
                        // Text comes in units of 8 bits; data in another format leaves the result
                        // empty.
                        if (format == 8)
                            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

                        XFree (data);
                    }
                }

                break;
            }

            if (juce::Time::getMillisecondCounter() > deadline)
                break;

            juce::Thread::sleep (10);
        }

        // Each call has its own window, so an answer that comes after the time-out cannot be taken
        // for the answer to a later call.
        XDestroyWindow (d, requestor);
        XFlush (d);
        return text;
    }

    void X11Client::focus (unsigned long window)
    {
        auto* d = asDisplay (display);
        // A window of 0 moves the focus to the root window, away from the programs. If the focused
        // window goes away, the focus falls back to whatever is under the pointer.
        XSetInputFocus (d, window != 0 ? window : DefaultRootWindow (d), RevertToPointerRoot, CurrentTime);
        XFlush (d);
    }

    juce::File saveArtefact (const juce::Image& image, const juce::String& fileName)
    {
        const juce::File folder (QV_TEST_ARTEFACT_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        // The stream would append to an old file, so that one is removed first.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (stream.openedOk())
            png.writeImageToStream (image, stream);

        // The path is returned whether or not the stream could be opened, so it does not tell that
        // a picture was written.
        return file;
    }
}
