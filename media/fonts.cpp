// TrueType text through FreeType.
//
// load_font opens a font file at a pixel height (the em size). Option words,
// separated by commas and in any letter case: "monospace" gives every
// character the font's widest advance; "bold" emboldens the outlines unless
// the face is bold already. Other words are ignored.
//
// Text is 8-bit: each byte is one character, taken as its Latin-1 code
// point. print_text_at puts the top of the text's line at y; the baseline
// lies the font's ascent below it. Glyphs are anti-aliased: a pixel is the
// foreground colour blended with the glyph's coverage times the colour's
// alpha. Print mode 1 (the default) first fills each character's cell
// (advance x line height) with the background colour; mode 2 draws only
// the glyph pixels and keeps what lies under them.
#include <array>
#include <exception>
#include <map>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "core/data_model.h"
#include "media/error_report.h"
#include "media/files.h"
#include "media/images.h"
#include "media/raster.h"
#include "media/whole_file.h"

namespace {

struct Glyph {
    bool ready = false;
    int width = 0, height = 0;
    int left = 0, top = 0;  // bitmap offset from the pen on the baseline
    int advance = 0;
    std::vector<uint8_t> coverage;
};

struct Font {
    std::vector<unsigned char> data;  // the face reads from it while open
    FT_Face face = nullptr;
    int ascent = 0;
    int line_height = 0;
    int fixed_advance = 0;  // 0: each glyph's own advance
    bool embolden = false;
    std::array<Glyph, 256> glyphs;
    ~Font() {
        if (face) FT_Done_Face(face);
    }
};

struct FontTable {
    FT_Library library = nullptr;
    std::map<int32_t, std::unique_ptr<Font>> fonts;
    int32_t next_handle = 1;
    ~FontTable() {
        fonts.clear();
        if (library) FT_Done_FreeType(library);
    }
};

FontTable& table() {
    static FontTable t;
    return t;
}

void reset_fonts() {
    table().fonts.clear();
    table().next_handle = 1;
}

[[maybe_unused]] const bool registered = (register_state_reset(reset_fonts), true);

Font* find_font(int32_t handle) {
    auto it = table().fonts.find(handle);
    return it == table().fonts.end() ? nullptr : it->second.get();
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has_word(const std::string& options, const std::string& word) {
    const std::string o = lower(options);
    size_t from = 0;
    while (from <= o.size()) {
        size_t comma = o.find(',', from);
        if (comma == std::string::npos) comma = o.size();
        std::string w = o.substr(from, comma - from);
        const size_t a = w.find_first_not_of(" \t"), b = w.find_last_not_of(" \t");
        if (a != std::string::npos && w.substr(a, b - a + 1) == word) return true;
        from = comma + 1;
    }
    return false;
}

int ceil_pixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

const Glyph& glyph(Font& f, unsigned char byte) {
    Glyph& g = f.glyphs[byte];
    if (g.ready) return g;
    g.ready = true;
    if (FT_Load_Char(f.face, byte, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
    FT_GlyphSlot slot = f.face->glyph;
    if (f.embolden) FT_GlyphSlot_Embolden(slot);
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    return g;
}

void fill_cell(Image& d, int x0, int y0, int w, int h, uint32_t colour) {
    const int l = std::max(x0, 0), r = std::min(x0 + w, d.width);
    const int t = std::max(y0, 0), b = std::min(y0 + h, d.height);
    if (l >= r) return;
    for (int y = t; y < b; ++y) blend_span(d.row(y) + l, r - l, colour);
}

void draw_glyph(Image& d, const Glyph& g, int pen_x, int baseline, uint32_t colour) {
    const uint32_t alpha = colour >> 24, rgb = colour & 0xFFFFFFu;
    if (alpha == 0) return;
    const int x0 = pen_x + g.left, y0 = baseline - g.top;
    for (int gy = 0; gy < g.height; ++gy) {
        const int y = y0 + gy;
        if (y < 0 || y >= d.height) continue;
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(gy) * g.width;
        uint32_t* row = d.row(y);
        const int gx0 = std::max(0, -x0), gx1 = std::min(g.width, d.width - x0);
        for (int gx = gx0; gx < gx1; ++gx) {
            if (cov[gx] == 0) continue;
            const uint32_t a = cov[gx] == 255 ? alpha : div255(alpha * cov[gx]);
            row[x0 + gx] = blend_pixel(row[x0 + gx], a << 24 | rgb);
        }
    }
}

}  // namespace

namespace {

int32_t open_font(const std::string& file, int pixel_height, const std::string& options) {
    if (pixel_height < 1 || pixel_height > 2048) return -1;
    FontTable& t = table();
    if (!t.library && FT_Init_FreeType(&t.library) != 0) {
        t.library = nullptr;
        return -1;
    }
    auto f = std::make_unique<Font>();
    if (!read_whole_file(resolve_path(file), f->data) || f->data.empty()) return -1;
    if (FT_New_Memory_Face(t.library, f->data.data(), static_cast<FT_Long>(f->data.size()), 0, &f->face) != 0) {
        f->face = nullptr;
        return -1;
    }
    if (!FT_IS_SCALABLE(f->face) || FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixel_height)) != 0)
        return -1;
    const FT_Size_Metrics& m = f->face->size->metrics;
    f->ascent = ceil_pixels(m.ascender);
    f->line_height = f->ascent + ceil_pixels(-m.descender);
    f->embolden = has_word(options, "bold") && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
    if (has_word(options, "monospace")) {
        f->fixed_advance = static_cast<int>((m.max_advance + 32) >> 6);
        if (f->embolden) {
            // Emboldening widens every glyph by the same amount.
            f->fixed_advance += static_cast<int>((FT_MulFix(f->face->units_per_EM, m.y_scale) / 24 + 32) >> 6);
        }
    }
    const int32_t handle = t.next_handle++;
    t.fonts.emplace(handle, std::move(f));
    return handle;
}

}  // namespace

int32_t load_font(const std::string& file, int pixel_height, const std::string& options) {
    try {
        return open_font(file, pixel_height, options);
    } catch (const std::exception&) {
        return -1;  // memory ran out: the font did not load
    }
}

void set_font(int32_t font) {
    ImagePtr d = dest_or_report();
    if (!d) return;
    if (!find_font(font)) {
        report_error(258);
        return;
    }
    d->font = font;
}

void set_print_mode(int mode, int32_t image) {
    ImagePtr d = image_or_report(image);
    if (!d) return;
    if (mode != 1 && mode != 2) {
        report_error(5);
        return;
    }
    d->print_mode = mode;
}

void print_text_at(double x, double y, const std::string& text) {
    PageGuard guard;
    ImagePtr d = dest_or_report();
    if (!d) return;
    int px, py;
    if (!pixel_position(x, px) || !pixel_position(y, py)) return;
    // A font that never loaded was reported when it was selected.
    Font* f = find_font(d->font);
    if (!f) return;
    const int baseline = py + f->ascent;
    for (unsigned char c : text) {
        const Glyph& g = glyph(*f, c);
        const int advance = f->fixed_advance ? f->fixed_advance : g.advance;
        if (d->print_mode == 1) fill_cell(*d, px, py, advance, f->line_height, d->background);
        draw_glyph(*d, g, px, baseline, d->foreground);
        px += advance;
        if (px > d->width + 4096) break;  // the rest lies far right of the image
    }
}
