// Images, drawing and text. Every pixel is computed on the CPU, the same in
// the real and the simulated backend, so tests can check exact pixels.
//
// Handles: software images and hardware images are numbers below -1;
// image 0 is the current visible page (set_screen).
//
// What may draw into what: software images take every kind of drawing at
// once; hardware images take only put_image and map_triangle from another
// hardware image, which are queued and carried out by display_frame in call
// order, together with the puts of hardware images onto hardware layer 0.
// A software source into a hardware image, a hardware source into a
// software image, a hardware image as destination or visible page, and a
// copy of a hardware image are error 5 (media/image_store.h has the
// details). Bad handles are error 258; coordinates that are not finite or
// beyond +-2^30 are error 6.
#pragma once

#include <cstdint>
#include <string>

// "No destination image": for a hardware source, put_image then draws onto
// hardware layer 0.
constexpr int32_t NO_IMAGE = INT32_MIN;

enum ImageMode { IMAGE_SOFTWARE = 32, IMAGE_HARDWARE = 33 };

// A zero-filled 32-bit software image.
int32_t new_image(int width, int height, int depth);
// Mode 33: a new hardware image holding a copy of src.
int32_t copy_image(int32_t src, int mode);
// Mode 32 software, 33 hardware. PNG or baseline JPEG by content; -1 on
// failure, without an error.
int32_t load_image(const std::string& file, int mode);
// Error 258 for a bad handle.
void free_image(int32_t handle);
int image_width(int32_t handle);
int image_height(int32_t handle);

// Drawing destination (image 0 = the visible page).
void set_dest_image(int32_t handle);
int32_t dest_image();
// The visible page: the source of every hand-over.
void set_screen(int32_t handle);

// Destination point only: src at its own size, top-left at (dx, dy), into
// the current destination.
void put_image_at(double dx, double dy, int32_t src);
// Source rectangle (sx1,sy1)-(sx2,sy2) of src into destination rectangle
// (dx1,dy1)-(dx2,dy2) of dst (NO_IMAGE: see above). Corners are rounded to
// the nearest pixel (ties to even) and both are included; reversed
// destination corners mirror; clipped; alpha-blended; smooth asks for
// bilinear filtering when the size changes.
void put_image(double dx1, double dy1, double dx2, double dy2, int32_t src, int32_t dst,
               double sx1, double sy1, double sx2, double sy2, bool smooth);
// Two-dimensional affine textured triangle; no smoothing; alpha-blended.
void map_triangle(double sx1, double sy1, double sx2, double sy2, double sx3, double sy3,
                  int32_t src,
                  double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                  int32_t dst);

enum LineStyle { LINE_PLAIN = 0, LINE_BOX = 1, LINE_FILLED_BOX = 2 };
// Into the current destination; corners rounded ties-to-even and included.
void draw_line(double x1, double y1, double x2, double y2, uint32_t colour, LineStyle style);
// Method 0: the whole destination to colour; method 1: the graphics view, to
// the destination's background colour.
void clear_image(int method, uint32_t colour);
void clear_image(int method);

// Components rounded and limited to 0..255.
uint32_t rgb_colour(double r, double g, double b);
uint32_t rgba_colour(double r, double g, double b, double a);
uint32_t rgba_pack(double r, double g, double b, double a);
// Foreground (and optionally background) colour of the current destination.
void set_colour(uint32_t foreground);
void set_colour(uint32_t foreground, uint32_t background);

// TrueType font at a pixel height; options such as "monospace,bold".
// -1 on failure, without an error.
int32_t load_font(const std::string& file, int pixel_height, const std::string& options);
// Font of the current destination; error 258 for a bad handle.
void set_font(int32_t font);
// 2: only glyph pixels are drawn, the background is kept.
void set_print_mode(int mode, int32_t image);
// Text at a pixel position in the destination's foreground colour.
void print_text_at(double x, double y, const std::string& text);

// Read access for tests and the window: the pixels of an image (0xAARRGGBB,
// row-major), or nullptr for a bad handle.
const uint32_t* image_pixels(int32_t handle);
