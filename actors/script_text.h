// The text rules shared by everything that reads frame scripts: finding a
// block, walking its entries and reading the number after a key.
//
// Positions are 1-based, as the scripts are authored and counted; 0 means
// "not found". Nothing here allocates or keeps anything between calls:
// scripts are read afresh at every use, for every frame of every actor, so
// the readers only hand out views into the script. Only a walk over one
// block's entries remembers, while it lasts, where each key was found (see
// EntryKey).
#pragma once

#include <cstdint>
#include <string_view>

// A located block: its content runs from just after the two-letter tag up to
// and including the end mark "fn". end_mark is the end mark's position in the
// whole script (0 when none follows, and then the content is empty).
struct ScriptBlock {
    std::string_view content;
    int end_mark = 0;
};

// Finds the block of a tag ("fd", "fg", "fc"). Only the first occurrence of
// the tag counts. Without the tag, the content runs from the script's second
// character through the first "fn", so keys come from whichever block stands
// first; without an "fn" after the tag the content is empty.
ScriptBlock locate_block(std::string_view script, std::string_view tag);

// The number at the start of a text, by the script number rule.
double read_number(std::string_view text);

// The number that begins at a 1-based position of the block content; 0 past
// its end.
double number_at(const ScriptBlock& block, int position);

// The value of a key, searched from a 1-based position of the content (1 for
// header keys, the entry's marker position for entry keys). A key that does
// not occur there or later reads as if found at position 0: a one-letter key
// then reads the number at the content's first character, a two-letter key
// the number at its second.
double key_value(const ScriptBlock& block, std::string_view key, int search_start);

// The same value in the form of every key but the 64-bit ones: a 32-bit
// float rounded into a 16-bit integer.
int16_t key_integer(const ScriptBlock& block, std::string_view key, int search_start);

// One key as read for entry after entry of one walk over a block. Entries are
// walked left to right, so the search start of a key only grows: the
// occurrence found for one entry is also the first one for every later entry
// that starts at or before it, and "none left" holds for every later entry.
// Remembering the last search and the number read there makes a walk over a
// block cost its length once per key, not once per key and entry (the keys
// missing from most entries of a long block used to make a displayed frame
// cost time growing with the square of the script's length), while each
// value stays exactly what the plain search from the entry's marker gives.
// A fresh record belongs to each walk; a search start below the last one
// searches afresh.
struct EntryKey {
    std::string_view key;
    int searched_from = 0;  // the last search start, 0 before the first
    int found = 0;          // where that search found the key, 0 for nowhere
    double value = 0;       // the number read after `found`
    int16_t integer = 0;    // the same as a 16-bit integer
};

// key_value for a key of the entry whose marker is at `entry`.
double entry_key_value(const ScriptBlock& block, EntryKey& key, int entry);
int16_t entry_key_integer(const ScriptBlock& block, EntryKey& key, int entry);

// The position of the next entry marker ('c' for commands, 'g' for graphics)
// after the given position; pass 0 for the first entry. 0 when none is left.
int next_entry(const ScriptBlock& block, char marker, int after);

// The number right after an entry's marker: its command code or image number.
int16_t entry_number(const ScriptBlock& block, int entry);
