// Robustness of everything that reads outside data. The data files are ours,
// but a player may edit "comp.dat" or replace any data file: whatever they
// hold, the game may report errors (and go on, as the user chooses) but must
// never crash, hang or touch memory it does not own. These tests feed the
// readers and the frame-script interpreter thousands of random and mutated
// inputs from fixed seeds; the sanitizer build runs them too.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <ctime>
#include <pthread.h>
#include <cstdio>
#include <sys/resource.h>
#include <array>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "actors/camera.h"
#include "actors/actor_table.h"
#include "actors/frame_drawing.h"
#include "actors/frame_script.h"
#include "actors/pick_list.h"
#include "actors/quads.h"
#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "core/image_table_file.h"
#include "core/loading.h"
#include "core/progress_file.h"
#include "media/display.h"
#include "media/files.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "media/sound.h"
#include "media/text.h"
#include "stages/scene_setup.h"
#include "fuzz/harness.h"
#include "support/cpu_time.h"
#include "support/content_files.h"
#include "support/game_screen.h"
#include "support/image_helpers.h"
#include "support/ogg_writer.h"
#include "support/sound_probe.h"
#include "support/work_folder.h"

namespace {

// A small deterministic generator (splitmix64): the same cases on every
// machine and every run.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }
};

// The errors the game may report on bad data and then go on (the shared
// harness has the list).
void expect_only_reported_data_errors(const SimBackend& sim) { EXPECT_EQ(unexpected_errors(sim.errors), ""); }

// ---------------------------------------------------------------------------
// Frame scripts: the shipped ones and mutations of them.

std::vector<std::string> script_corpus() {
    std::vector<std::string> corpus;
    for (const std::string& item : read_text_items(read_whole_file(TARVEL_GAME_DIR "/data/tarvelx.dat")))
        if (!item.empty()) corpus.push_back(item);
    // A few of every kind of block, so that the tests mean the same without
    // the built content.
    for (const char* s : {"fdt2a3s1fnfgg1i2x-3y4r10s0.5a128fnfcc4xa3ya0c80xa-20xb20yb0z17z21z30z43fn",
                          "fcc1xa5ya-2fnfdt1000fn", "fcc81xa-10xb10ya-40yb0z12z50z61fn", "fgg20i1fgg22i7fn",
                          "fdt0.5a0.5s0.4fnfcc2xa1ya2xb3yb4c3xa5ya6xb7yb8fn"})
        corpus.push_back(s);
    return corpus;
}

const std::vector<std::string> NUMBERS = {
    "0", "1", "-1", "32767", "-32768", "32768", "65536", "99999999999", "1e38", "-1e39", "1e308", "1e309",
    "4e-320", "&H", "&HFFFF", "&H7FFFFFFFFFFFFFFFFFFF", "&O777777", "&B1011", "&Hz", "1.5.5", "--3", "+",
    ".", "1e", "1e+", "2.5", "3.5", "0.4", " 1 2 ", "\t7", "1d3", "&h1f", "9999999999999999999999999999999999999999999"};
const std::vector<std::string> TOKENS = {"fd", "fg", "fc", "fn", "c",  "g",  "xa", "ya", "xb", "yb", "z1",
                                         "z2", "z3", "z4", "z5", "z6", "t",  "a",  "s",  "i",  "x",  "y",
                                         "r",  "4",  "80", "81", "1",  "2",  "3",  ",",  " ",  "f",  "n"};

std::string random_bytes(Rng& rng, int length) {
    std::string s(static_cast<size_t>(length), '\0');
    for (char& c : s) c = static_cast<char>(rng.below(256));
    return s;
}

std::string token_soup(Rng& rng, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += rng.chance(30) ? rng.pick(NUMBERS) : rng.pick(TOKENS);
    return s;
}

size_t position_in(Rng& rng, const std::string& s) { return static_cast<size_t>(rng.below(static_cast<int>(s.size()) + 1)); }

