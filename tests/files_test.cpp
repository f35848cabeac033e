#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/files.h"
#include "media/sim_backend.h"
#include "support/cpu_time.h"

namespace fs = std::filesystem;

namespace {

// Every test runs in a fresh folder of its own, made the current folder as
// the program makes its own folder current.
class Files : public ::testing::Test {
protected:
    SimScope s;
    fs::path previous;
    fs::path folder;

    void SetUp() override {
        previous = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "tarvel_files_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::current_path(folder);
    }
    void TearDown() override {
        for (int n = 1; n <= 4; ++n) file_close(n);
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    static void write(const std::string& name, const std::string& bytes) {
        fs::path p(name);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

std::string shown(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\r') r += "<CR>";
        else if (c == '\n') r += "<LF>";
        else if (c == '\t') r += "<TAB>";
        else if (c == 26) r += "<26>";
        else r += c;
    }
    return r;
}

}  // namespace

TEST_F(Files, TextItems) {
    struct Case { std::string content; std::vector<std::string> items; };
    const Case cases[] = {
        {"a,b\r\nc\r\n", {"a", "b", "c"}},  // the last line end ends no extra item
        {"frame one\r\n", {"frame one"}},     // blanks inside an item stay
        {"  x , y  \r\n", {"x", "y"}},
        {"\t\tx\t y \t,z", {"x\t y", "z"}},   // leading blanks and tabs go, trailing too
        {"   \r\nq", {"", "q"}},              // a line of blanks is one empty item
        {"a,,b", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},         // lone CR and lone LF
        {"a\n\rb", {"a", "b"}},               // LF CR is one line end
        {"a\r\n\rb", {"a", "", "b"}},
        {",", {""}},
        {"\"a,b\"rest,next", {"a,b", "next"}}, // after the closing quote, up to the separator is dropped
        {"\"two\r\nlines\"\r\nc", {"two\r\nlines", "c"}},
        {"  \"  padded  \"  ,x", {"  padded  ", "x"}},
        {"\"unclosed, to the end", {"unclosed, to the end"}},
        {"\"\"\r\nx", {"", "x"}},
        {"a\"b\",c", {"a\"b\"", "c"}},        // a quote inside an item is an ordinary byte
        {"a\x1a,b\r\nc", {"a"}},              // byte 26 ends the file
        {"\x1a" "a", {}},
        {"\"a\x1a" "b\",c", {"a"}},
        {"", {}},
        {"last", {"last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.content));
        write("items.txt", c.content);
        file_open(1, "items.txt", FILE_INPUT);
        for (const std::string& expected : c.items) EXPECT_EQ(shown(file_input_text(1)), shown(expected));
        EXPECT_TRUE(s.sim.errors.empty());
        // Past the last item: an empty item and error 62, every time.
        EXPECT_EQ(file_input_text(1), "");
        EXPECT_EQ(file_input_text(1), "");
        EXPECT_EQ(s.sim.errors, (std::vector<int>{62, 62}));
        s.sim.errors.clear();
        file_close(1);
    }
}

TEST_F(Files, TextItemsAcrossTheReadBuffer) {
    // A CR LF split over the first 64 KiB buffer boundary after an item cut
    // to its limit; an item within the limit across the second boundary; a
    // quoted item cut to its limit, its tail dropped.
    const std::string first(65535, 'y');
    const std::string filler(60000, 'f');
    std::string across(32767, 'w');
    across.front() = 'A';
    across.back() = 'Z';
    std::string quoted(70000, 'q');
    quoted[40000] = ',';
    const std::string content = first + "\r\nz," + filler + "," + across + "\n\"" + quoted + "\"tail\r\nend";
    ASSERT_LT(first.size() + 4 + filler.size() + 1, size_t{131072});
    ASSERT_GT(first.size() + 4 + filler.size() + 1 + across.size(), size_t{131072});
    write("big.txt", content);
    file_open(2, "big.txt", FILE_INPUT);
    const std::string expected[] = {first.substr(0, MAX_TEXT_ITEM_CHARS), "z", filler.substr(0, MAX_TEXT_ITEM_CHARS), across,
                                    quoted.substr(0, MAX_TEXT_ITEM_CHARS), "end"};
    for (const std::string& want : expected) {
        const std::string item = file_input_text(2);
        EXPECT_EQ(item.size(), want.size());
        EXPECT_TRUE(item == want) << "the item of " << want.size() << " characters";
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// An item keeps its first 32,767 characters, as if the whole item had been
// read, trimmed and cut; the rest of it is dropped up to its separator, and
// the next item is read as usual.
TEST_F(Files, TextItemsKeepTheirFirst32767Characters) {
    const size_t limit = MAX_TEXT_ITEM_CHARS;
    ASSERT_EQ(limit, 32767u);
    const std::string x(limit, 'x');
    struct Case {
        std::string what, item, expected;
    };
    const Case cases[] = {
        {"at the limit", x, x},
        {"one over", x + "y", x},
        {"far over", x + std::string(500000, 'y'), x},
        {"blanks past the limit", x + std::string(100, ' ') + "\t", x},
        {"short, then blanks past the limit", std::string(100, 'x') + std::string(40000, ' '), std::string(100, 'x')},
        {"blanks at the cut, text after them", std::string(limit - 7, 'x') + std::string(10, ' ') + "y",
         std::string(limit - 7, 'x') + std::string(7, ' ')},
        {"quoted, over", "\"" + std::string(20000, 'a') + ",\r\n" + std::string(20000, 'b') + "\"rest",
         std::string(20000, 'a') + ",\r\n" + std::string(limit - 20003, 'b')},
        {"zero bytes", std::string(100000, '\0'), std::string(limit, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* separator : {",", "\r\n", "\n"}) {
            write("long.txt", "before," + c.item + separator + "after\r\n");
            file_open(1, "long.txt", FILE_INPUT);
            EXPECT_EQ(file_input_text(1), "before");
            const std::string item = file_input_text(1);
            EXPECT_EQ(item.size(), c.expected.size());
            EXPECT_TRUE(item == c.expected);
            EXPECT_EQ(file_input_text(1), "after");
            EXPECT_TRUE(s.sim.errors.empty());
            file_close(1);
        }
    }
    // Byte 26 in the dropped part still ends the file there.
    write("long.txt", x + "yyy\x1a" + "lost\r\n");
    file_open(1, "long.txt", FILE_INPUT);
    EXPECT_EQ(file_input_text(1), x);
    EXPECT_EQ(file_input_text(1), "");
    EXPECT_EQ(s.sim.errors, std::vector<int>{62});
}

// A text file of exactly the size limit is read to its end; one byte more
// and it is taken for a file that is not there: the same reports as a
// missing file. Sparse files: the zeros in between cost no disk space.
TEST_F(Files, TextFilesUpToTheSizeLimitAreReadLargerOnesAreMissing) {
    auto sparse = [](const std::string& name, size_t size) {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("first\n", f);
        ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(size - 5)), 0);
        std::fseek(f, 0, SEEK_END);
        std::fputs("\nlast", f);
        std::fclose(f);
        ASSERT_EQ(fs::file_size(name), size);
    };
    sparse("at_limit.dat", MAX_TEXT_FILE_BYTES);
    file_open(1, "at_limit.dat", FILE_INPUT);
    EXPECT_EQ(file_input_text(1), "first");
    EXPECT_EQ(file_input_text(1), std::string(MAX_TEXT_ITEM_CHARS, '\0'));
    EXPECT_EQ(file_input_text(1), "last");
    EXPECT_TRUE(s.sim.errors.empty());
    EXPECT_EQ(file_input_text(1), "");
    EXPECT_EQ(s.sim.errors, std::vector<int>{62});
    s.sim.errors.clear();
    file_close(1);

    sparse("over_limit.dat", MAX_TEXT_FILE_BYTES + 1);
    for (const char* name : {"over_limit.dat", "missing.dat"}) {
        SCOPED_TRACE(name);
        file_open(1, name, FILE_INPUT);
        EXPECT_EQ(file_input_text(1), "");
        EXPECT_EQ(file_input_number(1), 0);
        EXPECT_EQ(s.sim.errors, (std::vector<int>{53, 52, 52}));
        s.sim.errors.clear();
    }
    // Raw blocks read only what they ask for, so size is no matter there.
    char block[6] = {};
    file_open(1, "over_limit.dat", FILE_BINARY);
    file_get_block(1, block, sizeof block);
    EXPECT_EQ(std::string(block, 6), "first\n");
    EXPECT_TRUE(s.sim.errors.empty());
}

// The size is checked when the file is opened; a file that grows after that
// (another program appending to it, or a system file that says it holds
// nothing) is still read no further than the limit. Timed against reading a
// file of exactly the limit in the same run: the file grown to 3 GB costs
// about the same, where reading it to its end took 48 times as long.
TEST_F(Files, AFileThatGrowsWhileReadIsReadNoFurtherThanTheLimit) {
    auto read_all = [&](const std::string& name, size_t grow_to) {
        // Opened at a few bytes, then grown.
        write(name, "a,b\r\n");
        file_open(1, name, FILE_INPUT);
        EXPECT_EQ(::truncate(name.c_str(), static_cast<off_t>(grow_to)), 0);
        const double start = thread_cpu_seconds();
        std::vector<std::string> items;
        while (s.sim.errors.empty()) items.push_back(file_input_text(1));
        const double seconds = thread_cpu_seconds() - start;
        file_close(1);
        EXPECT_EQ(items, (std::vector<std::string>{"a", "b", std::string(MAX_TEXT_ITEM_CHARS, '\0'), ""}));
        EXPECT_EQ(s.sim.errors, std::vector<int>{62});
        s.sim.errors.clear();
        fs::remove(name);
        return seconds;
    };
    const double at_limit = read_all("limit.dat", MAX_TEXT_FILE_BYTES);
    const double grown = read_all("grown.dat", size_t{3} << 30);
    std::printf("read to the limit: %.3f s, a file grown to 3 GB: %.3f s of processor time\n", at_limit, grown);
    EXPECT_LT(grown, 3 * at_limit + 0.1);
}

TEST_F(Files, NumberItems) {
    struct Case { std::string content; std::vector<double> values; };
    const Case cases[] = {
        {" 6 \r\n 0 \r\n", {6, 0}},          // as the game writes them
        {"6\r\n7", {6, 7}},
        {"6\n7\n", {6, 7}},                  // LF only
        {"6\n\r7", {6, 7}},                  // LF CR
        {"6\r7", {6, 7}},
        {"6,7", {6, 7}},
        {"\t5\r\n7", {0, 7}},                // a tab ends the number at once: the line reads 0
        {"  \t5,7", {0, 7}},
        {"5\t9\r\n7", {5, 7}},               // a tab after the number is skipped with the rest
        {"&H1F,&hff\r\n&O17", {31, 255, 15}},
        {"&B101,4", {0, 4}},                 // only H and O name a base here
        {"12.5 \r\n-2.5\r\n+3\r\n.5", {12.5, -2.5, 3, 0.5}},
        {"1.5E2,2.5e-1,1D3,4d1,2E+1", {150, 0.25, 1000, 40, 20}},
        {"1E,2", {1, 2}},
        {"6 7", {6, 7}},                     // after blanks, another character begins the next item
        {"6 x,8", {6, 0, 8}},
        {"6x7,8", {6, 8}},                   // directly after the number: skipped to the separator
        {"1.2.3\r\n4", {1.2, 4}},
        {"- 5", {0, 5}},
        {",5", {0, 5}},                      // an empty item reads 0
        {"\r\n\r\n5", {0, 0, 5}},
        {"abc\r\n4", {0, 4}},
        {"5\x1a" "7", {5}},                  // byte 26 ends the file
        {"3.4028234E38", {3.4028234e38}},   // below the largest single
        {"340282346638528859811704183484516925440", {3.4028234663852886e38}},  // the largest single itself
        {"-340282346638528859811704183484516925440", {-3.4028234663852886e38}},
        {"1E-50", {1e-50}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.content));
        write("numbers.txt", c.content);
        file_open(1, "numbers.txt", FILE_INPUT);
        for (double expected : c.values) EXPECT_EQ(file_input_number(1), expected);
        EXPECT_TRUE(s.sim.errors.empty());
        EXPECT_EQ(file_input_number(1), 0);
        EXPECT_EQ(s.sim.errors, (std::vector<int>{62}));
        s.sim.errors.clear();
        file_close(1);
    }
}

TEST_F(Files, NumbersBeyondTheSingleRangeOverflow) {
    // 3.4028235E38 lies above the largest single although it would round
    // down to it.
    write("big.txt", "1E39\r\n-4E38,&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF,3.4028235E38,-3.4028235E38,7");
    file_open(1, "big.txt", FILE_INPUT);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(file_input_number(1), 0);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{6, 6, 6, 6, 6}));
    EXPECT_EQ(file_input_number(1), 7);  // the failed items are still used up
}

TEST_F(Files, ErrorsAndWhatFollowsThem) {
    write("data/a.txt", "x,1");
    struct Case { int expected_error; void (*op)(); };
    const Case cases[] = {
        {53, [] { file_open(1, "missing.txt", FILE_INPUT); }},
        {53, [] { file_open(1, "data/missing.txt", FILE_INPUT); }},
        {76, [] { file_open(1, "nofolder/a.txt", FILE_INPUT); }},
        {76, [] { file_open(1, "data/nofolder/a.txt", FILE_INPUT); }},
        {76, [] { file_open(1, "nofolder/out.txt", FILE_OUTPUT); }},
        {76, [] { file_open(1, "nofolder/a.dat", FILE_BINARY); }},
        {76, [] { file_open(1, "data/a.txt/b.txt", FILE_INPUT); }},  // a file is no folder
        {75, [] { file_open(1, "data", FILE_INPUT); }},             // a folder is no file
        {75, [] { file_open(1, "DATA", FILE_OUTPUT); }},
        {52, [] { file_open(0, "data/a.txt", FILE_INPUT); }},
        {52, [] { file_open(256, "data/a.txt", FILE_INPUT); }},
        {52, [] { file_close(-1); }},
    };
    for (const Case& c : cases) {
        c.op();
        EXPECT_EQ(s.sim.errors, (std::vector<int>{c.expected_error})) << c.expected_error;
        s.sim.errors.clear();
        // Nothing was opened: every use of file 1 is a bad file number.
        EXPECT_EQ(file_input_text(1), "");
        EXPECT_EQ(s.sim.errors, (std::vector<int>{52}));
        s.sim.errors.clear();
    }

    // Reads, writes and blocks on a number that is not open.
    char block[4] = {1, 2, 3, 4};
    EXPECT_EQ(file_input_number(3), 0);
    file_print_text(3, "lost");
    file_get_block(3, block, sizeof block);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{52, 52, 52}));
    EXPECT_EQ(block[0], 1);
    s.sim.errors.clear();

