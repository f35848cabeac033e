// Writes the fuzz targets' seed corpora from the demo content that the
// content builder made: every target starts from real files of its format.
// Usage: make_seeds GAME_DIR OUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "media/text.h"
#include "support/content_files.h"

namespace fs = std::filesystem;

namespace {

fs::path out;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(out / target);
    write_file((out / target / name).string(), bytes);
}

void copy_seed(const std::string& target, const fs::path& file) {
    seed(target, file.filename().string(), read_whole_file(file.string()));
}

// Scripts of the shipped kinds in the harness's cells: kind 1 of the case
// takes the shipped kind k, kinds 2 and 3 the next two, kind 0 kind 0. The
// spawn commands then name kinds that hold other scripts, which is as good
// a start as any.
void script_seeds(const std::vector<std::string>& items) {
    auto shipped = [&](int kind, int action, int frame) -> std::string {
        const size_t at = (static_cast<size_t>(kind) * 101 + action) * 101 + frame;
        return at < items.size() ? items[at] : std::string();
    };
    for (int k = 1; k <= 12; ++k) {
        ScriptCase c;
        // Fifteen steps, and the variations the control bytes offer spread
        // over the seeds.
        c.control = {static_cast<uint8_t>(k % 3), static_cast<uint8_t>(k % 4), static_cast<uint8_t>(k % 2 ? 0 : 0x81),
                     15, static_cast<uint8_t>(k % 8), static_cast<uint8_t>(k * 19), static_cast<uint8_t>(k * 37),
                     static_cast<uint8_t>(k * 53)};
        c.items.push_back(shipped(k, 1, 1));
        for (size_t i = 1; i <= SCRIPT_CASE_CELLS; ++i) {
            const auto [kind, action, frame] = script_cell(i);
            const int from = kind == 0 ? 0 : (k + kind - 2) % 12 + 1;
            c.items.push_back(shipped(from, action, frame));
        }
        while (c.items.size() > 1 && c.items.back().empty()) c.items.pop_back();
        seed("frame_script", "kind" + std::to_string(k), encode_script_case(c));
    }
}

// Pieces of the script file of about 2 KB, cut at line ends, that hold
// scripts (most of its lines are empty).
void text_item_seeds(const std::string& file) {
    int pieces = 0;
    for (size_t start = 0; start < file.size() && pieces < 8;) {
        size_t end = file.find('\n', std::min(file.size(), start + 2048));
        end = end == std::string::npos ? file.size() : end + 1;
        const std::string piece = file.substr(start, end - start);
        if (piece.find_first_not_of("\r\n") != std::string::npos) seed("text_items", "scripts" + std::to_string(pieces++), piece);
        start = end;
    }
}

// Progress files as the game writes them: untouched, every code, and
// values that are no codes.
void progress_seeds() {
    const std::vector<std::vector<float>> tables = {
        {0}, {0, 1, 2, 3, 4, 5, 6, 10, 12, 13, 17}, {-2.5f, 0.5f, 1e7f, 3.4e38f, 1e-20f, 65535, -32768}};
    for (size_t t = 0; t < tables.size(); ++t) {
        std::string text;
        for (size_t i = 0; i <= 100; ++i) text += single_to_text(tables[t][i % tables[t].size()]) + " \r\n";
        seed("progress_file", "comp" + std::to_string(t), text);
        seed("text_items", "comp" + std::to_string(t), text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds GAME_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path game = argv[1];
    out = argv[2];
    fs::remove_all(out);

    const std::string script_file = read_whole_file((game / "data/tarvelx.dat").string());
    script_seeds(read_text_items(script_file));
    text_item_seeds(script_file);
    progress_seeds();
    copy_seed("image_table", game / "data/tarvel1.dat");
    copy_seed("picture", game / "tarvel/logo.jpg");
    copy_seed("font", game / "tarvel/f.TTF");
    for (const auto& entry : fs::directory_iterator(game / "tarvel")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".imf") copy_seed("picture", entry.path());
        // The effects; the songs are too long to mutate quickly.
        if (name.rfind("oto", 0) == 0 && entry.path().extension() == ".ogg") copy_seed("ogg", entry.path());
    }
    return 0;
}
