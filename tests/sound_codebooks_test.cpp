// What the sound decoder lets libvorbis see of a file: the first Vorbis stream
// only, read once from the front, and only when its headers stay within what
// encoders write. Files that real encoders make still decode sample for
// sample as libvorbisfile decodes them; a setup header that would have
// libvorbis build huge tables, a page hidden in another page's body and any
// later link of a chained file are refused or never read, at a cost of
// milliseconds and a few megabytes. Costs are measured in a forked child,
// which also keeps a crash in a decoder from ending the whole test.
#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "media/sound.h"
#include "media/sound_decode.h"
#include "media/vorbis_stream.h"
#include "support/child_run.h"
#include "support/cpu_time.h"
#include "support/ogg_writer.h"
#include "support/work_folder.h"

namespace {

const std::string REGRESSIONS = std::string(TARVEL_SOURCE_DIR) + "/tests/fuzz/regressions/";

// Under AddressSanitizer a buffer that libogg grows a page at a time is
// copied at every step and its old blocks are kept aside: the memory and time
// of cases that gather packets of megabytes are the sanitizer's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED_ALLOCATOR = true;
#else
constexpr bool SANITIZED_ALLOCATOR = false;
#endif

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

void append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

void put(const std::string& name, const Bytes& b) { write_file(name, std::string(b.begin(), b.end())); }

std::vector<float> tone(int rate, int channels, double seconds, double frequency) {
    const size_t frames = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<float>(0.4 * std::sin(2 * M_PI * frequency * (c + 1) * static_cast<double>(i) / rate));
    return s;
}

Bytes encode(int rate, int channels, double seconds, const OggOptions& options = {}) {
    EXPECT_TRUE(write_ogg("encoded.ogg", rate, channels, tone(rate, channels, seconds, 330), options));
    return bytes_of("encoded.ogg");
}

struct Decoded {
    bool opened = false;
    int channels = 0;
    std::vector<int16_t> frames;
};

Decoded decode_all(const Bytes& file) {
    Decoded d;
    auto decoder = OggDecoder::open(file);
    if (!decoder) return d;
    d.opened = true;
    d.channels = decoder->channels();
    while (decoder->decode(OUTPUT_RATE, d.frames) > 0) {
    }
    return d;
}

// The first stream of a 44.1 kHz file as libvorbisfile itself decodes it,
// at 16 bits.
std::vector<int16_t> reference_decode(const std::string& path) {
    std::vector<int16_t> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return out;
    const int channels = ov_info(&vf, 0)->channels;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &link);
        if (got == OV_HOLE) continue;
        if (got <= 0 || link != 0) break;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                out.push_back(
                    static_cast<int16_t>(std::lrint(std::fmin(std::fmax(pcm[c][i] * 32768.0f, -32768.0f), 32767.0f))));
    }
    ov_clear(&vf);
    return out;
}

struct Cost {
    bool finished = false;  // the child returned and ended normally
    int64_t value = 0;
    double cpu_seconds = 0;   // the whole child's work
    double open_seconds = 0;  // of the last open_and_close only
    long peak_kb = 0;         // growth of the peak resident memory
};

// Processor time of the last open_and_close in this process.
double last_open_seconds = 0;

// fn in a child of its own, with the time of the last open it made.
Cost in_child(const std::function<int64_t()>& fn) {
    struct Result {
        int64_t value;
        double open_seconds;
    };
    const auto run = run_in_child([&] {
        const int64_t value = fn();
        return Result{value, last_open_seconds};
    });
    Cost c;
    c.finished = run.finished;
    c.value = run.value.value;
    c.cpu_seconds = run.cpu_seconds;
    c.open_seconds = run.value.open_seconds;
    c.peak_kb = run.peak_kb;
    return c;
}

// sound_open of the file, closed again: the handle, or 0. Only the open and
// the close are timed, not the simulated machine around them.
int64_t open_and_close(const std::string& name) {
    SimScope s;
    const double start = process_cpu_seconds();
    const int32_t h = sound_open(name, "SYNC");
    sound_close(h);
    last_open_seconds = process_cpu_seconds() - start;
    return h;
}

// What refusing a file may cost: opening a plain one-second sound, measured
// the same way in this run, and a tenth of a second to spare. The inputs
// refused here would cost from a third of a second to many seconds if they
// went through.
double refusal_limit() {
    put("baseline.ogg", encode(44100, 1, 1.0));
    const Cost base = in_child([] { return open_and_close("baseline.ogg"); });
    EXPECT_GT(base.value, 0);
    return base.open_seconds + 0.1;
}

// The file, opened in a child of its own, is refused within the limit's
// processor time and 16 MB of memory.
void expect_refused_cheaply(const Bytes& file, double limit) {
    put("refused.ogg", file);
    const Cost cost = in_child([] { return open_and_close("refused.ogg"); });
    ASSERT_TRUE(cost.finished) << "crashed";
    EXPECT_EQ(cost.value, 0);
    EXPECT_LT(cost.open_seconds, limit);
    EXPECT_LT(cost.peak_kb, 16 * 1024);
}

struct Page {
    size_t at = 0, length = 0;
    unsigned flags = 0;
    uint32_t serial = 0;
};

