// Image handles: creation, copies, freeing, sizes, the drawing destination
// and the visible page.
#include <cmath>
#include <unordered_map>

#include "core/data_model.h"
#include "media/error_report.h"
#include "media/image_store.h"
#include "media/images.h"

namespace {

std::unordered_map<int32_t, ImagePtr> table;
// Handles count down from -2 and are never given out twice, so a stale
// handle is reported instead of drawing into a newer image.
int32_t next_handle = -2;
int32_t screen_handle = 0;  // 0: no visible page yet
int32_t dest_handle = 0;    // 0 follows the visible page

constexpr int MAX_SIDE = 16384;

std::mutex the_page_mutex;
std::atomic<bool> auto_display{true};

int32_t add_image(ImagePtr img) {
    int32_t h = next_handle--;
    table.emplace(h, std::move(img));
    return h;
}

void reset_images() {
    std::lock_guard<std::mutex> lock(the_page_mutex);
    table.clear();
    next_handle = -2;
    screen_handle = 0;
    dest_handle = 0;
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_images), true);

}  // namespace

std::mutex& page_mutex() { return the_page_mutex; }
std::atomic<bool>& auto_display_active() { return auto_display; }

namespace {
thread_local PageGuard* innermost_guard = nullptr;
}  // namespace

PageGuard::PageGuard() : outer(innermost_guard) {
    if (auto_display_active().load(std::memory_order_acquire)) lock = std::unique_lock(page_mutex());
    innermost_guard = this;
}

PageGuard::~PageGuard() { innermost_guard = outer; }

PageReleasedForReport::PageReleasedForReport() {
    // The page's lock is not recursive, so only the innermost guard can
    // hold it.
    PageGuard* g = innermost_guard;
    if (g && g->lock.owns_lock()) {
        g->lock.unlock();
        released = &g->lock;
    }
}

PageReleasedForReport::~PageReleasedForReport() {
    if (released) released->lock();
}

ImagePtr find_image(int32_t handle) {
    if (handle == 0) handle = screen_handle;
    if (handle == 0) return nullptr;
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

ImagePtr image_or_report(int32_t handle) {
    ImagePtr img = find_image(handle);
    if (!img) report_error(258);
    return img;
}

ImagePtr dest_or_report() { return image_or_report(dest_handle); }

bool route_destination(const ImagePtr& s, int32_t src, int32_t dst, ImagePtr& d) {
    d = nullptr;
    if (dst == NO_IMAGE) {
        if (!s->hardware) {
            d = dest_or_report();
            if (!d) return false;
        }
    } else {
        d = image_or_report(dst);
        if (!d) return false;
    }
    if (d && d->hardware != s->hardware) {
        // Image 0 stands for an image-table entry the scene never loaded:
        // for a hardware destination that is a bad handle, not a bad mix.
        report_error(d->hardware && src == 0 ? 258 : 5);
        return false;
    }
    return true;
}

ImagePtr visible_page() { return find_image(0); }

bool finite_position(double v) {
    // Limited well inside 32 bits so that sizes can be added without overflow.
    if (std::isfinite(v) && std::fabs(v) <= 1073741824.0) return true;
    report_error(6);
    return false;
}

bool pixel_position(double v, int& out) {
    if (!finite_position(v)) return false;
    out = static_cast<int>(round_even(v));
    return true;
}

int32_t new_image(int width, int height, int depth) {
    if (depth != 32 || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
        report_error(5);
        return -1;
    }
    auto img = std::make_shared<Image>();
    img->width = width;
    img->height = height;
    img->pixels.assign(static_cast<size_t>(width) * height, 0u);
    PageGuard guard;
    return add_image(std::move(img));
}

int32_t copy_image(int32_t src, int mode) {
    PageGuard guard;
    ImagePtr s = image_or_report(src);
    if (!s) return -1;
    // A hardware image's pixels belong to the display side; only software
    // pictures are copied.
    if (s->hardware || (mode != IMAGE_SOFTWARE && mode != IMAGE_HARDWARE)) {
        report_error(5);
        return -1;
    }
    auto img = std::make_shared<Image>();
    img->width = s->width;
    img->height = s->height;
    img->pixels = s->pixels;
    img->hardware = mode == IMAGE_HARDWARE;
    return add_image(std::move(img));
}

// Takes ownership of decoded pixels (used by load_image).
int32_t add_decoded_image(int width, int height, std::vector<uint32_t>&& pixels, bool hardware) {
    auto img = std::make_shared<Image>();
    img->width = width;
    img->height = height;
    img->pixels = std::move(pixels);
    img->hardware = hardware;
    PageGuard guard;
    return add_image(std::move(img));
}

void free_image(int32_t handle) {
    PageGuard guard;
    if (handle == 0 || (handle == screen_handle && table.count(handle))) {
        report_error(5);  // the visible page stays
        return;
    }
    auto it = table.find(handle);
    if (it == table.end()) {
        report_error(258);
        return;
    }
    // Queued hardware work keeps its own reference until it has been drawn.
    table.erase(it);
    if (dest_handle == handle) dest_handle = 0;
}

int image_width(int32_t handle) {
    ImagePtr img = image_or_report(handle);
    return img ? img->width : 0;
}

int image_height(int32_t handle) {
    ImagePtr img = image_or_report(handle);
    return img ? img->height : 0;
}

void set_dest_image(int32_t handle) {
    ImagePtr img = image_or_report(handle);
    if (!img) return;
    if (img->hardware) {
        report_error(5);
        return;
    }
    dest_handle = handle;
}

int32_t dest_image() { return dest_handle; }

void set_screen(int32_t handle) {
    if (handle == 0) return;
    ImagePtr img = image_or_report(handle);
    if (!img) return;
    if (img->hardware) {
        report_error(5);
        return;
    }
    PageGuard guard;
    screen_handle = handle;
}

const uint32_t* image_pixels(int32_t handle) {
    ImagePtr img = find_image(handle);
    return img ? img->pixels.data() : nullptr;
}
