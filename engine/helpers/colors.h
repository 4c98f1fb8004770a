#pragma once

// Keep's note colours and the Notion select colours that stand for them.

#include <array>
#include <optional>
#include <string_view>

namespace quillbarge {

struct KeepColor {
    std::string_view keepName;     // Keep's own name of the colour
    std::string_view notionColor;  // the Notion select colour
};

struct KeepColorEntry {
    std::string_view key;  // the colour key of a note's "color"
    KeepColor color;
};

// Every colour key of Keep notes, in this order. Two keys share "blue" and two "green".
inline constexpr std::array<KeepColorEntry, 12> keepToNotionColorMap{{
    {"RED", {"Coral", "red"}},
    {"PINK", {"Blossom", "pink"}},
    {"CERULEAN", {"Storm", "blue"}},
    {"BLUE", {"Fog", "blue"}},
    {"TEAL", {"Sage", "green"}},
    {"GREEN", {"Mint", "green"}},
    {"ORANGE", {"Peach", "orange"}},
    {"YELLOW", {"Sand", "yellow"}},
    {"PURPLE", {"Dusk", "purple"}},
    {"BROWN", {"Clay", "brown"}},
    {"DEFAULT", {"Default", "default"}},
    {"GRAY", {"Gray", "gray"}},
}};

// The entry of this colour key (case-sensitive), or null when Keep has no such key.
const KeepColor* findKeepColor(std::string_view key);

// The Notion select colour of this colour key, or nothing when Keep has no such key.
std::optional<std::string_view> notionColorFor(std::string_view key);

}  // namespace quillbarge