std::vector<Page> pages_of(const Bytes& file) {
    std::vector<Page> pages;
    for (size_t pos = 0; pos + 27 <= file.size();) {
        Page p;
        p.at = pos;
        p.flags = file[pos + 5];
        std::memcpy(&p.serial, &file[pos + 14], 4);
        const size_t segments = file[pos + 26];
        p.length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) p.length += file[pos + 27 + i];
        pages.push_back(p);
        pos += p.length;
    }
    return pages;
}

Bytes page_bytes(const Bytes& file, const Page& p) {
    return Bytes(file.begin() + p.at, file.begin() + p.at + p.length);
}

uint32_t ogg_crc(const Bytes& page) {
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        crc ^= uint32_t{i >= 22 && i < 26 ? 0u : page[i]} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void set_crc(Bytes& page, uint32_t crc) { std::memcpy(&page[22], &crc, 4); }

struct Piece {
    Bytes bytes;
    bool ends = true;
};

// One page holding the given pieces of packets; a piece that is not marked
// as its packet's end goes on into the next page.
Bytes make_page(uint32_t serial, uint32_t sequence, unsigned flags, int64_t granule, const std::vector<Piece>& pieces) {
    Bytes lacing, body;
    for (const Piece& p : pieces) {
        size_t n = p.bytes.size();
        for (; n >= 255; n -= 255) lacing.push_back(255);
        if (p.ends) lacing.push_back(static_cast<unsigned char>(n));
        append(body, p.bytes);
    }
    Bytes page = {'O', 'g', 'g', 'S', 0, static_cast<unsigned char>(flags)};
    for (int i = 0; i < 8; ++i) page.push_back(static_cast<unsigned char>(static_cast<uint64_t>(granule) >> (8 * i)));
    for (uint32_t v : {serial, sequence, 0u})
        for (int i = 0; i < 4; ++i) page.push_back(static_cast<unsigned char>(v >> (8 * i)));
    page.push_back(static_cast<unsigned char>(lacing.size()));
    append(page, lacing);
    append(page, body);
    set_crc(page, ogg_crc(page));
    return page;
}

// The packets of a single-stream file, in order.
std::vector<Bytes> packets_of(const Bytes& file) {
    std::vector<Bytes> packets;
    Bytes current;
    for (const Page& p : pages_of(file)) {
        const size_t segments = file[p.at + 26];
        size_t at = p.at + 27 + segments;
        for (size_t i = 0; i < segments; ++i) {
            const size_t lace = file[p.at + 27 + i];
            current.insert(current.end(), file.begin() + static_cast<long>(at),
                           file.begin() + static_cast<long>(at + lace));
            at += lace;
            if (lace < 255) packets.push_back(std::move(current)), current.clear();
        }
    }
    return packets;
}

// -- Codebooks ---------------------------------------------------------------

// Sounds as libvorbisenc writes them, over its range of qualities, with one
// and two channels and at several rates, open and decode; at 44.1 kHz to
// the same samples as libvorbisfile gives on its own.
TEST(SoundCodebooks, EncoderOutputDecodesAsLibvorbisfileDecodesIt) {
    WorkFolder folder;
    struct Case {
        int rate, channels;
        float quality;
    };
    const Case cases[] = {{44100, 1, -0.1f}, {44100, 2, 0.0f}, {44100, 1, 0.4f},  {44100, 2, 0.7f}, {44100, 2, 1.0f},
                          {8000, 1, 0.2f},   {22050, 2, 1.0f}, {48000, 2, -0.1f}, {96000, 1, 0.5f}, {192000, 2, 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, q " +
                     std::to_string(c.quality));
        OggOptions options;
        options.quality = c.quality;
        const Bytes file = encode(c.rate, c.channels, 1.5, options);
        const Decoded d = decode_all(file);
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.channels, c.channels);
        const size_t expected_frames = static_cast<size_t>(std::llround(1.5 * OUTPUT_RATE));
        if (c.rate == OUTPUT_RATE) {
            EXPECT_EQ(d.frames, reference_decode("encoded.ogg"));
        } else {
            // Resampled: the length follows the rate, give or take a frame.
            EXPECT_NEAR(static_cast<double>(d.frames.size() / static_cast<size_t>(c.channels)),
                        static_cast<double>(expected_frames), 1.0);
        }
        EXPECT_GT(open_and_close("encoded.ogg"), 0);
    }
}

// The game's own sounds, as the content builder encodes them.
TEST(SoundCodebooks, DemoContentDecodesAsLibvorbisfileDecodesIt) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TARVEL_GAME_DIR) + "/tarvel")) {
        if (entry.path().extension() != ".ogg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Decoded d = decode_all(bytes_of(entry.path().string()));
        ASSERT_TRUE(d.opened);
        EXPECT_EQ(d.frames, reference_decode(entry.path().string()));
        ++files;
    }
    EXPECT_GE(files, 40);
}

