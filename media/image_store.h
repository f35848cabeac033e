// The image table behind the integer handles, shared by the drawing files of
// the platform layer. Not for game code: the game uses media/images.h.
//
// What may draw into what:
//  - software images (new_image, load_image mode 32, the visible page) take
//    every kind of drawing at once: put_image and map_triangle from another
//    software image, draw_line, clear_image and text;
//  - hardware images (copy_image and load_image mode 33) take only
//    put_image and map_triangle from a hardware source; that work is queued
//    and carried out by display_frame, in call order, together with the puts
//    of hardware images onto hardware layer 0 (a hardware source with no
//    destination image);
//  - anything else (a software source into a hardware image, a hardware
//    source into a software image, a hardware image as drawing destination
//    or visible page, copying a hardware image) is error 5.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    bool hardware = false;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major
    // Drawing state of the image as a destination.
    uint32_t foreground = 0xFFFFFFFFu;
    uint32_t background = 0xFF000000u;
    int32_t font = 0;       // 0: none selected
    int print_mode = 1;     // 1 fills the text's background, 2 keeps it

    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};
using ImagePtr = std::shared_ptr<Image>;

// The image a handle names (0: the visible page), or null.
ImagePtr find_image(int32_t handle);
// As find_image, reporting error 258 when there is none.
ImagePtr image_or_report(int32_t handle);
// The current drawing destination, reporting 258 when it no longer exists.
ImagePtr dest_or_report();
// The destination of a put or triangle from s: dst itself, or with NO_IMAGE
// hardware layer 0 (null) for a hardware source and the current destination
// for a software one. Reports and gives false when the pair may not be
// drawn: a bad handle, or a software and a hardware image mixed.
bool route_destination(const ImagePtr& s, int32_t src, int32_t dst, ImagePtr& d);
// The visible page, or null when none is set.
ImagePtr visible_page();
// Registers decoded pixels as a new image and gives its handle.
int32_t add_decoded_image(int width, int height, std::vector<uint32_t>&& pixels, bool hardware);

// Until the first display_frame the window thread reads the visible page on
// its own; while that is so, every program-thread operation that changes a
// software image or the table holds this guard. Afterwards it costs a flag
// test.
//
// An operation under the guard reports its errors before it changes
// anything: the report lets go of the page while it waits for the player
// (see PageReleasedForReport), and the window thread must then find the page
// whole.
std::mutex& page_mutex();
std::atomic<bool>& auto_display_active();
struct PageGuard {
    std::unique_lock<std::mutex> lock;
    PageGuard* outer;
    PageGuard();
    ~PageGuard();
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;
};

// Held by the error report while it waits for the player's answer: the page
// guard of this thread, if it holds the page, lets go of it so that the
// window thread goes on showing the page and can draw the report over it;
// the guard takes the page back before the failed operation returns.
struct PageReleasedForReport {
    std::unique_lock<std::mutex>* released = nullptr;
    PageReleasedForReport();
    ~PageReleasedForReport();
    PageReleasedForReport(const PageReleasedForReport&) = delete;
    PageReleasedForReport& operator=(const PageReleasedForReport&) = delete;
};

// A checked pixel position: the value rounded to the nearest whole number,
// ties to even. False (after reporting error 6) for a value that is not
// finite or does not fit a 32-bit position.
bool pixel_position(double v, int& out);
bool finite_position(double v);
