#include "actors/pick_list.h"

#include <string_view>

#include "actors/script_text.h"
#include "core/numeric.h"
#include "media/clock.h"

namespace {

// Reads the items into a table of eleven (0 to 10); an eleventh item is a
// bad subscript and is reported. Returns the item count.
float read_items(std::string_view text, Table<int16_t, 0, 10>& items) {
    float n = 0;
    size_t start = 0;
    // Only items followed by a comma count; text after the last one is not
    // an item.
    for (size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
        n = n + 1;
        items(n) = to_integer(to_single(read_number(text.substr(start))));
        start = comma + 1;
    }
    return n;
}

}  // namespace

float pick_from_list_with(const std::string& text, float r) {
    Table<int16_t, 0, 10> items;
    const float n = read_items(text, items);
    // r in [0, 1) keeps k within 1 to n (1 for an empty list); the product is
    // a 32-bit float before it is rounded down.
    const float k = to_single(INT(to_single(r * n)) + 1);
    return items(k);
}

float pick_from_list(const std::string& text) { return pick_from_list_with(text, random_single()); }
