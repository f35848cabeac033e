/*
 * Checks the start-up load and its helpers against a simulated backend in a scratch folder. The
 * Loading fixture prepares the 960×540, 32-bit screen page the way start-up does.
 * write_data_folder lays out the progress file, image table, script file, logo and sound effects.
 * Each test then calls load_game_data or a single reader and inspects the global tables, the
 * recorded error numbers and the frames handed to the display. BarWatch swaps in its own backend
 * to look at the page while the load is running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data_model.h"
#include "core/image_table_file.h"
#include "core/loading.h"
#include "media/frame_handover.h"
#include "media/images.h"
#include "media/text.h"
#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "support/game_data_files.h"
#include "support/work_folder.h"

namespace {

// Packed 32-bit pixels with alpha in the top byte; page and shown-frame pixels are compared
// against these.
constexpr uint32_t WHITE = 0xFFFFFFFF, BLACK = 0xFF000000, RED = 0xFFFF0000;
// Differs from WHITE, BLACK and RED, so a logo pixel can be told apart from the page and the bar.
constexpr uint32_t LOGO = 0xFF2040C0;

// The screen page as start-up prepares it before loading.
struct Loading : ::testing::Test {
    // Members are built in declaration order, so the simulated backend exists before the scratch
    // folder is made and outlives it.
    SimScope s;
    WorkFolder folder;

    // Follows start-up's order: screen size and colours first, then the page image, which becomes
    // both the screen and the destination image.
    void SetUp() override {
        screen.width = 960;
        screen.height = 540;
        screen.depth = 32;
        col_black = rgba_pack(0, 0, 0, 255);
        col_red = rgba_pack(255, 0, 0, 255);
        screen_image = new_image(960, 540, 32);
        set_screen(screen_image);
        set_dest_image(screen_image);
    }

    // Reads the page itself, not the shown frame; the row length 960 matches the image made in
    // SetUp.
    static uint32_t page(int x, int y) { return image_pixels(screen_image)[y * 960 + x]; }

    // Copies the latest frame handed to the display, which can differ from the page once later
    // drawing happens.
    static ShownFrame shown() {
        ShownFrame f;
        take_latest_frame(f);
        return f;
    }

    // A complete data folder; item k of the script file is "k" and its number.
    void write_data_folder() {
        // Pairs are index and value; index 1 is left out so an unlisted index can be seen to stay
        // 0.
        write_file("comp.dat", progress_file_bytes({{0, 1}, {2, 6}, {100, 17}}));
        // Fields are index, cell width, cell height, handle and name. The names cover png in the
        // extension, png in a folder name and an upper-case JPG, and handle 777 lets the test see
        // load_game_data clear it.
        write_file("data/tarvel1.dat", image_table_bytes({
                                           {0, 32, 48, 777, "tarvel/hero.png"},
                                           {5, -2, 300, -5, "tarvel/pngs/a.jpg"},
                                           {100, 1, 2, 3, "tarvel/last.JPG"},
                                       }));
        // Item k holds "k" followed by k, so the text in any slot tells which item of the file
        // landed there.
        write_file("data/tarvelx.dat", script_file_bytes([](long k) { return "k" + std::to_string(k); }));
        // A 40×30 logo, smaller than the page, so its edges can be found on the shown frame.
        ASSERT_TRUE(write_png("tarvel/logo.jpg", 40, 30, LOGO));
        // Effect 3 is missing, so oto4 is never reached.
        for (int n : {1, 2, 4}) add_effect(n);
    }

    // An effect needs both a file on disk and an entry registered with the simulated sound
    // backend.
    static void add_effect(int n) {
        const std::string name = "tarvel/oto" + std::to_string(n) + ".ogg";
        write_file(name, "not decoded here");
        sim_sound_add_file(name, 0.1);
    }

    // Lists names in the order the loader opened them, taken from the simulated sound call log.
    static std::vector<std::string> opened_sounds() {
        std::vector<std::string> names;
        for (const SimSoundCall& c : sim_sound_calls()) {
            if (c.op == SimSoundOp::Open) names.push_back(c.name);
        }
        return names;
    }
};

// Covers n = 13, one past the total, to show the clamp at the right edge. Example: n = 3 fills
// columns 0 to 240 and leaves 241 black; n = 12 gives 960, clamped to 959, so the whole row is
// red.
TEST_F(Loading, TheBarGrows80PixelsPerKindAndIsFullAtKinds11And12) {
    for (int16_t n = 1; n <= 13; ++n) {
        // Each bar draw hands exactly one frame to the display.
        const uint64_t before = frames_published();
        int16_t total = 12;
        int16_t shown_n = n;
        draw_load_progress(shown_n, total);
        EXPECT_EQ(frames_published(), before + 1) << n;

        // Both corners of a box are filled: the red part covers columns 0
        // to 80 n, rows 520 to 539.
        const int last_red = std::min(80 * n, 959);
        for (int y : {520, 530, 539}) {
            EXPECT_EQ(page(0, y), RED) << n;
            EXPECT_EQ(page(last_red, y), RED) << n << " " << y;
            if (last_red < 959) {
                EXPECT_EQ(page(last_red + 1, y), BLACK) << n << " " << y;
                EXPECT_EQ(page(959, y), BLACK) << n << " " << y;
            }
        }
        // A fresh image is zero, so a zero here shows the bar reached no higher than row 520.
        EXPECT_EQ(page(0, 519), 0u) << n;  // above the bar: untouched
        // The shown frame already has the bar, so the handover happens after the fill.
        EXPECT_EQ(shown().pixels[530 * 960 + last_red], RED) << n;
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST_F(Loading, LoadsEveryFileBehindTheLoadingScreen) {
    write_data_folder();
    const uint64_t before = frames_published();
    load_game_data();
    EXPECT_TRUE(s.sim.errors.empty());

    // comp.dat is read into progress by index.
    EXPECT_EQ(progress(0), 1);
    EXPECT_EQ(progress(2), 6);
    EXPECT_EQ(progress(100), 17);
    EXPECT_EQ(progress(1), 0);

    // Image table: fields as stored, handles cleared, the name rule applied.
    EXPECT_EQ(images(0).cell_width, 32);
    EXPECT_EQ(images(0).cell_height, 48);
    EXPECT_EQ(images(5).cell_width, -2);
    EXPECT_EQ(images(5).cell_height, 300);
    EXPECT_EQ(images(100).cell_height, 2);
    // Every handle is zeroed, including the 777 from the file.
    for (long i = 0; i <= 100; ++i) EXPECT_EQ(images.at(i).handle, 0) << i;
    // Names are 259-character, blank-padded fields, hence the FixedText round trip.
    EXPECT_EQ(images(0).file_name.str(), (FixedText<259>() = std::string("tarvel/hero.imf")).str());
    EXPECT_EQ(images(5).file_name.str(), (FixedText<259>() = std::string("tarvel/pngs/a.imf")).str());
    EXPECT_EQ(images(100).file_name.str(), (FixedText<259>() = std::string("tarvel/last.JPG")).str());
    // An index absent from the file keeps 259 blanks.
    EXPECT_EQ(images(1).file_name.str(), std::string(259, ' '));

    // Item k lands at kind k \ 10201, action (k \ 101) mod 101, frame k mod 101.
    for (long k : {0L, 1L, 100L, 101L, 10200L, 10201L, 10201L + 101 * 37 + 58, SCRIPT_ITEMS - 1}) {
        EXPECT_EQ(scripts.at(k / 10201, (k / 101) % 101, k % 101), "k" + std::to_string(k)) << k;
    }
    EXPECT_EQ(scripts(13, 0, 0), "");
    EXPECT_EQ(scripts(100, 100, 100), "");

    // Effects 1 and 2; the gap at 3 hides oto4.
    EXPECT_NE(sounds(1), 0);
    EXPECT_NE(sounds(2), 0);
    EXPECT_NE(sounds(1), sounds(2));
    EXPECT_EQ(sounds(0), 0);
    EXPECT_EQ(sounds(3), 0);
    EXPECT_EQ(sounds(4), 0);
    // The search for effects ends at the missing oto3.
    EXPECT_EQ(opened_sounds(), (std::vector<std::string>{"tarvel/oto1.ogg", "tarvel/oto2.ogg"}));

    // Thirteen bar draws; the display keeps the last: white page, the logo
    // at (0, 0) at its own size, the full bar.
    EXPECT_EQ(frames_published(), before + 13);
    const ShownFrame f = shown();
    ASSERT_EQ(f.width, 960);
    ASSERT_EQ(f.height, 540);
    auto shown_at = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * 960 + x]; };
    EXPECT_EQ(shown_at(0, 0), LOGO);
    EXPECT_EQ(shown_at(39, 29), LOGO);
    EXPECT_EQ(shown_at(40, 0), WHITE);
    EXPECT_EQ(shown_at(0, 30), WHITE);
    EXPECT_EQ(shown_at(959, 519), WHITE);
    for (int x : {0, 480, 959}) {
        EXPECT_EQ(shown_at(x, 520), RED);
        EXPECT_EQ(shown_at(x, 539), RED);
    }

    // The page itself ends cleared to opaque black, not handed over.
    const uint32_t* px = image_pixels(screen_image);
    EXPECT_TRUE(std::all_of(px, px + 960 * 540, [](uint32_t p) { return p == BLACK; }));
}

TEST_F(Loading, ScriptItemsFollowTheItemRulesAndMissingOnesStayEmpty) {
    write_data_folder();
    // Items split at line ends and commas, and surrounding blanks are dropped. A blank line is an
    // empty item. A quoted item keeps its comma and loses what follows the closing quote. That
    // makes six items.
    write_file("data/tarvelx.dat", "a\r\n x , y \r\n   \r\n\"a,b\"rest\r\nlast");
    // Preset so a failed read can be seen to overwrite the slot with empty text.
    scripts(0, 0, 7) = "old";
    load_game_data();
    const std::vector<std::string> expected = {"a", "x", "y", "", "a,b", "last", ""};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(scripts.at(0, 0, static_cast<long>(k)), expected[k]) << k;
    EXPECT_EQ(scripts(0, 0, 7), "");
    // Every read past the six items reports 62 once, from item 6 to the end.
    EXPECT_EQ(s.sim.errors.size(), static_cast<size_t>(SCRIPT_ITEMS - 6));
    EXPECT_TRUE(std::all_of(s.sim.errors.begin(), s.sim.errors.end(), [](int e) { return e == 62; }));
}

// Scripts keep to 32,767 characters: a longer item is cut to its first
// 32,767 when it is read, and the items after it are read as usual.
TEST_F(Loading, ScriptItemsLongerThan32767CharactersAreCut) {
    write_data_folder();
    // Exactly at the limit, one over, and a quoted 70,000-character item whose comma must not end
    // it, showing the cut applies inside quotes too.
    std::string longest(32767, 'x'), longer(32768, 'y'), quoted(70000, 'z');
    // Marks sit on the last kept character, so a cut one too short or too long shows.
    longest.back() = 'L';
    longer[32766] = 'M';
    quoted[100] = ',';
    write_file("data/tarvelx.dat", longest + "\n" + longer + "\n\"" + quoted + "\"\nafter");
    load_game_data();
    EXPECT_EQ(scripts(0, 0, 0), longest);
    EXPECT_EQ(scripts(0, 0, 1), longer.substr(0, 32767));
    EXPECT_EQ(scripts(0, 0, 2), quoted.substr(0, 32767));
    EXPECT_EQ(scripts(0, 0, 3), "after");
}

// Watches the page at the first item of every kind: with an empty script
// file every read reports error 62, just after that kind's bar was drawn.
struct BarWatch : SimBackend {
    std::vector<int> bar_widths;
    long reads = 0;
    // Runs on each reported error. Every 62 is counted, and the first of each 10201 reads, the
    // first item of a kind, records the red run along row 530. Example: kind 0 follows the bar for
    // n = 1, columns 0 to 80, so 81 is recorded.
    bool ask_continue(int number, const std::string& text) override {
        if (number == 62 && reads++ % 10201 == 0) {
            int width = 0;
            while (width < 960 && image_pixels(screen_image)[530 * 960 + width] == RED) ++width;
            bar_widths.push_back(width);
        }
        // Answers as the base backend does, so the load goes on.
        return SimBackend::ask_continue(number, text);
    }
};

TEST_F(Loading, TheBarIsDrawnBeforeEachKindIsRead) {
    write_data_folder();
    // An empty script file makes every item read fail, so every read reaches ask_continue.
    write_file("data/tarvelx.dat", "");
    BarWatch watch;
    // install_backend returns the backend it replaces; restoring it keeps the watcher, a local,
    // from staying installed.
    Backend* previous = install_backend(&watch);
    load_game_data();
    install_backend(previous);
    // Columns 0 to 80 n inclusive, the last two full.
    EXPECT_EQ(watch.bar_widths,
              (std::vector<int>{81, 161, 241, 321, 401, 481, 561, 641, 721, 801, 881, 960, 960}));
    EXPECT_EQ(watch.reads, SCRIPT_ITEMS);
}

TEST_F(Loading, AMissingLogoIsReportedWhenDrawnAndWhenFreed) {
    write_data_folder();
    std::remove("tarvel/logo.jpg");
    load_game_data();
    // Both reports come from the missing logo: one when the load draws it, one when it is freed.
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258, 258}));
    // Without the logo the corner shows the white page.
    EXPECT_EQ(shown().pixels[0], WHITE);
}

TEST_F(Loading, MoreThan100EffectsReportEachOneBeyondTheTable) {
    write_data_folder();
    // Effects 1 to 102 now run without a gap.
    for (int n = 3; n <= 102; ++n) add_effect(n);
    load_game_data();
    // Effects 101 and 102 are still opened, 102 opens in all, but each reports 9 because the table
    // ends at 100.
    EXPECT_EQ(s.sim.errors, (std::vector<int>{9, 9}));
    for (long n = 1; n <= 100; ++n) EXPECT_NE(sounds.at(n), 0) << n;
    EXPECT_EQ(opened_sounds().size(), 102u);
}

// Neither routine has a caller in the game; they still keep their rules.
TEST_F(Loading, FreeAllImagesFreesEveryHandleThatIsNotZeroAndKeepsTheHandles) {
    ASSERT_TRUE(write_png("a.png", 4, 4, LOGO));
    const int32_t loaded = load_image("a.png", IMAGE_HARDWARE);
    // A handle below -1 means the load succeeded; -1 marks a failed one.
    ASSERT_LT(loaded, -1);
    images(0).handle = loaded;
    images(100).handle = -1;  // a failed load
    free_all_images();
    // The loaded image is gone, the handles stay as they were, and the -1
    // of the failed load is reported as a bad handle.
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258}));
    EXPECT_EQ(images(0).handle, loaded);
    EXPECT_EQ(images(100).handle, -1);
    s.sim.errors.clear();
    // Freeing the same handle again reports 258, which shows free_all_images had already freed it.
    free_image(loaded);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{258}));
}

TEST_F(Loading, LoadTextureLoadsFromItsFolderAndStoresTheSettingsAs16BitValues) {
    ASSERT_TRUE(write_png("dovekarn/wall.png", 12, 7, LOGO));
    int32_t index = 3;
    std::string name = "wall.png   ";
    int32_t a = 1, b = 70000, c = -2, d = 32768;
    // a to d go to settings 2, 3, 4 and 1, each kept to its low 16 bits: 70000 becomes 70000 -
    // 65536 = 4464, and 32768 becomes -32768. The name loses its trailing blanks and gains the
    // folder, in the caller's string.
    load_texture(index, name, a, b, c, d);
    EXPECT_EQ(name, "./dovekarn/wall.png");  // the caller's text is changed
    EXPECT_LT(textures(3).handle, -1);
    EXPECT_EQ(textures(3).width, 12);
    EXPECT_EQ(textures(3).height, 7);
    EXPECT_EQ(textures(3).setting_2, 1);
    EXPECT_EQ(textures(3).setting_3, 70000 - 65536);
    EXPECT_EQ(textures(3).setting_4, -2);
    EXPECT_EQ(textures(3).setting_1, -32768);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST_F(Loading, AMissingDataFolderIsReportedAsPathNotFound) {
    write_data_folder();
    std::remove("data/tarvel1.dat");
    std::remove("data/tarvelx.dat");
    // The folder itself is gone, so the first report is 76 rather than the silence of a missing
    // file alone.
    std::remove("data");
    ASSERT_FALSE(path_exists("data"));
    load_game_data();
    ASSERT_FALSE(s.sim.errors.empty());
    EXPECT_EQ(s.sim.errors[0], 76);
    EXPECT_EQ(images(0).file_name.str(), std::string(259, ' '));
    // comp.dat lies outside the data folder, so progress still loads.
    EXPECT_EQ(progress(2), 6);
}

// As the cases show, a name holding png anywhere, in any case, gets its last three characters
// replaced by imf; other names stay as they are. The last case ends exactly at the 259th
// character.
TEST(ImageTable, NameRule) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"tarvel/a.png", "tarvel/a.imf"},
        {"tarvel/B.PNG", "tarvel/B.imf"},
        {"tarvel/c.Png", "tarvel/c.imf"},
        {"tarvel/pngs/a.jpg", "tarvel/pngs/a.imf"},  // "PNG" anywhere
        {"tarvel/a.jpg", "tarvel/a.jpg"},
        {"png", "imf"},
        {"", ""},
        {std::string(256, 'x') + "png", std::string(256, 'x') + "imf"},
    };
    for (const Case& c : cases) {
        ImageEntry e;
        e.file_name = c.name;
        apply_image_name_rule(e);
        // The field always holds 259 characters, so it is trimmed before comparing.
        EXPECT_EQ(string_trim_right(e.file_name.str()), c.expected) << c.name;
        EXPECT_EQ(e.file_name.str().size(), 259u);
    }
}

TEST(ImageTable, TheFileFillsTheTableAsFarAsItReaches) {
    struct Case {
        const char* what;
        size_t bytes;
        int filled;  // entries taken from the file
    };
    // A record is 267 bytes: two 16-bit sizes, a 32-bit handle and 259 name characters, so 101
    // records take 26,967 bytes. 400 bytes are one whole record plus 133 bytes of the next.
    const Case cases[] = {
        {"one record", 267, 1},
        {"a record and a half", 400, 1},
        {"whole", 26967, 101},
        {"with extra bytes", 30000, 101},
    };
    std::vector<ImageRecord> records;
    for (int n = 0; n <= 100; ++n) {
        records.push_back({n, static_cast<int16_t>(n - 50), static_cast<int16_t>(1000 + n), -n,
                           "img" + std::to_string(n) + ".png"});
    }
    std::string full = image_table_bytes(records);
    // Bytes past the 101st record are ignored.
    full += std::string(5000, 'z');
    for (const Case& c : cases) {
        SimScope s;
        WorkFolder folder;
        write_file("data/tarvel1.dat", full.substr(0, c.bytes));
        // Called alone, the reader keeps handles and .png names as stored; clearing handles and
        // the name rule happen in load_game_data.
        read_image_table(1, "data/tarvel1.dat");
        for (int n = 0; n <= 100; ++n) {
            const ImageEntry& e = images.at(n);
            // The entry at n == filled may be partly read, so the loop skips it and it is checked
            // below.
            if (n < c.filled) {
                EXPECT_EQ(e.cell_width, n - 50) << c.what << n;
                EXPECT_EQ(e.cell_height, 1000 + n) << c.what << n;
                EXPECT_EQ(e.handle, -n) << c.what << n;
                EXPECT_EQ(e.file_name.str(), (FixedText<259>() = "img" + std::to_string(n) + ".png").str());
            } else if (n > c.filled) {
                EXPECT_EQ(e.cell_width, 0) << c.what << n;
                EXPECT_EQ(e.file_name.str(), std::string(259, ' ')) << c.what << n;
            }
        }
        EXPECT_TRUE(s.sim.errors.empty()) << c.what;
    }
    // A record cut short keeps its fields as far as the file reaches: 400
    // bytes give entry 1 its sizes, its handle and 125 name characters.
    SimScope s;
    WorkFolder folder;
    write_file("data/tarvel1.dat", full.substr(0, 400));
    read_image_table(1, "data/tarvel1.dat");
    EXPECT_EQ(images(1).cell_width, -49);
    EXPECT_EQ(images(1).handle, -1);
    EXPECT_EQ(images(1).file_name.str(), (FixedText<259>() = std::string("img1.png")).str());
}

TEST(ImageTable, AMissingFileLeavesTheTableEmpty) {
    SimScope s;
    WorkFolder folder;
    // Another file keeps the data folder present, so only the table is missing, which reports
    // nothing.
    write_file("data/other", "");
    read_image_table(1, "data/tarvel1.dat");
    EXPECT_EQ(images(0).file_name.str(), std::string(259, ' '));
    EXPECT_EQ(images(0).cell_width, 0);
    EXPECT_TRUE(s.sim.errors.empty());
}

}  // namespace
