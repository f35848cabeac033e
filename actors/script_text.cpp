#include "actors/script_text.h"

#include "core/numeric.h"
#include "media/text.h"

double read_number(std::string_view text) { return text_to_number(text.data(), text.size()); }

ScriptBlock locate_block(std::string_view script, std::string_view tag) {
    ScriptBlock block;
    const size_t tag_at = script.find(tag);
    const int p = tag_at == std::string_view::npos ? 0 : static_cast<int>(tag_at) + 1;
    // The end mark is searched from p + 1: the first character of the script
    // when the tag is missing.
    const size_t fn_at = script.find("fn", static_cast<size_t>(p));
    const int e = fn_at == std::string_view::npos ? 0 : static_cast<int>(fn_at) + 1;
    block.end_mark = e;
    if (e == 0) return block;
    // e - p characters from position p + 2: after the tag through the "fn".
    const size_t start = static_cast<size_t>(p) + 1;  // 0-based index of p + 2
    if (start >= script.size()) return block;
    block.content = script.substr(start, static_cast<size_t>(e - p));
    return block;
}

double number_at(const ScriptBlock& block, int position) {
    if (position < 1 || static_cast<size_t>(position) > block.content.size()) return 0;
    return read_number(block.content.substr(static_cast<size_t>(position) - 1));
}

namespace {

// The position of the first occurrence of a key at or after a 1-based
// position of the content; 0 when there is none.
int find_key(const ScriptBlock& block, std::string_view key, int search_start) {
    if (search_start < 1 || static_cast<size_t>(search_start) > block.content.size()) return 0;
    const size_t at = block.content.find(key, static_cast<size_t>(search_start) - 1);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// The value of a key found at k (0: not found, read as if found at 0).
double value_after_key(const ScriptBlock& block, std::string_view key, int k) {
    return number_at(block, k + static_cast<int>(key.size()));
}

// The first occurrence of the key at or after the entry: the remembered one
// while it still is, else a fresh search from the entry.
void search_entry_key(const ScriptBlock& block, EntryKey& key, int entry) {
    const bool still_first =
        key.searched_from >= 1 && entry >= key.searched_from && (key.found == 0 || key.found >= entry);
    if (still_first) return;
    key.searched_from = entry;
    key.found = find_key(block, key.key, entry);
    key.value = value_after_key(block, key.key, key.found);
    key.integer = to_integer(to_single(key.value));
}

}  // namespace

double key_value(const ScriptBlock& block, std::string_view key, int search_start) {
    return value_after_key(block, key, find_key(block, key, search_start));
}

double entry_key_value(const ScriptBlock& block, EntryKey& key, int entry) {
    search_entry_key(block, key, entry);
    return key.value;
}

int16_t entry_key_integer(const ScriptBlock& block, EntryKey& key, int entry) {
    search_entry_key(block, key, entry);
    return key.integer;
}

int16_t key_integer(const ScriptBlock& block, std::string_view key, int search_start) {
    return to_integer(to_single(key_value(block, key, search_start)));
}

int next_entry(const ScriptBlock& block, char marker, int after) {
    if (after < 0) after = 0;
    if (static_cast<size_t>(after) >= block.content.size()) return 0;
    const size_t at = block.content.find(marker, static_cast<size_t>(after));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int16_t entry_number(const ScriptBlock& block, int entry) {
    return to_integer(to_single(number_at(block, entry + 1)));
}
