// Watches what a window shows, faster than a screenshot tool can: a few
// pixels of the window, read together about every 2 ms until the program is
// stopped (SIGTERM or SIGINT). One line per change of the sampled pixels:
//   <sample number> <milliseconds since the start> R,G,B R,G,B ...
// and at the end "samples <n> errors <n> widest-gap-ms <ms>", the last being
// the longest time between two samples (a redraw shorter than that could
// have been missed). The server is grabbed while the
// pixels of one sample are read, so a sample never mixes two redraws.
//
// Usage: window_sampler WINDOW_ID X,Y [X,Y ...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;
int x_errors = 0;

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

    const double start = milliseconds();
    std::string last;
    long samples = 0;
    double previous_sample = start, widest_gap = 0;
    const timespec pause{0, 2000000};
    while (!stop) {
        std::string line;
        bool whole = true;
        XGrabServer(display);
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
            const double now = milliseconds();
            if (now - previous_sample > widest_gap) widest_gap = now - previous_sample;
            previous_sample = now;
            if (line != last) {
                std::printf("%ld %.1f%s\n", samples, now - start, line.c_str());
                std::fflush(stdout);
                last = line;
            }
        }
        nanosleep(&pause, nullptr);
    }
    std::printf("samples %ld errors %d widest-gap-ms %.1f\n", samples, x_errors, widest_gap);
    XCloseDisplay(display);
    return 0;
}