// One mutation of a script; the table keeps each kind of damage one line.
using Mutation = std::function<std::string(Rng&, const std::string&, const std::vector<std::string>&)>;
const std::vector<Mutation> MUTATIONS = {
    // Truncated anywhere.
    [](Rng& r, const std::string& s, auto&) { return s.substr(0, position_in(r, s)); },
    // A duplicated or stray tag.
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        return t.insert(position_in(r, t), std::string(r.pick(std::vector<std::string>{"fd", "fg", "fc", "fn"})) +
                                               token_soup(r, r.below(6)));
    },
    // A huge, tiny or malformed number after a key.
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        return t.insert(position_in(r, t), r.pick(TOKENS) + r.pick(NUMBERS));
    },
    // "&H" numbers in place of digits.
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        std::string out;
        for (char c : t) {
            if (c >= '0' && c <= '9' && r.chance(30)) {
                out += "&H";
                for (int n = r.below(20); n >= 0; --n) out += "0123456789ABCDEFabcdef"[r.below(22)];
            } else {
                out += c;
            }
        }
        return out;
    },
    // Missing "fn".
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        for (size_t at = t.find("fn"); at != std::string::npos; at = t.find("fn", at))
            if (r.chance(70)) {
                t.erase(at, 2);
            } else {
                at += 2;
            }
        return t;
    },
    // Random bytes overwritten.
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        for (int n = r.below(8); n >= 0 && !t.empty(); --n) t[static_cast<size_t>(r.below(static_cast<int>(t.size())))] = static_cast<char>(r.below(256));
        return t;
    },
    // Random bytes inserted.
    [](Rng& r, const std::string& s, auto&) {
        std::string t = s;
        return t.insert(position_in(r, t), random_bytes(r, 1 + r.below(10)));
    },
    // Two scripts spliced.
    [](Rng& r, const std::string& s, const std::vector<std::string>& corpus) {
        const std::string& o = r.pick(corpus);
        return s.substr(0, position_in(r, s)) + o.substr(position_in(r, o));
    },
    // Grown to the longest script the format allows, or a little beyond.
    [](Rng& r, const std::string& s, auto&) {
        const size_t target = r.chance(70) ? 32767 : 32767 + static_cast<size_t>(r.below(3000));
        std::string t = s.empty() ? std::string("c4") : s;
        while (t.size() < target) t += t;
        t.resize(target);
        return t;
    },
    // Nothing of the original: bytes or token soup.
    [](Rng& r, const std::string&, auto&) { return r.chance(50) ? random_bytes(r, r.below(200)) : token_soup(r, r.below(60)); },
};

std::string mutated_script(Rng& rng, const std::vector<std::string>& corpus) {
    std::string s = rng.pick(corpus);
    for (int n = 1 + rng.below(3); n > 0; --n) s = rng.pick(MUTATIONS)(rng, s, corpus);
    return s;
}

// Sprite sheets for image numbers 1 to 30 with cell sizes a replaced image
// table may give: ordinary, zero, negative and very large.
void register_random_sheets(Rng& rng) {
    for (int n = 1; n <= 30; ++n) {
        register_sheet(n, 8 + rng.below(40), 8 + rng.below(40), 1 + rng.below(4),
                       [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 7 + y); });
        if (rng.chance(25)) {
            const int16_t odd[] = {0, -1, -300, 1, 32767, -32768};
            images(n).cell_width = odd[rng.below(6)];
            images(n).cell_height = odd[rng.below(6)];
        }
    }
}

Actor random_actor(Rng& rng) {
    Actor a;
    a.kind = static_cast<int16_t>(rng.below(14));
    a.facing = static_cast<int16_t>(rng.below(4));
    a.state = static_cast<int16_t>(rng.below(12));
    a.action = static_cast<int16_t>(rng.below(8));
    a.frame = static_cast<int16_t>(rng.below(5));
    a.pos_x = rng.below(2000) - 500;
    a.pos_y = rng.below(1500) - 200;
    a.action_start = game_clock - rng.below(3) * 0.05;
    a.attached_quad = static_cast<int16_t>(rng.chance(80) ? 0 : rng.below(120) - 10);
    a.layer = static_cast<int16_t>(rng.below(8) - 1);
    return a;
}

}  // namespace

// A frame whose spawn command brings in an actor whose own first frame
// spawns again without end: kind 1 always takes slot 1, and a removed actor
// frees its slot, so the table never fills. Such data must end, not recurse
// until the stack is gone, and leave the table as the last spawn left it.
TEST(RobustFrameScripts, EndlessSpawnChainsStop) {
    struct Case {
        const char* name;
        int kind;
        std::vector<std::pair<std::array<int, 3>, std::string>> scripts;
        int16_t kind_left_in_slot_1;  // every other slot stays free
    };
    const Case cases[] = {
        // The last kind-1 actor's spawn is refused: it stays.
        {"kind 1 spawns kind 1", 1, {{{1, 1, 1}, "fdt1fnfcc80z11z21fn"}}, 1},
        // Each actor takes the first free slot and frees it again.
        {"removed actor's cleared record spawns again", 5, {{{5, 1, 1}, "fds10fn"}, {{0, 0, 0}, "fcc80z15z21fn"}}, 0},
        // Kind 3 removes itself after bringing kind 1 back into slot 1.
        {"two kinds taking turns in slot 1", 1, {{{1, 1, 1}, "fcc80z13z21fn"}, {{3, 1, 1}, "fds10fnfcc80z11z21fn"}},
         1},
    };
    for (const Case& c : cases) {
        SimScope s;
        for (const auto& [at, text] : c.scripts) scripts(at[0], at[1], at[2]) = text;
        spawn_actor(static_cast<int16_t>(c.kind), 100, 200, 2, 1, 0);
        EXPECT_EQ(actors.at(1).kind, c.kind_left_in_slot_1) << c.name;
        int others = 0;
        for (long n = 2; n <= 100; ++n) others += actors.at(n).kind != 0;
        EXPECT_EQ(others, 0) << c.name;
        expect_only_reported_data_errors(s.sim);
    }
}

