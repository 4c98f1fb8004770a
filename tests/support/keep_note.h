#pragma once

// A Keep note as the export writes it, for archives that tests build.

#include <string>

#include "engine/helpers/json.h"

namespace quillbarge::test {

// A plain note: a title, its text, default flags and colour, and both timestamps. Each key
// of `extra` replaces or adds one key.
inline Json keepNote(const std::string& title, const Json& extra = Json::object()) {
    Json note{{"color", "DEFAULT"},
              {"isTrashed", false},
              {"isPinned", false},
              {"isArchived", false},
              {"textContent", "Text of " + title},
              {"title", title},
              {"userEditedTimestampUsec", 1700000000123000},
              {"createdTimestampUsec", 1690000000000000}};
    for (const auto& [key, value] : extra.items()) {
        note[key] = value;
    }
    return note;
}

}  // namespace quillbarge::test
