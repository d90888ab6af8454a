// Drops a file onto a window the way a file manager does (XDND, version 5):
// enter with text/uri-list, a position over the window, the drop, then the
// file's URI handed over when the window asks for the selection.
//
//   vesk-live-drop WINDOW_ID FILE
//
// Exits 0 once the window says it finished with the drop, 1 otherwise.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The one connection every helper here uses; main opens it before any call to atom or send, and
// neither helper checks it for null.
Display* display = nullptr;

// With only_if_exists False, a name the server has not seen yet is created rather than answered
// with None. Each call is a round trip to the server, including the lookups repeated inside the
// event loop.
Atom atom(const char* name) { return XInternAtom(display, name, False); }

// Builds an XDND client message in which data.l[0] is always the source window and the four longs
// fill slots 1 to 4. With an empty event mask the event goes to the client that created the
// target. The flush sends it out before the caller starts waiting for a reply.
void send(Window target, Window source, const char* type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    // Format 32 makes data.l, five longs, the active view of the message data.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vesk-live-drop WINDOW_ID FILE\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "vesk-live-drop: no display\n");
        return 1;
    }
    // Base 0 takes the id in decimal or as 0x-prefixed hex. Text that does not parse gives window
    // 0.
    const Window target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const std::string uri = std::string("file://") + argv[2] + "\r\n";
    // A 1x1 window that is never mapped; it serves only as the drag source and as the selection
    // owner.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom uriList = atom("text/uri-list");
    // The target fetches the dropped data through the XdndSelection selection, so the source must
    // own it before the drop is sent.
    XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);

    // The middle of the window, in root coordinates.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // XdndPosition carries root coordinates. A 640x480 window placed at root 100,50 gives 420,290.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
                          &x, &y, &child);

    // Slot 1 holds the protocol version in its top byte (5 << 24) with bit 0 clear, so the offered
    // types are the ones in slots 2 to 4: text/uri-list, then None twice.
    send(target, source, "XdndEnter", 5L << 24, static_cast<long>(uriList), None, None);
    // Slot 2 packs x into the high 16 bits and y into the low 16, so 420,290 becomes (420 << 16) |
    // 290; slot 4 offers the copy action.
    send(target, source, "XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));

    // Waits at most 20 s, checking for events every 10 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XPending does not block, so the pause keeps the loop from spinning while still honouring
        // the deadline.
        if (!XPending(display)) {
            struct timespec pause {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        // Only the first XdndStatus sends the drop; any later status is ignored once dropped is
        // set.
        if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") && !dropped) {
            // Bit 0 of slot 1 is the target's accept flag.
            if (!(event.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "vesk-live-drop: the window does not accept the file\n");
                return 1;
            }
            // The drop carries its timestamp in slot 2.
            send(target, source, "XdndDrop", 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            // The window asks for the dropped data: the file's URI.
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            // Any other target leaves the property as None, which tells the requestor the
            // conversion was refused.
            if (request.target == uriList) {
                // Writes the whole URI, CRLF included, as 8-bit data into the property the
                // requestor named, replacing whatever was there.
                XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
            XCloseDisplay(display);
            return 0;
        }
    }
    // Reached when nothing finishes the drop before the deadline, including when no XdndStatus
    // ever arrives.
    std::fprintf(stderr, "vesk-live-drop: the window did not finish the drop\n");
    XCloseDisplay(display);
    return 1;
}
