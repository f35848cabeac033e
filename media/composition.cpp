// Composition of the displayed frame: the queued hardware work, hardware
// layer 0 and the software visible page, in the display order.
//
// A frame is built on opaque black. The first layer of the display order is
// drawn straight onto it; each later layer is drawn into its own transparent
// buffer and then blended over. With the order (2, 1, 0, 0) hardware layer 0
// is that black frame itself (the frame texture put onto it lands on black)
// and the visible page goes over it with alpha. Hardware layer 0 starts
// every frame empty; hardware images, the frame texture among them, keep
// their pixels from frame to frame.
#include <algorithm>

#include "core/data_model.h"
#include "media/backend.h"
#include "media/display.h"
#include "media/error_report.h"
#include "media/frame_store.h"
#include "media/raster.h"

namespace {

struct QueuedWork {
    bool triangle;
    ImagePtr src;
    ImagePtr dst;  // null: hardware layer 0
    PutRect put;
    TriangleMap tri;
};

constexpr int LAYER_PAGE = 1;
constexpr int LAYER_HARDWARE = 2;
constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 540;

std::vector<QueuedWork> queue;
// Until set_display_order: the page first, the hardware layer over it.
int display_order[4] = {LAYER_PAGE, LAYER_HARDWARE, 0, 0};
Image frame;        // the frame being composed; swapped into the hand-over
Image upper_layer;  // a later layer of the order, before it is laid over

double last_snapshot = 0;
bool have_snapshot = false;

void reset_composition() {
    std::lock_guard<std::mutex> lock(page_mutex());
    queue.clear();
    display_order[0] = LAYER_PAGE;
    display_order[1] = LAYER_HARDWARE;
    display_order[2] = display_order[3] = 0;
    have_snapshot = false;
    auto_display_active().store(true, std::memory_order_release);
    reset_frame_handover();
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_composition), true);

void prepare(Image& img, int w, int h, uint32_t fill) {
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h, fill);
}

void lay_over(Image& below, const Image& above) {
    const int w = std::min(below.width, above.width), h = std::min(below.height, above.height);
    for (int y = 0; y < h; ++y) blend_row(below.row(y), above.row(y), w);
}

// Builds the frame from the visible page and hardware layer 0 (whatever the
// queue drew onto it) in the display order.
void compose(const Image* page, bool run_queue) {
    const int w = page ? page->width : DEFAULT_WIDTH;
    const int h = page ? page->height : DEFAULT_HEIGHT;
    prepare(frame, w, h, 0xFF000000u);
    int layers[4], n = 0;
    for (int v : display_order)
        if (v != 0) layers[n++] = v;
    const bool hardware_first = n > 0 && layers[0] == LAYER_HARDWARE;
    Image* layer0 = &frame;
    if (!hardware_first) {
        prepare(upper_layer, w, h, 0u);
        layer0 = &upper_layer;
    }
    if (run_queue) {
        for (const QueuedWork& q : queue) {
            Image& d = q.dst ? *q.dst : *layer0;
            if (q.triangle) {
                raster_triangle(d, *q.src, q.tri);
            } else {
                raster_put(d, *q.src, q.put);
            }
        }
        queue.clear();
    }
    for (int i = 0; i < n; ++i) {
        if (layers[i] == LAYER_HARDWARE) {
            if (i > 0) lay_over(frame, upper_layer);
        } else if (page) {
            lay_over(frame, *page);
        }
    }
}

}  // namespace

void queue_put(ImagePtr src, ImagePtr dst, const PutRect& r) {
    queue.push_back(QueuedWork{false, std::move(src), std::move(dst), r, {}});
}

void queue_triangle(ImagePtr src, ImagePtr dst, const TriangleMap& t) {
    queue.push_back(QueuedWork{true, std::move(src), std::move(dst), {}, t});
}

void set_display_order(int a, int b, int c, int d) {
    PageGuard guard;  // the automatic display reads the order
    const int order[4] = {a, b, c, d};
    bool seen[3] = {false, false, false};
    for (int v : order) {
        if (v < 0 || v > 2 || (v != 0 && seen[v])) {
            report_error(5);
            return;
        }
        seen[v] = true;
    }
    std::copy(order, order + 4, display_order);
}

void display_frame() {
    {
        // From now on only hand-overs reach the window.
        std::lock_guard<std::mutex> lock(page_mutex());
        auto_display_active().store(false, std::memory_order_release);
    }
    ImagePtr page = visible_page();
    compose(page.get(), true);
    hand_over_frame(frame.pixels, frame.width, frame.height, true);
}

void refresh_auto_display() {
    if (!auto_display_active().load(std::memory_order_acquire)) return;
    const double now = backend().clock_now();
    // The window thread never waits for the program thread: a page that is
    // being drawn right now is taken at a later redraw.
    std::unique_lock<std::mutex> lock(page_mutex(), std::try_to_lock);
    if (!lock.owns_lock() || !auto_display_active().load(std::memory_order_relaxed)) return;
    // A clock that went back has passed midnight.
    if (have_snapshot && now >= last_snapshot && now - last_snapshot < 0.032) return;
    ImagePtr page = visible_page();
    if (!page) return;
    have_snapshot = true;
    last_snapshot = now;
    compose(page.get(), false);
    hand_over_frame(frame.pixels, frame.width, frame.height, false);
}