// Books appended after an encoder's own (unused by its floors and residues,
// but unpacked and built by libvorbis): within the bounds the sound opens
// and decodes to the same samples; beyond them, or when the header is cut
// within them, sound_open gives 0 at once, in little memory.
TEST(SoundCodebooks, BooksBeyondWhatEncodersWriteAreRefusedCheaply) {
    WorkFolder folder;
    const double limit = refusal_limit();
    const Bytes plain = encode(44100, 1, 1.0);
    put("plain.ogg", plain);
    const std::vector<int16_t> plain_frames = reference_decode("plain.ogg");
    ASSERT_FALSE(plain_frames.empty());

    auto books = [](int64_t count, TestCodebook b) { return std::vector<TestCodebook>(static_cast<size_t>(count), b); };
    const uint32_t most = static_cast<uint32_t>(MAX_BOOK_ENTRIES);
    const uint32_t most_dims = static_cast<uint32_t>(MAX_BOOK_DIMENSIONS);
    const uint32_t table_dims = static_cast<uint32_t>(MAX_BOOK_LOOKUP_VALUES / MAX_BOOK_ENTRIES);
    const int64_t books_in_total = MAX_TOTAL_ENTRIES / MAX_BOOK_ENTRIES;
    struct Case {
        const char* what;
        std::vector<TestCodebook> books;
        bool opens;
    };
    const Case cases[] = {
        {"one book of the most entries", books(1, {1, most, 0}), true},
        {"one book of one entry more", books(1, {1, most + 1, 0}), false},
        {"one book of 2^20 entries (the stack)", books(1, {1, 1u << 20, 0}), false},
        {"200 books of 2^19 entries", books(200, {1, 1u << 19, 0}), false},
        {"a book of the most dimensions", books(1, {most_dims, 4, 0}), true},
        {"a book of one dimension more", books(1, {most_dims + 1, 4, 0}), false},
        {"a lattice table of no dimensions", books(1, {0, 4, 1}), false},
        {"a book of no entries", books(1, {1, 0, 0}), false},
        {"the largest lattice table", books(1, {table_dims, most, 1}), true},
        {"a lattice table of one dimension more", books(1, {table_dims + 1, most, 1}), false},
        // The stream's own books count too.
        {"books of the most entries, up to the total", books(books_in_total - 2, {1, most, 0}), true},
        {"books of the most entries, over the total", books(books_in_total + 1, {1, most, 0}), false},
        // 3.6 MB each by the estimate: four stay within 16 MB, five do not.
        {"four full tables of 32768 x 8 values", books(4, {8, 32768, 2}), true},
        {"five full tables of 32768 x 8 values", books(5, {8, 32768, 2}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OggOptions options;
        bool appended = false;
        options.edit_setup = [&](Bytes& setup) { appended = append_codebooks(setup, c.books); };
        put("books.ogg", encode(44100, 1, 1.0, options));
        ASSERT_TRUE(appended);
        const Cost cost = in_child([] { return open_and_close("books.ogg"); });
        ASSERT_TRUE(cost.finished) << "crashed";
        if (c.opens) {
            EXPECT_GT(cost.value, 0);
            const Decoded d = decode_all(bytes_of("books.ogg"));
            EXPECT_EQ(d.frames, plain_frames);
        } else {
            EXPECT_EQ(cost.value, 0);
            EXPECT_LT(cost.open_seconds, limit);
            EXPECT_LT(cost.peak_kb, 16 * 1024);
        }
    }

    // Cut within the books: 256 books of 8,388,607 entries, and the file
    // that one more book of 2^20 entries crashed.
    for (const char* name : {"ogg_codebooks_256_memory.ogg", "ogg_codebook_2e20_stack_overflow.ogg"}) {
        SCOPED_TRACE(name);
        expect_refused_cheaply(bytes_of(REGRESSIONS + name), limit);
    }
}

// The largest books allowed build their decode tables on a thread of 1 MB of
// stack: the game's program thread, which builds them in sound_open, has 8 MB
// of its own, and a book that needed more than an eighth of it would leave
// little for what calls sound_open.
TEST(SoundCodebooks, LargestBookAllowedDecodesOnASmallStack) {
    WorkFolder folder;
    OggOptions options;
    options.edit_setup = [](Bytes& setup) {
        ASSERT_TRUE(append_codebooks(setup, {{1, static_cast<uint32_t>(MAX_BOOK_ENTRIES), 0},
                                             {static_cast<uint32_t>(MAX_BOOK_LOOKUP_VALUES / MAX_BOOK_ENTRIES),
                                              static_cast<uint32_t>(MAX_BOOK_ENTRIES), 1}}));
    };
    const Bytes file = encode(44100, 1, 0.5, options);
    struct Run {
        const Bytes* file;
        int64_t frames = -1;
    } run{&file};
    const auto cost = run_in_child([&] {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 1 << 20);
        pthread_t thread;
        auto body = [](void* p) -> void* {
            Run* r = static_cast<Run*>(p);
            r->frames = static_cast<int64_t>(decode_all(*r->file).frames.size());
            return nullptr;
        };
        if (pthread_create(&thread, &attr, body, &run) != 0) return int64_t{-2};
        pthread_join(thread, nullptr);
        return run.frames;
    });
    ASSERT_TRUE(cost.finished) << "crashed";
    EXPECT_EQ(cost.value, OUTPUT_RATE / 2);
}

// -- Chained and grouped streams ---------------------------------------------

// Of a chain only the first stream is decoded, and nothing of a later one
// reaches libvorbis: not its channel count (stereo then mono once overran a
// buffer), not its codebooks, not headers that fail (libvorbisfile leaks
// when a later link does not open). A stream grouped beside the first one
// is left out.
TEST(SoundChains, OnlyTheFirstStreamIsRead) {
    WorkFolder folder;
    OggOptions first_options;
    first_options.serial = 1;
    const Bytes first = encode(44100, 2, 1.0, first_options);
    put("first.ogg", first);
    const std::vector<int16_t> first_frames = reference_decode("first.ogg");
    ASSERT_EQ(first_frames.size(), 2u * 44100);

    auto link = [](int channels, const std::function<void(Bytes&)>& edit) {
        OggOptions o;
        o.serial = 2;
        o.edit_setup = edit;
        return encode(44100, channels, 0.7, o);
    };
    const Bytes mono = link(1, {});
    const Bytes huge_book = link(1, [](Bytes& s) { ASSERT_TRUE(append_codebooks(s, {{1, 1u << 20, 0}})); });
    const Bytes failing = link(1, [](Bytes& s) { s.resize(40); });
    const Bytes many_books = link(1, [](Bytes& s) {
        ASSERT_TRUE(append_codebooks(s, std::vector<TestCodebook>(200, {1, 1u << 19, 0})));
    });

    // The first stream's pages with another stream's beside them, as in a
    // file of two grouped streams: both first pages, then the rest in turn.
    Bytes grouped;
    {
        const std::vector<Page> a = pages_of(first), b = pages_of(mono);
        append(grouped, page_bytes(first, a[0]));
        append(grouped, page_bytes(mono, b[0]));
        for (size_t i = 1; i < std::max(a.size(), b.size()); ++i) {
            if (i < a.size()) append(grouped, page_bytes(first, a[i]));
            if (i < b.size()) append(grouped, page_bytes(mono, b[i]));
        }
    }
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"stereo, then mono", first},
        {"then a stream with a book of 2^20 entries", first},
        {"then a stream whose setup header fails", first},
        {"then a stream of 200 books of 2^19 entries", first},
        {"grouped with a mono stream", grouped},
    };
    const Bytes* second[] = {&mono, &huge_book, &failing, &many_books, nullptr};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Bytes file = cases[i].file;
        if (second[i]) append(file, *second[i]);
        put("chain.ogg", file);
        const auto cost = run_in_child([&] {
            const Decoded d = decode_all(file);
            if (!d.opened || d.channels != 2 || d.frames != first_frames) return int64_t{-1};
            return open_and_close("chain.ogg");
        });
        ASSERT_TRUE(cost.finished) << "crashed";
        EXPECT_GT(cost.value, 0) << "not the first stream's samples, or it did not open";
        EXPECT_LT(cost.peak_kb, 64 * 1024);
        // Decoding the first stream twice, without the later ones.
        EXPECT_LT(cost.cpu_seconds, 1.0);
    }
    // In this process too, for the sanitizer build's leak check.
    put("chain.ogg", bytes_of(REGRESSIONS + "ogg_chain_leak_min.ogg"));
    EXPECT_EQ(open_and_close("chain.ogg"), 0);
    Bytes with_failing = first;
    append(with_failing, failing);
    const Decoded d = decode_all(with_failing);
    EXPECT_EQ(d.frames, first_frames);
}