namespace {

// Runs fn on a thread whose stack holds only `bytes`, far less than a chain
// of spawns nested as calls would need.
void run_on_small_stack(size_t bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto body = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

int actors_of_kind(int16_t kind) {
    int n = 0;
    for (long slot = 1; slot <= 100; ++slot) n += actors.at(slot).kind == kind;
    return n;
}

}  // namespace

// A frame with two spawn commands of its own kind makes a binary tree of
// spawns that would never end in practice, and a kind-1 script of the
// longest length that spawns itself costs a long read at every level. Both
// must end within a bounded amount of work: the tree after at most the 2,048
// spawns of one update step's budget, which still holds the longest chain
// that the next test needs (1,089 spawns).
TEST(RobustFrameScripts, SpawnCascadesEndWithinBoundedWork) {
    std::string longest = "fcc80z11z21";
    longest += std::string(32767 - longest.size() - 2, 'c') + "fn";
    struct Case {
        const char* name;
        std::string script;
        double most_ms;  // of this thread's processor time, optimised build
    };
    const Case cases[] = {
        {"spawn tree", "fcc80z11z21c80z11z21fn", 50},
        {"chain of the longest scripts", longest, 50},
    };
    // The work is this thread's processor time, whatever else the machine
    // runs meanwhile.
    auto cpu_ms = [] { return thread_cpu_seconds() * 1e3; };
    for (const Case& c : cases) {
        SimScope s;
        scripts(1, 1, 1) = c.script;
        const double start = cpu_ms();
        spawn_actor(1, 100, 200, 2, 1, 0);
        const double ms = cpu_ms() - start;
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(ms, c.most_ms) << c.name;
#else
        (void)ms;  // unoptimised or sanitized code runs several times slower
#endif
        EXPECT_EQ(actors(1).kind, 1) << c.name;
        expect_only_reported_data_errors(s.sim);
    }

    // The tree again, counting the frames it enters with a sound cue.
    SimScope s;
    load_simulated_effects();
    scripts(1, 1, 1) = "fcc4xa1ya0c80z11z21c80z11z21fn";
    spawn_actor(1, 100, 200, 2, 1, 0);
    const size_t frames = take_played_effects().size();
    EXPECT_GT(frames, 1089u);
    EXPECT_LE(frames, 2048u);
}

// Chains that end by themselves and fill the table run to their end, nested
// as deep as they go, on a small stack: kind 1 always retakes slot 1, so a
// kind-1 actor spawning a kind-2 actor that spawns kind 1 again fills slots
// 2 to 100 with kind 2 (198 spawns); with kind 1 first walking through its
// actions 1 to 10 before each kind-2 spawn, the chain is 99 x 11 spawns
// deep; and the short chain also with scripts of 600 characters, two and a
// half times the game's longest. The endless chain of kind 1 spawning itself
// ends too.
TEST(RobustFrameScripts, ChainsThatEndByThemselvesFillTheTable) {
    struct Case {
        const char* name;
        int kind_one_actions;  // kind 1's actions 1 to n each spawn the next, n spawns kind 2
        size_t length;         // each script filled up to this length after its end
    };
    const Case cases[] = {
        {"kinds 1 and 2 taking turns", 1, 0},
        {"kind 1 through 10 actions each turn", 10, 0},
        {"kinds 1 and 2 taking turns with 600-character scripts", 1, 600},
    };
    for (const Case& c : cases) {
        SimScope s;
        load_simulated_effects();
        auto filled = [&c](std::string script) {
            if (script.size() < c.length) script.resize(c.length, ' ');
            return script;
        };
        for (int action = 1; action < c.kind_one_actions; ++action)
            scripts(1, action, 1) = filled("fcc80z11z2" + std::to_string(action + 1) + "fn");
        scripts(1, c.kind_one_actions, 1) = filled("fcc80z12z21fn");
        scripts(2, 1, 1) = filled("fcc4xa1ya0c80z11z21fn");
        run_on_small_stack(1 << 20, [] { spawn_actor(1, 100, 200, 2, 1, 0); });
        EXPECT_EQ(actors(1).kind, 1) << c.name;
        EXPECT_EQ(actors_of_kind(2), 99) << c.name;
        // Every kind-2 actor entered its frame: the chain was not cut.
        EXPECT_EQ(take_played_effects().size(), 99u) << c.name;
        expect_only_reported_data_errors(s.sim);
    }
    SimScope s;
    load_simulated_effects();
    scripts(1, 1, 1) = "fcc4xa1ya0c80z11z21fn";
    run_on_small_stack(1 << 20, [] { spawn_actor(1, 100, 200, 2, 1, 0); });
    const size_t frames = take_played_effects().size();
    EXPECT_GT(frames, 1089u);
    EXPECT_LE(frames, 2048u);
}

// Every mode of the interpreter and the graphics reader on scripts that are
// random, damaged or oversized.
TEST(RobustFrameScripts, InterpreterAndDrawingSurviveMutatedScripts) {
    SimScope s;
    set_up_game_screen();
    load_simulated_effects();
    Rng rng(20240611);
    register_random_sheets(rng);
    const std::vector<std::string> corpus = script_corpus();
    for (int n = 0; n < 3000; ++n) {
        if (n % 50 == 0) {
            empty_tables();
            display_frame();  // carries out the queued sprite work
        }
        const std::string script = mutated_script(rng, corpus);
        Actor actor = random_actor(rng);
        game_clock = 10 + n * 0.016;

        // The checks the fuzz harness makes on every input.
        ASSERT_EQ(check_script_on_actor(actor, script), "") << "case " << n << ": " << ::testing::PrintToString(script.substr(0, 300));
    }
    take_played_effects();
    expect_only_reported_data_errors(s.sim);
}

// Whole update steps over tables of damaged scripts: actors spawn, change
// frames and actions, spawn others and quads, and are drawn every frame.
TEST(RobustFrameScripts, UpdateStepsSurviveDamagedScriptTables) {
    SimScope s;
    set_up_game_screen();
    load_simulated_effects();
    Rng rng(77031);
    register_random_sheets(rng);
    const std::vector<std::string> corpus = script_corpus();
    const float tempos[] = {120, 0, 1, 32767, -60};

    for (int world = 0; world < 60; ++world) {
        empty_tables();
        for (int kind = 0; kind <= 6; ++kind)
            for (int action = 0; action <= 6; ++action)
                for (int frame = 0; frame <= 4; ++frame)
                    scripts(kind, action, frame) = rng.chance(70) ? mutated_script(rng, corpus) : std::string();
        beat.bpm = to_integer(tempos[rng.below(5)]);
        game_clock = 100;
        place_camera(static_cast<float>(rng.below(400) - 200), static_cast<float>(rng.below(400) - 200));
        for (int n = 0; n < 4; ++n)
            spawn_actor(static_cast<int16_t>(1 + rng.below(6)), static_cast<float>(rng.below(960)),
                        static_cast<float>(rng.below(540)), static_cast<float>(1 + rng.below(2)),
                        static_cast<float>(rng.below(7)), 0);
        for (int step = 0; step < 40; ++step) {
            if (rng.chance(10)) set_actor_action(actors(1 + rng.below(4)), static_cast<float>(rng.below(8)));
            ASSERT_EQ(step_world(), "") << "world " << world;
        }
    }
    take_played_effects();
    expect_only_reported_data_errors(s.sim);
}

// ---------------------------------------------------------------------------
// Numbers and pick lists.

namespace {

const std::string NUMBER_BYTES = "0123456789,,.-+  \teEdD&HhOoBbx\"\r\n";

std::string number_soup(Rng& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i)
        s += rng.chance(5) ? static_cast<char>(rng.below(256)) : NUMBER_BYTES[static_cast<size_t>(rng.below(static_cast<int>(NUMBER_BYTES.size())))];
    return s;
}

}  // namespace

