// Watches what a window shows, faster than a screenshot tool can: a few
// pixels of the window, read together about every 2 ms until the program is
// stopped (SIGTERM or SIGINT). The server is grabbed while one sample is
// read, so a sample never mixes two redraws.
//
// A sampler that falls behind (a loaded machine) could miss a picture that
// was on the window for one redraw only. So the sampler also counts the
// window's updates through the X server's damage reports: when more than one
// update lands between two samples, a picture may have come and gone unseen,
// and the sample says so.
//
// Output, one line per sample whose pixels differ from the previous one's,
// or that follows such a blind interval:
//   <sample number> <ms since the start> <updates since the previous sample> R,G,B R,G,B ...
// (the update count is -1 when the server has no damage reports), and at the
// end "samples <n> errors <n> updates <n> blind <n>", blind counting the
// samples that followed more than one update.
//
// Usage: window_sampler WINDOW_ID X,Y [X,Y ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
// The damage protocol's own records: the client library is not among the
// build's packages, and the two requests needed here are short.
#include <X11/extensions/damageproto.h>
#undef min
#undef max

namespace {

volatile std::sig_atomic_t stop = 0;
int x_errors = 0;
int damage_event = -1;

void on_signal(int) { stop = 1; }

// A window that is resized or not yet mapped refuses a read; that sample is
// counted as an error and taken again.
int on_x_error(Display*, XErrorEvent*) {
    ++x_errors;
    return 0;
}

double milliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// One colour channel of a pixel, scaled to 0..255 whatever the visual's
// masks.
unsigned long channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long top = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / top;
}

// Keeps of a damage report only whether more rectangles of the same update
// follow (in the first data byte of a client-message event).
Bool damage_to_event(Display* display, XEvent* out, xEvent* wire) {
    const auto* notify = reinterpret_cast<const xDamageNotifyEvent*>(wire);
    out->xclient.type = notify->type & 0x7F;
    out->xclient.serial = _XSetLastRequestRead(display, reinterpret_cast<xGenericReply*>(wire));
    out->xclient.send_event = (notify->type & 0x80) != 0;
    out->xclient.display = display;
    out->xclient.window = notify->drawable;
    out->xclient.data.b[0] = (notify->level & DamageNotifyMore) != 0;
    return True;
}

// Asks for a report of every update of the window, rectangle by rectangle.
bool watch_updates(Display* display, Window window) {
    int major = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(display, "DAMAGE", &major, &first_event, &first_error)) return false;
    damage_event = first_event;
    XESetWireToEvent(display, first_event, damage_to_event);
    LockDisplay(display);
    auto* version = static_cast<xDamageQueryVersionReq*>(
        _XGetRequest(display, X_DamageQueryVersion, sz_xDamageQueryVersionReq));
    version->reqType = static_cast<CARD8>(major);
    version->damageReqType = X_DamageQueryVersion;
    version->majorVersion = 1;
    version->minorVersion = 1;
    xDamageQueryVersionReply reply{};
    const Status answered = _XReply(display, reinterpret_cast<xReply*>(&reply), 0, xTrue);
    if (answered) {
        auto* create = static_cast<xDamageCreateReq*>(_XGetRequest(display, X_DamageCreate, sz_xDamageCreateReq));
        create->reqType = static_cast<CARD8>(major);
        create->damageReqType = X_DamageCreate;
        create->damage = static_cast<CARD32>(XAllocID(display));
        create->drawable = static_cast<CARD32>(window);
        create->level = XDamageReportRawRectangles;
    }
    UnlockDisplay(display);
    XSync(display, False);
    return answered;
}

// Updates of the window reported since the last call: one per report whose
// last rectangle has arrived.
long updates_reported(Display* display) {
    long updates = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damage_event && !event.xclient.data.b[0]) ++updates;
    }
    return updates;
}

struct Point {
    int x, y;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW_ID X,Y [X,Y ...]\n", argv[0]);
        return 2;
    }
    std::vector<Point> points;
    for (int i = 2; i < argc; ++i) {
        Point p{};
        if (std::sscanf(argv[i], "%d,%d", &p.x, &p.y) != 2 || p.x < 0 || p.y < 0) {
            std::fprintf(stderr, "bad point %s\n", argv[i]);
            return 2;
        }
        points.push_back(p);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    XSetErrorHandler(on_x_error);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    const bool counting = watch_updates(display, window);

    const double start = milliseconds();
    std::string last;
    long samples = 0, blind = 0, updates = 0, all_updates = 0;
    const timespec pause{0, 2000000};
    while (!stop) {
        std::string line;
        bool whole = true;
        XGrabServer(display);
        // Every update made before the grab has been reported by now.
        XSync(display, False);
        if (counting) {
            const long reported = updates_reported(display);
            updates += reported;
            all_updates += reported;
        }
        for (const Point& p : points) {
            const int errors_before = x_errors;
            XImage* image = XGetImage(display, window, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
            XSync(display, False);
            if (!image || x_errors != errors_before) {
                if (image) XDestroyImage(image);
                whole = false;
                break;
            }
            const unsigned long pixel = XGetPixel(image, 0, 0);
            char text[16];
            std::snprintf(text, sizeof text, " %lu,%lu,%lu", channel(pixel, image->red_mask),
                          channel(pixel, image->green_mask), channel(pixel, image->blue_mask));
            XDestroyImage(image);
            line += text;
        }
        XUngrabServer(display);
        XFlush(display);
        if (whole) {
            ++samples;
            const bool after_blind = counting && samples > 1 && updates > 1;
            if (after_blind) ++blind;
            if (line != last || after_blind) {
                std::printf("%ld %.1f %ld%s\n", samples, milliseconds() - start, counting ? updates : -1, line.c_str());
                std::fflush(stdout);
                last = line;
            }
            updates = 0;
        }
        nanosleep(&pause, nullptr);
    }
    std::printf("samples %ld errors %d updates %ld blind %ld\n", samples, x_errors, counting ? all_updates : -1, blind);
    XCloseDisplay(display);
    return 0;
}