// -- Pages -------------------------------------------------------------------

// Files whose pages would make libvorbis read something other than the
// first stream's headers as checked: refused, at once.
TEST(SoundPages, HeadersThatCouldBeReadOtherwiseAreRefused) {
    WorkFolder folder;
    const double limit = refusal_limit();
    OggOptions stereo_options;
    stereo_options.serial = 1;
    const Bytes stereo = encode(44100, 2, 3.0, stereo_options);
    OggOptions mono_options;
    mono_options.serial = 2;
    const Bytes mono = encode(44100, 1, 0.5, mono_options);
    const std::vector<Page> stereo_pages = pages_of(stereo), mono_pages = pages_of(mono);

    // A first link of a stream that is not Vorbis, then a Vorbis one.
    Bytes not_vorbis_first = mono;
    not_vorbis_first[mono_pages[0].at + 28] = 'X';  // "\x01Xorbis"
    {
        Bytes page = page_bytes(not_vorbis_first, mono_pages[0]);
        set_crc(page, ogg_crc(page));
        std::copy(page.begin(), page.end(), not_vorbis_first.begin());
    }
    append(not_vorbis_first, stereo);

    // The first stream without its end page, then a link of the same
    // serial number.
    Bytes no_end = stereo;
    {
        const Page& last = stereo_pages.back();
        no_end[last.at + 5] = 0;
        Bytes page = page_bytes(no_end, last);
        set_crc(page, ogg_crc(page));
        std::copy(page.begin(), page.end(), no_end.begin() + static_cast<long>(last.at));
        OggOptions same;
        same.serial = 1;
        append(no_end, encode(44100, 1, 0.5, same));
    }

    // A gap in the header pages: one page is damaged, so libogg drops the
    // packet that it cut and would take the next one as the setup header.
    // Here that is a setup header of 200 books of 2^19 entries, after a
    // decoy of the stream's own.
    Bytes gap;
    {
        const std::vector<Bytes> packets = packets_of(mono);
        ASSERT_GE(packets.size(), 4u);
        Bytes hostile = packets[2];
        ASSERT_TRUE(append_codebooks(hostile, std::vector<TestCodebook>(200, {1, 1u << 19, 0})));
        const Bytes& decoy = packets[2];
        const Bytes decoy_head(decoy.begin(), decoy.begin() + 255), decoy_tail(decoy.begin() + 255, decoy.end());
        append(gap, make_page(2, 0, 0x02, 0, {{packets[0]}}));
        append(gap, make_page(2, 1, 0, 0, {{packets[1]}, {decoy_head, false}}));
        Bytes damaged = make_page(2, 2, 0x01, 0, {{Bytes(255, 0x55), false}});
        damaged[22] ^= 1;
        append(gap, damaged);
        append(gap, make_page(2, 3, 0x01, 0, {{decoy_tail}, {hostile}}));
        std::vector<Piece> audio;
        for (size_t i = 3; i < packets.size(); ++i) audio.push_back({packets[i]});
        append(gap, make_page(2, 4, 0x04, 22050, audio));
    }

    // A header page marked as going on with a packet when none is open:
    // libogg drops its first packet (a decoy of the stream's own setup
    // header) and takes the next one as the setup header.
    Bytes goes_on;
    {
        const std::vector<Bytes> packets = packets_of(mono);
        Bytes hostile = packets[2];
        ASSERT_TRUE(append_codebooks(hostile, std::vector<TestCodebook>(200, {1, 1u << 19, 0})));
        append(goes_on, make_page(2, 0, 0x02, 0, {{packets[0]}}));
        append(goes_on, make_page(2, 1, 0, 0, {{packets[1]}}));
        append(goes_on, make_page(2, 2, 0x01, 0, {{packets[2]}, {hostile}}));
        std::vector<Piece> audio;
        for (size_t i = 3; i < packets.size(); ++i) audio.push_back({packets[i]});
        append(goes_on, make_page(2, 3, 0x04, 22050, audio));
    }

    // The end page damaged, and a whole link with a setup header of 200
    // books of 2^19 entries inside it; the pages before it play.
    Bytes hidden_link = stereo;
    {
        OggOptions o;
        o.serial = 2;
        o.edit_setup = [](Bytes& s) {
            ASSERT_TRUE(append_codebooks(s, std::vector<TestCodebook>(200, {1, 1u << 19, 0})));
        };
        const Bytes link = encode(44100, 1, 0.2, o);
        const Page& last = stereo_pages.back();
        hidden_link.resize(last.at);
        uint32_t sequence;
        std::memcpy(&sequence, &stereo[last.at + 18], 4);
        Bytes holder = make_page(1, sequence, 0x04, 22050, {{link}});
        holder[22] ^= 1;
        append(hidden_link, holder);
    }

    struct Case {
        const char* what;
        const Bytes* file;
    };
    const Case cases[] = {
        {"no Vorbis stream in the first link", &not_vorbis_first},
        {"no end page, then a link of the same serial", &no_end},
        {"a gap in the header pages", &gap},
        {"a header page that goes on from nothing", &goes_on},
        {"a damaged end page holding a link", &hidden_link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused_cheaply(*c.file, limit);
    }
}

// A short mono link of serial 2 whose setup header has 200 books of 2^19
// entries more: what a page that must never be read holds.
Bytes hostile_link() {
    OggOptions options;
    options.serial = 2;
    options.edit_setup = [](Bytes& s) {
        ASSERT_TRUE(append_codebooks(s, std::vector<TestCodebook>(200, {1, 1u << 19, 0})));
    };
    return encode(44100, 1, 0.2, options);
}

// A page whose check sum fails is left out, as libogg leaves it out, and
// the rest of the stream plays. Passed on, it would let libogg search it
// for pages: here it holds a whole link of 200 books of 2^19 entries.
TEST(SoundPages, DamagedPagesAreLeftOut) {
    WorkFolder folder;
    OggOptions stereo_options;
    stereo_options.serial = 1;
    const Bytes stereo = encode(44100, 2, 3.0, stereo_options);
    const std::vector<Page> pages = pages_of(stereo);
    ASSERT_GE(pages.size(), 5u);
    const Bytes hostile = hostile_link();
    ASSERT_LT(hostile.size(), 255u * 250);

    const size_t victim = pages.size() - 2;
    auto with_page = [&](const Bytes& page) {
        Bytes file;
        for (size_t i = 0; i < pages.size(); ++i) append(file, i == victim ? page : page_bytes(stereo, pages[i]));
        return file;
    };
    Bytes flipped = page_bytes(stereo, pages[victim]);
    flipped[flipped.size() / 2] ^= 0x10;
    const uint32_t sequence = [&] {
        uint32_t v;
        std::memcpy(&v, &stereo[pages[victim].at + 18], 4);
        return v;
    }();
    Bytes holder = make_page(1, sequence, 0, 0, {{hostile}});
    holder[22] ^= 1;

    // The same as a file without the page.
    const Decoded without = decode_all(with_page({}));
    ASSERT_TRUE(without.opened);
    const Bytes cases[] = {with_page(flipped), with_page(holder)};
    for (const Bytes& file : cases) {
        EXPECT_EQ(decode_all(file).frames, without.frames);
        put("damaged.ogg", file);
        const auto cost = run_in_child([&] {
            const Decoded d = decode_all(file);
            // Half the sound at least, less the frames of the page left out.
            if (!d.opened || d.channels != 2 || d.frames.size() < 2u * 66150) return int64_t{-1};
            return open_and_close("damaged.ogg");
        });
        ASSERT_TRUE(cost.finished) << "crashed";
        EXPECT_GT(cost.value, 0);
        EXPECT_LT(cost.cpu_seconds, 1.0);
        EXPECT_LT(cost.peak_kb, 64 * 1024);
    }
}

// A valid page of the stream whose body holds whole pages of another link,
// with a setup header of 200 books of 2^19 entries; and a file found that
// way, whose hidden link libvorbisfile's seeking open used to find and read
// (1.6 GB). The hidden pages are only bytes of an audio packet: the stream
// plays, and nothing of the hidden link is read.
TEST(SoundPages, PagesInsidePagesAreNeverRead) {
    WorkFolder folder;
    const double limit = refusal_limit();
    OggOptions stereo_options;
    stereo_options.serial = 1;
    const Bytes stereo = encode(44100, 2, 3.0, stereo_options);
    const std::vector<Page> pages = pages_of(stereo);
    ASSERT_GE(pages.size(), 5u);
    const Bytes hostile = hostile_link();
    ASSERT_LT(hostile.size(), 255u * 250);
    Bytes holding;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i + 2 != pages.size()) {
            append(holding, page_bytes(stereo, pages[i]));
            continue;
        }
        uint32_t sequence;
        std::memcpy(&sequence, &stereo[pages[i].at + 18], 4);
        append(holding, make_page(1, sequence, 0, -1, {{hostile}}));
    }
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"a page holding a link", holding},
        {"ogg_hidden_link_books.ogg", bytes_of(REGRESSIONS + "ogg_hidden_link_books.ogg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("hiding.ogg", c.file);
        const Decoded d = decode_all(c.file);
        ASSERT_TRUE(d.opened);
        EXPECT_FALSE(d.frames.empty());
        const Cost cost = in_child([] { return open_and_close("hiding.ogg"); });
        ASSERT_TRUE(cost.finished) << "crashed";
        EXPECT_GT(cost.value, 0);
        EXPECT_LT(cost.open_seconds, limit);
        EXPECT_LT(cost.peak_kb, 32 * 1024);
    }
}