// Any text is a pick list: the pick is one of its comma-ended items, each
// read by the number rule, or 0 (no item, or an eleventh item, which is
// reported as a bad subscript).
TEST(RobustNumbers, PickListsOfAnyText) {
    SimScope s;
    Rng rng(4242);
    for (int n = 0; n < 4000; ++n) {
        const std::string text = number_soup(rng, rng.below(80));
        std::vector<float> items;
        for (size_t start = 0, comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            items.push_back(to_integer(to_single(text_to_number(text.substr(start, comma - start)))));
        const size_t errors_before = s.sim.errors.size();
        const int k = items.empty() ? 1 : 1 + rng.below(static_cast<int>(items.size()));
        const float r = items.empty() ? 0.5f : to_single((k - 0.5) / items.size());
        const float got = pick_from_list_with(text, r);
        const float want = items.empty() || k > 10 ? 0 : items[static_cast<size_t>(k - 1)];
        ASSERT_EQ(got, want) << "list \"" << text << "\" r " << r;
        // Only a list of more than ten items is reported.
        ASSERT_EQ(s.sim.errors.size() > errors_before, items.size() > 10) << text;
        (void)pick_from_list(text);
    }
    expect_only_reported_data_errors(s.sim);
}

// The number rule reads only the characters it is given (the scripts hand it
// views into longer texts), skips blanks and tabs anywhere, and reads what
// printf writes exactly as strtod does.
TEST(RobustNumbers, TextToNumberReadsOnlyItsTextAndAgreesWithStrtod) {
    Rng rng(99);
    for (int n = 0; n < 5000; ++n) {
        const std::string text = number_soup(rng, rng.below(60));
        // An exact-size heap copy: a read past its end is a sanitizer report.
        std::vector<char> exact(text.begin(), text.end());
        const double v = text_to_number(exact.data(), exact.size());
        ASSERT_FALSE(std::isnan(v)) << text;
        ASSERT_EQ(v, text_to_number(text)) << text;

        char printed[64];
        const double x = std::ldexp(static_cast<double>(rng.next() % 10000000) - 5000000, rng.below(200) - 100);
        std::snprintf(printed, sizeof printed, rng.chance(50) ? "%.17g" : "%.6e", x);
        std::string spaced;
        for (char c : std::string(printed)) spaced += std::string(1, c) + (rng.chance(20) ? " \t" : "");
        ASSERT_EQ(text_to_number(printed), std::strtod(printed, nullptr)) << printed;
        ASSERT_EQ(text_to_number(spaced), std::strtod(printed, nullptr)) << spaced;
    }
}

// Every 32-bit float the progress file is given comes back as the float
// nearest to its seven-digit text: exactly for whole numbers below ten
// million and for anything of six significant digits, within half a unit of
// the seventh digit otherwise, and a second save writes the same text.
TEST(RobustNumbers, ProgressValuesSurviveSaveAndReadBack) {
    SimScope s;
    WorkFolder folder;
    Rng rng(1105);
    for (int round = 0; round < 40; ++round) {
        std::vector<float> written(101);
        for (long i = 0; i <= 100; ++i) {
            float v;
            switch (rng.below(4)) {
                case 0: {  // any finite bit pattern
                    uint32_t bits = static_cast<uint32_t>(rng.next());
                    std::memcpy(&v, &bits, sizeof v);
                    if (!std::isfinite(v)) v = 0;
                    break;
                }
                case 1: v = static_cast<float>(rng.below(20000000) - 10000000); break;
                case 2: {  // six significant digits
                    char t[32];
                    std::snprintf(t, sizeof t, "%d.%05de%d", 1 + rng.below(9), rng.below(100000), rng.below(60) - 30);
                    v = std::strtof(t, nullptr);
                    break;
                }
                default: v = static_cast<float>(rng.below(18)); break;
            }
            written[static_cast<size_t>(i)] = v;
            progress.at(i) = v;
        }
        save_progress();
        const std::string first = read_file("comp.dat");
        for (long i = 0; i <= 100; ++i) progress.at(i) = -1;
        read_progress_file();
        for (size_t i = 0; i <= 100; ++i) {
            const float v = written[i], back = progress.at(static_cast<long>(i));
            const std::string text = single_to_text(v);
            ASSERT_EQ(back, std::strtof(text.c_str(), nullptr)) << text;
            char six[32];
            std::snprintf(six, sizeof six, "%.5e", static_cast<double>(v));
            if (std::strtof(six, nullptr) == v || (v == std::nearbyint(v) && std::fabs(v) < 1e7f)) {
                ASSERT_EQ(back, v) << text;
            }
            ASSERT_LE(std::fabs(static_cast<double>(back) - v), std::fabs(static_cast<double>(v)) * 5.0000001e-7) << text;
        }
        save_progress();
        ASSERT_EQ(read_file("comp.dat"), first) << "round " << round;
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// ---------------------------------------------------------------------------
// Text files: the script item reader, the number reader and "comp.dat".

namespace {

const std::string FILE_BYTES = "ab 7-.e,,,\"\"\r\r\n\n\x1a \t&H1F";

std::string file_soup(Rng& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i)
        s += rng.chance(10) ? static_cast<char>(rng.below(256)) : FILE_BYTES[static_cast<size_t>(rng.below(static_cast<int>(FILE_BYTES.size())))];
    return s;
}

}  // namespace

// Random files read item by item give the items of the format's rules (the
// test reader's), then the end of the file with error 62; the number reader
// takes at least one byte per item, so it reaches the end too.
TEST(RobustTextFiles, ItemAndNumberReadersOnRandomFiles) {
    SimScope s;
    WorkFolder folder;
    Rng rng(1104);
    for (int n = 0; n < 2000; ++n) {
        ASSERT_EQ(check_item_and_number_readers(file_soup(rng, rng.below(120))), "") << "case " << n;
    }
    expect_only_reported_data_errors(s.sim);
}

// Numbers written in every form the number rules allow, between every kind
// of separator, read back exactly.
TEST(RobustTextFiles, NumberReaderReadsEveryWrittenForm) {
    SimScope s;
    WorkFolder folder;
    Rng rng(62);
    const std::vector<std::string> separators = {",", "\r\n", "\n", "\r", "\n\r", " ,", "  \r\n", " "};
    for (int n = 0; n < 1500; ++n) {
        std::string bytes;
        std::vector<double> want;
        for (int k = rng.below(12); k >= 0; --k) {
            const long whole = static_cast<long>(rng.below(2000000)) - 1000000;
            char text[64];
            double value = static_cast<double>(whole);
            switch (rng.below(4)) {
                case 0: std::snprintf(text, sizeof text, "%ld", whole); break;
                case 1: std::snprintf(text, sizeof text, "&H%lX", std::labs(whole)); value = std::labs(whole); break;
                case 2: std::snprintf(text, sizeof text, "%ldE-2", whole); value = whole / 100.0; break;
                default: std::snprintf(text, sizeof text, "%s", single_to_text(static_cast<float>(whole)).c_str()); break;
            }
            bytes += std::string(static_cast<size_t>(rng.below(3)), ' ') + text + rng.pick(separators);
            want.push_back(value);
        }
        if (rng.chance(30)) bytes += "\x1a" + file_soup(rng, 10);
        write_file("numbers.txt", bytes);
        file_open(3, "numbers.txt", FILE_INPUT);
        for (double w : want) ASSERT_EQ(file_input_number(3), w) << ::testing::PrintToString(bytes);
        ASSERT_TRUE(s.sim.errors.empty()) << ::testing::PrintToString(bytes);
        EXPECT_EQ(file_input_number(3), 0);
        ASSERT_EQ(s.sim.errors, std::vector<int>{62}) << ::testing::PrintToString(bytes);
        file_close(3);
        s.sim.errors.clear();
    }
}

// A hand-edited or damaged "comp.dat" of any content fills all 101 entries
// with finite values; missing items are reported and read as 0; once saved,
// the file reads and saves back to the same text.
TEST(RobustTextFiles, ProgressFileOfAnyContent) {
    SimScope s;
    WorkFolder folder;
    Rng rng(505);
    for (int n = 0; n < 1500; ++n) {
        std::string bytes = file_soup(rng, rng.below(700));
        if (rng.chance(20)) bytes = random_bytes(rng, rng.below(700));
        ASSERT_EQ(check_progress_round_trip(bytes), "") << "case " << n;
    }
    expect_only_reported_data_errors(s.sim);
}

// ---------------------------------------------------------------------------
// Binary data: the image table file, pictures and sounds.

namespace {

// A well-formed table: a few PNG sheets named for the scene image sets.
std::string valid_image_table(Rng& rng) {
    std::string bytes(IMAGE_TABLE_BYTES, '\0');
    for (size_t n = 0; n <= 100; ++n) {
        char* rec = bytes.data() + n * IMAGE_ENTRY_BYTES;
        std::string name = rng.chance(40) ? "tarvel/s" + std::to_string(rng.below(3)) + "_" + std::to_string(n) + ".png" : "";
        name.resize(259, ' ');
        const int w = rng.below(64), h = rng.below(64);
        rec[0] = static_cast<char>(w);
        rec[2] = static_cast<char>(h);
        std::memcpy(rec + 8, name.data(), 259);
    }
    return bytes;
}

std::vector<unsigned char> encode_png(Rng& rng) {
    const unsigned w = 1 + static_cast<unsigned>(rng.below(24)), h = 1 + static_cast<unsigned>(rng.below(24));
    std::vector<unsigned char> rgba(size_t{w} * h * 4);
    for (unsigned char& c : rgba) c = static_cast<unsigned char>(rng.below(256));
    unsigned char* out = nullptr;
    size_t size = 0;
    const LodePNGColorType types[] = {LCT_RGBA, LCT_RGB, LCT_GREY};
    const LodePNGColorType type = types[rng.below(3)];
    std::vector<unsigned char> pixels;
    const unsigned channels = type == LCT_RGBA ? 4 : type == LCT_RGB ? 3 : 1;
    for (size_t i = 0; i < size_t{w} * h; ++i) pixels.insert(pixels.end(), rgba.begin() + 4 * i, rgba.begin() + 4 * i + channels);
    EXPECT_EQ(lodepng_encode_memory(&out, &size, pixels.data(), w, h, type, 8), 0u);
    std::vector<unsigned char> png(out, out + size);
    free(out);
    return png;
}

std::vector<unsigned char> random_jpeg(Rng& rng) {
    const int w = 1 + rng.below(40), h = 1 + rng.below(40), channels = rng.chance(50) ? 3 : 1;
    std::vector<unsigned char> pixels(static_cast<size_t>(w * h * channels));
    for (unsigned char& c : pixels) c = static_cast<unsigned char>(rng.below(256));
    std::vector<unsigned char> jpeg = encode_jpeg(pixels, w, h, channels, 50 + rng.below(50));
    EXPECT_FALSE(jpeg.empty());
    return jpeg;
}

// Where a picture keeps its size: PNG in the IHDR chunk (whose check sum is
// made again, so that only the size is wrong), JPEG in the frame header.
void claim_huge_size(std::vector<unsigned char>& b, uint32_t w, uint32_t h) {
    if (b.size() > 33 && b[1] == 'P') {
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
        }
        lodepng_chunk_generate_crc(b.data() + 8);
        return;
    }
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<unsigned char>(h >> 8);
            b[i + 6] = static_cast<unsigned char>(h);
            b[i + 7] = static_cast<unsigned char>(w >> 8);
            b[i + 8] = static_cast<unsigned char>(w);
            return;
        }
    }
}