    // A file used in a mode it was not opened in.
    file_open(2, "data/a.txt", FILE_INPUT);
    file_print_text(2, "x");
    file_get_block(2, block, sizeof block);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{54, 54}));
    EXPECT_EQ(file_input_text(2), "x");  // the failed operations took nothing
    EXPECT_EQ(file_input_number(2), 1);
    s.sim.errors.clear();

    // A closed file is no longer open; closing it again is harmless.
    file_close(2);
    file_close(2);
    EXPECT_EQ(file_input_number(2), 0);
    EXPECT_EQ(s.sim.errors, (std::vector<int>{52}));
    EXPECT_EQ(read("data/a.txt"), "x,1");
}

TEST_F(Files, DecliningAnErrorEndsTheProgram) {
    s.sim.answer_continue = false;
    EXPECT_THROW(file_open(1, "missing.txt", FILE_INPUT), SimProgramEnded);
}

TEST_F(Files, OutputCreatesOrTruncatesAndEndsLinesWithCrLf) {
    file_open(1, "comp.dat", FILE_OUTPUT);
    file_print_text(1, " 6 ");
    file_print_text(1, "");
    file_close(1);
    EXPECT_EQ(read("comp.dat"), " 6 \r\n\r\n");

    file_open(1, "COMP.DAT", FILE_OUTPUT);  // the same file, whatever the case
    file_print_text(1, " 0 ");
    file_close(1);
    EXPECT_EQ(read("comp.dat"), " 0 \r\n");
    EXPECT_FALSE(fs::exists("COMP.DAT"));

    // Reopening a number that is still open replaces the earlier file.
    file_open(1, "one.txt", FILE_OUTPUT);
    file_open(1, "two.txt", FILE_OUTPUT);
    file_print_text(1, "b");
    file_close(1);
    EXPECT_EQ(read("one.txt"), "");
    EXPECT_EQ(read("two.txt"), "b\r\n");
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST_F(Files, WrittenLinesReadBackAsNumbers) {
    file_open(1, "comp.dat", FILE_OUTPUT);
    for (const char* text : {" 0", " 6", " 12.5", " 1E+07", "-.5"}) file_print_text(1, std::string(text) + " ");
    file_close(1);
    file_open(1, "comp.dat", FILE_INPUT);
    for (double expected : {0.0, 6.0, 12.5, 1e7, -0.5}) EXPECT_EQ(file_input_number(1), expected);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST_F(Files, BlocksFillOnlyWhatTheFileHolds) {
    write("data/table.dat", std::string("\x01\x02\x03\x04\x05", 5));
    unsigned char block[8];
    std::fill(std::begin(block), std::end(block), 0xAA);
    file_open(1, "data/table.dat", FILE_BINARY);
    file_get_block(1, block, sizeof block);
    const unsigned char expected[8] = {1, 2, 3, 4, 5, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(std::vector<unsigned char>(block, block + 8), std::vector<unsigned char>(expected, expected + 8));

    // Only the bytes asked for are read, always from the start.
    unsigned char two[2] = {0, 0};
    file_get_block(1, two, sizeof two);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);
    file_close(1);

    // A missing file in an existing folder reads nothing and reports nothing.
    std::fill(std::begin(block), std::end(block), 0xAA);
    file_open(1, "data/none.dat", FILE_BINARY);
    file_get_block(1, block, sizeof block);
    EXPECT_EQ(block[0], 0xAA);
    EXPECT_TRUE(s.sim.errors.empty());
    EXPECT_FALSE(fs::exists("data/none.dat"));
}

TEST_F(Files, PathsMatchWithoutRegardToLetterCase) {
    write("tarvel/f.ttf", "font");
    write("Data/TarVel1.dat", "7");
    fs::create_directories("tarvel/pngs");

    struct Case { const char* given; const char* resolved; };
    const Case cases[] = {
        {"tarvel/f.TTF", "tarvel/f.ttf"},
        {"TARVEL/F.TTF", "tarvel/f.ttf"},
        {"./Tarvel/f.ttf", "./tarvel/f.ttf"},
        {"data/tarvel1.DAT", "Data/TarVel1.dat"},
        {"tarvel/f.ttf", "tarvel/f.ttf"},
        {"TARVEL/PNGS", "tarvel/pngs"},
        {"TARVEL/missing.ogg", "tarvel/missing.ogg"},   // the rest stays as given
        {"NOWHERE/F.TTF", "NOWHERE/F.TTF"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.given), c.resolved) << c.given;
    EXPECT_EQ(resolve_path((folder / "TARVEL/F.ttf").string()), (folder / "tarvel/f.ttf").string());

    EXPECT_TRUE(file_exists("tarvel/f.TTF"));
    EXPECT_TRUE(file_exists("DATA/TARVEL1.DAT"));
    EXPECT_FALSE(file_exists("tarvel/g.ttf"));
    EXPECT_FALSE(file_exists("tarvel/pngs"));  // a folder is not a file
    EXPECT_FALSE(file_exists(""));

    file_open(1, "DATA/tarvel1.DAT", FILE_INPUT);
    EXPECT_EQ(file_input_number(1), 7);
    file_open(2, "tarvel/F.TTF", FILE_BINARY);
    char block[4] = {};
    file_get_block(2, block, 4);
    EXPECT_EQ(std::string(block, 4), "font");
    file_open(3, "TARVEL/new.txt", FILE_OUTPUT);  // a new file goes into the existing folder
    file_close(3);
    EXPECT_TRUE(fs::exists("tarvel/new.txt"));
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST_F(Files, ScriptSizedFileReadsFast) {
    // As many items as the frame-script file holds (13 x 101 x 101), 60 to
    // 120 characters each, alternating separators.
    constexpr int ITEMS = 13 * 101 * 101;
    std::string content;
    content.reserve(ITEMS * 95);
    std::vector<std::string> expected;
    expected.reserve(ITEMS);
    for (int i = 0; i < ITEMS; ++i) {
        std::string item = "fdt" + std::to_string(i % 7) + "a" + std::to_string(i % 101) + "fn fg";
        while (item.size() < static_cast<size_t>(60 + i % 61)) item += "g1x2y3";
        item.resize(60 + i % 61);
        expected.push_back(item);
        content += item;
        content += (i % 3 == 0) ? "," : "\r\n";
    }
    write("data/tarvelx.dat", content);

    file_open(2, "data/tarvelx.dat", FILE_INPUT);
    // This thread's processor time, whatever else the machine runs meanwhile.
    auto cpu_ms = [] { return thread_cpu_seconds() * 1e3; };
    const double start = cpu_ms();
    int mismatches = 0;
    for (int i = 0; i < ITEMS; ++i)
        if (file_input_text(2) != expected[i]) ++mismatches;
    const double ms = cpu_ms() - start;
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(s.sim.errors.empty());
    RecordProperty("read_ms", std::to_string(ms));
    std::printf("read %d items in %.1f ms\n", ITEMS, ms);
#if !defined(__SANITIZE_ADDRESS__) && defined(NDEBUG)
    EXPECT_LT(ms, 100.0);
#endif
}