// -- Setup headers -----------------------------------------------------------

// Bits least significant first, as Vorbis packs them.
struct BitsOut {
    Bytes data;
    size_t pos = 0;
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i, ++pos) {
            if (pos % 8 == 0) data.push_back(0);
            data.back() = static_cast<unsigned char>(data.back() | ((v >> i) & 1u) << (pos % 8));
        }
    }
    void text(const char* t) {
        for (; *t; ++t) put(static_cast<unsigned char>(*t), 8);
    }
};

int bits_of(int v) {
    int n = 0;
    for (; v > 0; v >>= 1) ++n;
    return n;
}

// A stream of silent blocks whose headers have the given shape: a floor of
// no posts, residues over grouping books of partitions^dimensions entries,
// one mapping with the given coupling steps.
struct Shape {
    int channels = 2;
    int rate = 44100;
    struct Residue {
        int partitions, dimensions;
    };
    std::vector<Residue> residues = {{4, 2}};
    int coupling_steps = 0;
    Bytes comment;  // empty: no vendor text and no comments
};

Bytes setup_header(const Shape& shape) {
    BitsOut b;
    b.put(5, 8);
    b.text("vorbis");
    b.put(0, 8);  // one book of two entries of one bit, no table
    b.put(0x564342, 24), b.put(1, 16), b.put(2, 24), b.put(0, 1), b.put(0, 1), b.put(0, 5), b.put(0, 5), b.put(0, 4);
    b.put(0, 6), b.put(0, 16);  // time
    b.put(0, 6), b.put(1, 16), b.put(0, 5), b.put(0, 2), b.put(8, 4);  // floor 1 without posts
    std::vector<TestCodebook> grouping;
    b.put(shape.residues.size() - 1, 6);
    for (const Shape::Residue& r : shape.residues) {
        int64_t entries = 1;
        for (int d = 0; d < r.dimensions; ++d) entries *= r.partitions;
        const TestCodebook book{static_cast<uint32_t>(r.dimensions), static_cast<uint32_t>(std::max<int64_t>(2, entries)), 0};
        size_t index = 0;
        while (index < grouping.size() && (grouping[index].dimensions != book.dimensions || grouping[index].entries != book.entries))
            ++index;
        if (index == grouping.size()) grouping.push_back(book);
        b.put(0, 16), b.put(0, 24), b.put(0, 24), b.put(15, 24), b.put(r.partitions - 1, 6), b.put(index + 1, 8);
        for (int i = 0; i < r.partitions; ++i) b.put(0, 4);
    }
    b.put(0, 6), b.put(0, 16), b.put(0, 1);  // one mapping, one submap
    if (shape.coupling_steps > 0) {
        b.put(1, 1), b.put(shape.coupling_steps - 1, 8);
        for (int i = 0; i < shape.coupling_steps; ++i) b.put(i % shape.channels, bits_of(shape.channels - 1)), b.put((i + 1) % shape.channels, bits_of(shape.channels - 1));
    } else {
        b.put(0, 1);
    }
    b.put(0, 2), b.put(0, 8), b.put(0, 8), b.put(0, 8);
    b.put(0, 6), b.put(0, 1), b.put(0, 16), b.put(0, 16), b.put(0, 8);  // one mode
    b.put(1, 1);
    EXPECT_TRUE(append_codebooks(b.data, grouping));
    return b.data;
}