// The damage a replaced file may carry, for any binary format.
void damage(std::vector<unsigned char>& b, Rng& rng, size_t keep_head) {
    switch (rng.below(5)) {
        case 0:  // truncated
            b.resize(static_cast<size_t>(rng.below(static_cast<int>(b.size()) + 1)));
            break;
        case 1:  // bytes changed after the signature
            for (int n = 1 + rng.below(12); n > 0 && b.size() > keep_head; --n)
                b[keep_head + static_cast<size_t>(rng.below(static_cast<int>(b.size() - keep_head)))] = static_cast<unsigned char>(rng.below(256));
            break;
        case 2: {  // a run of random bytes inserted
            const size_t at = static_cast<size_t>(rng.below(static_cast<int>(b.size()) + 1));
            std::vector<unsigned char> run(static_cast<size_t>(1 + rng.below(64)));
            for (unsigned char& c : run) c = static_cast<unsigned char>(rng.below(256));
            b.insert(b.begin() + static_cast<long>(at), run.begin(), run.end());
            break;
        }
        case 3:  // the signature and then nothing but noise
            b.resize(std::min(b.size(), keep_head) + static_cast<size_t>(rng.below(400)));
            for (size_t i = keep_head; i < b.size(); ++i) b[i] = static_cast<unsigned char>(rng.below(256));
            break;
        default:  // left whole
            break;
    }
}

