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
// (the update count is -1 when the server has no damage reports); on
// SIGUSR1 a line "updates <n>" with the updates counted so far, for a test
// that waits for a window to be redrawn; and at the end
// "samples <n> errors <n> updates <n> blind <n>", blind counting the samples
// that followed more than one update.
//
// Usage: window_sampler WINDOW_ID X,Y [X,Y ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace {

volatile std::sig_atomic_t stop = 0;
volatile std::sig_atomic_t report = 0;
int x_errors = 0;
int damage_notify = -1;  // the event type of a damage report

void on_signal(int) { stop = 1; }
void on_report(int) { report = 1; }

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

// Asks for a report of every update of the window, rectangle by rectangle.
bool watch_updates(Display* display, Window window) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &event_base, &error_base)) return false;
    if (!XDamageQueryVersion(display, &major, &minor)) return false;
    damage_notify = event_base + XDamageNotify;
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    return true;
}

// Updates of the window reported since the last call: one per report whose
// last rectangle has arrived.
long updates_reported(Display* display) {
    long updates = 0;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damage_notify && !reinterpret_cast<const XDamageNotifyEvent&>(event).more) ++updates;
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
    std::signal(SIGUSR1, on_report);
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
        if (report) {
            report = 0;
            std::printf("updates %ld\n", counting ? all_updates : -1);
            std::fflush(stdout);
        }
        nanosleep(&pause, nullptr);
    }
    std::printf("samples %ld errors %d updates %ld blind %ld\n", samples, x_errors, counting ? all_updates : -1, blind);
    XCloseDisplay(display);
    return 0;
}