// One packet over as many pages as it needs, the last of them ending it.
void append_packet_pages(Bytes& file, uint32_t& sequence, unsigned flags, const Bytes& packet, uint32_t serial = 7) {
    const size_t most = 255 * 254;
    for (size_t at = 0;; at += most) {
        const bool last = packet.size() - at < most;
        const Bytes piece(packet.begin() + static_cast<long>(at),
                          packet.begin() + static_cast<long>(last ? packet.size() : at + most));
        append(file, make_page(serial, sequence++, at == 0 ? flags : 0x01, last ? 0 : -1, {{piece, last}}));
        if (last) return;
    }
}

// About a fifth of a second of silent blocks of 256 samples (the first
// block's first half is not played).
int shaped_packets(const Shape& shape) { return shape.rate / 5 / 128 + 1; }

Bytes shaped_file(const Shape& shape) {
    BitsOut id;
    id.put(1, 8);
    id.text("vorbis");
    id.put(0, 32), id.put(static_cast<uint64_t>(shape.channels), 8), id.put(static_cast<uint64_t>(shape.rate), 32);
    id.put(0, 32), id.put(0, 32), id.put(0, 32), id.put(8, 4), id.put(8, 4), id.put(1, 8);
    BitsOut empty_comment;
    empty_comment.put(3, 8);
    empty_comment.text("vorbis");
    empty_comment.put(0, 64), empty_comment.put(1, 8);
    Bytes file;
    uint32_t sequence = 0;
    append(file, make_page(7, sequence++, 0x02, 0, {{id.data}}));
    append_packet_pages(file, sequence, 0, shape.comment.empty() ? empty_comment.data : shape.comment);
    append_packet_pages(file, sequence, 0, setup_header(shape));
    const int packets = shaped_packets(shape);
    for (int done = 0; done < packets;) {
        const int count = std::min(200, packets - done);
        done += count;
        append(file, make_page(7, sequence++, done == packets ? 0x04 : 0, int64_t{done - 1} * 128,
                               std::vector<Piece>(static_cast<size_t>(count), Piece{Bytes{0}})));
    }
    return file;
}