void write_bytes(const std::string& name, const std::vector<unsigned char>& b) {
    write_file(name, std::string(b.begin(), b.end()));
}

}  // namespace

// Random, truncated and damaged image table files through the loading steps:
// the block read, the name rule and a scene's image set, whose names then
// come from the damaged file.
TEST(RobustBinaryFiles, ImageTableFilesOfAnyContent) {
    SimScope s;
    WorkFolder folder;
    set_up_game_screen();
    Rng rng(26967);
    write_file("tarvel/s0_0.png", "");
    {
        const std::vector<unsigned char> png = encode_png(rng);
        for (int n = 0; n <= 100; ++n) write_bytes("tarvel/s0_" + std::to_string(n) + ".imf", png);
    }
    for (int n = 0; n < 1500; ++n) {
        std::string bytes = rng.chance(50) ? valid_image_table(rng) : random_bytes(rng, static_cast<int>(IMAGE_TABLE_BYTES));
        if (rng.chance(50)) {
            for (int k = rng.below(40); k > 0; --k) bytes[static_cast<size_t>(rng.below(static_cast<int>(bytes.size())))] = static_cast<char>(rng.below(256));
        }
        const int cut = rng.below(3);
        if (cut == 0) bytes.resize(static_cast<size_t>(rng.below(static_cast<int>(IMAGE_TABLE_BYTES) + 1)));
        if (cut == 1) bytes += random_bytes(rng, 1 + rng.below(600));
        write_file("data/tarvel1.dat", bytes);

        for (long i = 0; i <= 100; ++i) images.at(i) = ImageEntry{};
        read_image_table(1, "data/tarvel1.dat");
        for (long i = 0; i <= 100; ++i) {
            ImageEntry& e = images.at(i);
            e.handle = 0;
            apply_image_name_rule(e);
            // Records the file does not reach stay empty.
            if (static_cast<size_t>(i + 1) * IMAGE_ENTRY_BYTES > bytes.size() + IMAGE_ENTRY_BYTES - 1) {
                ASSERT_EQ(e.cell_width, 0);
                ASSERT_EQ(e.file_name.str(), std::string(259, ' '));
            }
        }
        // Every loaded sheet is a real image; the rest stay 0 or -1.
        float code = static_cast<float>(rng.below(4) - 1);
        load_stage_images(code);
        for (long i = 0; i <= 100; ++i) {
            const int32_t h = images.at(i).handle;
            if (h < -1) {
                ASSERT_GT(image_width(h), 0);
                free_image(h);
            }
        }
        float reset = 99;  // the next scan happens whatever the code
        load_stage_images(reset);
    }
    expect_only_reported_data_errors(s.sim);
}