Bytes comments(uint32_t count, uint32_t room) {
    Bytes c = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(count >> (8 * i)));
    c.resize(c.size() + size_t{room} * 4);
    c.push_back(1);
    return c;
}

// A comment header of the given length, all of it vendor text.
Bytes vendor_comment(size_t length) {
    const uint32_t text = static_cast<uint32_t>(length - 16);
    Bytes c = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(text >> (8 * i)));
    c.resize(c.size() + text, 'x');
    c.insert(c.end(), {0, 0, 0, 0, 1});
    return c;
}

// Headers within every codebook bound that would still have libvorbis
// allocate or work far beyond what encoders ask: the shape at the bound
// opens and plays, one step beyond it is refused at once. A comment header
// is checked, but its comments are not handed on.
TEST(SoundSetupHeaders, WorkBeyondWhatEncodersWriteIsRefusedCheaply) {
    WorkFolder folder;
    const double limit = refusal_limit();
    const int most = static_cast<int>(MAX_RESIDUE_GROUPS);  // 32^2
    const int all = static_cast<int>(MAX_TOTAL_RESIDUE_GROUPS / MAX_RESIDUE_GROUPS);
    ASSERT_EQ(most, 32 * 32);
    auto residues = [](size_t count, Shape::Residue r) { return std::vector<Shape::Residue>(count, r); };
    auto shape = [](int channels, int rate, std::vector<Shape::Residue> r, int steps = 0, Bytes comment = {}) {
        Shape s;
        s.channels = channels;
        s.rate = rate;
        s.residues = std::move(r);
        s.coupling_steps = steps;
        s.comment = std::move(comment);
        return s;
    };
    std::vector<Shape::Residue> over_all = residues(static_cast<size_t>(all), {32, 2});
    over_all.push_back({2, 1});
    struct Case {
        const char* what;
        Shape shape;
        bool opens;
        long most_kb;
    };
    const Case cases[] = {
        {"a residue of the most groups", shape(2, 44100, residues(1, {32, 2})), true, 16 * 1024},
        {"a residue of more groups", shape(2, 44100, residues(1, {33, 2})), false, 16 * 1024},
        {"a residue of 2^15 groups", shape(2, 44100, residues(1, {2, 15})), false, 16 * 1024},
        {"64 residues of 2^15 groups", shape(2, 44100, residues(64, {2, 15})), false, 16 * 1024},
        {"residues of the most groups in all", shape(2, 44100, residues(static_cast<size_t>(all), {32, 2})), true, 16 * 1024},
        {"residues of more groups in all", shape(2, 44100, over_all), false, 16 * 1024},
        {"as many coupling steps as channels", shape(2, 44100, residues(1, {4, 2}), 2), true, 16 * 1024},
        {"one coupling step more", shape(2, 44100, residues(1, {4, 2}), 3), false, 16 * 1024},
        {"256 coupling steps", shape(2, 44100, residues(1, {4, 2}), 256), false, 16 * 1024},
        {"8 channels at 192 kHz", shape(8, 192000, residues(1, {4, 2})), true, 16 * 1024},
        {"9 channels at 192 kHz", shape(9, 192000, residues(1, {4, 2})), false, 16 * 1024},
        {"192 channels at 8 kHz", shape(192, 8000, residues(1, {4, 2})), true, 16 * 1024},
        {"193 channels at 8 kHz", shape(193, 8000, residues(1, {4, 2})), false, 16 * 1024},
        // 2 million empty comments in 8 MB: libvorbis would take 90 MB to
        // list them.
        {"2 million empty comments", shape(2, 44100, residues(1, {4, 2}), 0, comments(1u << 21, 1u << 21)), true, 40 * 1024},
        {"a comment header as long as a packet may be",
         shape(2, 44100, residues(1, {4, 2}), 0, vendor_comment(MAX_PACKET_BYTES)), true, 80 * 1024},
        {"more comments than the header holds", shape(2, 44100, residues(1, {4, 2}), 0, comments(1000, 999)), false, 16 * 1024},
        // A packet longer than any reader should gather.
        {"a comment header longer than a packet may be",
         shape(2, 44100, residues(1, {4, 2}), 0, vendor_comment(MAX_PACKET_BYTES + 1)), false, 40 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = shaped_file(c.shape);
        put("shaped.ogg", file);
        const Cost cost = in_child([] { return open_and_close("shaped.ogg"); });
        ASSERT_TRUE(cost.finished) << "crashed";
        // The cases of megabytes of comments are those allowed more memory.
        const bool measured = !SANITIZED_ALLOCATOR || c.most_kb <= 16 * 1024;
        if (measured) {
            EXPECT_LT(cost.peak_kb, c.most_kb);
        }
        if (c.opens) {
            EXPECT_GT(cost.value, 0);
            const Decoded d = decode_all(file);
            ASSERT_TRUE(d.opened);
            const double seconds = (shaped_packets(c.shape) - 1) * 128.0 / c.shape.rate;
            EXPECT_NEAR(static_cast<double>(d.frames.size()) / d.channels, seconds * OUTPUT_RATE, 2.0);
        } else {
            EXPECT_EQ(cost.value, 0);
            if (measured) {
                EXPECT_LT(cost.open_seconds, limit);
            }
        }
    }

    // 64 residues over one grouping book of 2^15 entries of 15 dimensions:
    // 190 MB and 2 s for each open.
    expect_refused_cheaply(bytes_of(REGRESSIONS + "ogg_residue_decodemap_64.ogg"), limit);
}

// A packet longer than any reader should gather ends the stream where it
// starts: what comes before it plays, and libogg never holds it.
TEST(SoundPages, APacketTooLongToGatherEndsTheStream) {
    WorkFolder folder;
    OggOptions options;
    options.serial = 1;
    const std::vector<Bytes> packets = packets_of(encode(44100, 2, 3.0, options));
    ASSERT_GT(packets.size(), 40u);
    const size_t cut = 3 + (packets.size() - 3) / 2;
    auto build = [&](bool long_packet, bool rest) {
        Bytes file;
        uint32_t sequence = 0;
        append(file, make_page(1, sequence++, 0x02, 0, {{packets[0]}}));
        append_packet_pages(file, sequence, 0, packets[1], 1);
        append_packet_pages(file, sequence, 0, packets[2], 1);
        auto audio = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; i += 20) {
                std::vector<Piece> pieces;
                for (size_t k = i; k < std::min(to, i + 20); ++k) pieces.push_back({packets[k]});
                append(file, make_page(1, sequence++, 0, -1, pieces));
            }
        };
        audio(3, cut);
        if (long_packet) append_packet_pages(file, sequence, 0, Bytes(MAX_PACKET_BYTES + 1, 0x5A), 1);
        if (rest) audio(cut, packets.size());
        // An end page far beyond the samples, so that nothing is cut at the end.
        append(file, make_page(1, sequence++, 0x04, 1000000000, {}));
        return file;
    };
    const Bytes file = build(true, true);
    const Decoded before_it = decode_all(build(false, false));
    ASSERT_TRUE(before_it.opened);
    EXPECT_FALSE(before_it.frames.empty());
    EXPECT_GT(decode_all(build(false, true)).frames.size(), before_it.frames.size());
    EXPECT_EQ(decode_all(file).frames, before_it.frames);
    put("long_packet.ogg", file);
    const Cost cost = in_child([] { return open_and_close("long_packet.ogg"); });
    ASSERT_TRUE(cost.finished) << "crashed";
    EXPECT_GT(cost.value, 0);
    // The file itself, read whole, and a few megabytes.
    if (!SANITIZED_ALLOCATOR) {
        EXPECT_LT(cost.peak_kb, static_cast<long>(file.size() / 1024) + 8 * 1024);
    }
}

// -- Decoders ----------------------------------------------------------------

// Bytes the allocator hands out now.
int64_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// Once a sound is decoded to its end, nothing of its decoder stays: here four
// sounds longer than the part sound_open decodes, whose books libvorbis
// holds in about 6 MB while it decodes.
TEST(SoundDecoding, AFullyDecodedSoundKeepsNoDecoder) {
    {
        const int64_t before = heap_in_use();
        auto block = std::make_unique<char[]>(size_t{8} << 20);
        if (heap_in_use() - before < (int64_t{8} << 20)) GTEST_SKIP() << "the allocator's use is not seen here";
    }
    WorkFolder folder;
    OggOptions options;
    options.edit_setup = [](Bytes& s) {
        ASSERT_TRUE(append_codebooks(s, std::vector<TestCodebook>(4, {8, 32768, 2})));
    };
    put("long.ogg", encode(44100, 1, 3.0, options));
    SimScope sim;
    std::vector<int32_t> handles;
    const int64_t before = heap_in_use();
    for (int i = 0; i < 4; ++i) {
        const int32_t h = sound_open("long.ogg", "SYNC");
        ASSERT_GT(h, 0);
        sim_sound_wait_decoded(h);
        handles.push_back(h);
    }
    const int64_t held = heap_in_use() - before;
    for (int32_t h : handles) sound_close(h);
    EXPECT_LT(held, int64_t{1} << 20);
}

}  // namespace