// The whole loading routine with damaged tables, a damaged "comp.dat" and a
// short script file: it reports what it must and finishes.
TEST(RobustBinaryFiles, LoadGameDataWithDamagedFiles) {
    SimScope s;
    WorkFolder folder;
    set_up_game_screen();
    Rng rng(1104);
    for (int n = 0; n < 8; ++n) {
        std::string table = valid_image_table(rng);
        table.resize(static_cast<size_t>(rng.below(static_cast<int>(IMAGE_TABLE_BYTES) + 1)));
        write_file("data/tarvel1.dat", table + random_bytes(rng, rng.below(100)));
        write_file("comp.dat", file_soup(rng, rng.below(600)));
        write_file("data/tarvelx.dat", std::string(static_cast<size_t>(13 * 101 * 101 - rng.below(3)), '\n') + file_soup(rng, 50));
        load_game_data();
        for (long i = 0; i <= 100; ++i) ASSERT_EQ(images.at(i).handle, 0);
    }
    expect_only_reported_data_errors(s.sim);
}

// A small file whose header claims a picture far larger than any the game
// accepts is refused from its header: decoding it first made a 1.4 KB file
// cost gigabytes of memory and seconds of loading.
TEST(RobustBinaryFiles, PictureClaimingAHugeSizeIsRefusedCheaply) {
    SimScope s;
    WorkFolder folder;
    Rng rng(7);
    for (int n = 0; n < 12; ++n) {
        const bool png = n % 2 == 1;
        std::vector<unsigned char> b = png ? encode_png(rng) : random_jpeg(rng);
        const uint32_t sides[][2] = {{16385, 16385}, {65535, 16385}, {16385, 65535}};
        claim_huge_size(b, sides[n % 3][0], sides[n % 3][1]);
        write_bytes("huge.imf", b);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        EXPECT_EQ(load_image("huge.imf", IMAGE_SOFTWARE), -1) << (png ? "png" : "jpeg");
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes, " << (png ? "png" : "jpeg");
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// Pictures of either format, whole or damaged in any way, load as a real
// image or give -1 without an error.
TEST(RobustBinaryFiles, DamagedPicturesGiveMinusOneOrAnImage) {
    SimScope s;
    WorkFolder folder;
    set_up_game_screen();
    Rng rng(2104);
    int loaded = 0;
    for (int n = 0; n < 2000; ++n) {
        const bool png = rng.chance(50);
        std::vector<unsigned char> b = png ? encode_png(rng) : random_jpeg(rng);
        if (rng.chance(15)) {
            const uint32_t sides[] = {0, 1, 16384, 16385, 65535, 1u << 20, 0x7FFFFFFFu, 0xFFFFFFFFu};
            claim_huge_size(b, sides[rng.below(8)], sides[rng.below(8)]);
        }
        damage(b, rng, png ? 8 : 3);
        write_bytes("picture.imf", b);
        const int32_t h = load_image("picture.imf", rng.chance(50) ? IMAGE_SOFTWARE : IMAGE_HARDWARE);
        if (h == -1) continue;
        ASSERT_LT(h, -1);
        ASSERT_GT(image_width(h), 0);
        ASSERT_LE(image_width(h), 16384);
        ++loaded;
        free_image(h);
    }
    EXPECT_GT(loaded, 0);
    EXPECT_TRUE(s.sim.errors.empty());
}

// A comment header whose lengths run past its packet is refused, cheaply: a
// decoder that takes such a length as the size of a buffer to allocate and
// fill spends hundreds of megabytes on a tiny file, or overflows the size.
TEST(RobustBinaryFiles, SoundWithOverlongCommentLengthsIsRefusedCheaply) {
    SimScope s;
    WorkFolder folder;
    ASSERT_TRUE(write_ogg_tone("seed.ogg", 44100, 1, 0.05, 440));
    const std::string seed = read_file("seed.ogg");
    const size_t comment = seed.find("\x03vorbis");
    ASSERT_NE(comment, std::string::npos);
    struct Case {
        size_t offset;  // of the 32-bit length after the packet's start
        uint32_t value;
    };
    // The vendor length; the comment count, right after an empty vendor.
    const Case cases[] = {{7, 0x0C000000u}, {7, 0xCF000037u}, {7, 0x7FFFFFFFu}, {11, 0x10000000u}};
    for (const Case& c : cases) {
        std::string bytes = seed;
        if (c.offset == 11) bytes.replace(comment + 7, 4, std::string(4, '\0'));
        for (int i = 0; i < 4; ++i) bytes[comment + c.offset + static_cast<size_t>(i)] = static_cast<char>(c.value >> (8 * i));
        write_file("sound.ogg", bytes);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        EXPECT_EQ(sound_open("sound.ogg", "SYNC"), 0) << std::hex << c.value;
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "kilobytes, length " << std::hex << c.value;
    }
    EXPECT_TRUE(s.sim.errors.empty());
}

// Sounds, whole or damaged, open as a sound or give handle 0; every opened
// one closes again.
TEST(RobustBinaryFiles, DamagedSoundsGiveHandleZeroOrASound) {
    SimScope s;
    WorkFolder folder;
    Rng rng(4410);
    std::vector<std::vector<unsigned char>> seeds;
    const int rates[] = {8000, 22050, 44100, 48000};
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(write_ogg_tone("seed.ogg", rates[n % 4], 1 + n % 2, 0.05 + 0.05 * n, 440));
        const std::string bytes = read_file("seed.ogg");
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    int opened = 0;
    for (int n = 0; n < 1500; ++n) {
        std::vector<unsigned char> b = rng.pick(seeds);
        damage(b, rng, 4);
        write_bytes("sound.ogg", b);
        const int32_t h = sound_open("sound.ogg", rng.chance(50) ? "SYNC" : "VOL,PAUSE");
        if (h == 0) continue;
        ++opened;
        sound_play(h);
        sound_close(h);
    }
    EXPECT_GT(opened, 0);
    EXPECT_TRUE(s.sim.errors.empty());
}
