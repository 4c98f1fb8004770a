/*
 * Looks up Keep colour keys by a linear, case-sensitive scan of the twelve-entry table;
 * notionColorFor returns the Notion colour of the entry it finds.
 */
#include "engine/helpers/colors.h"

namespace quillbarge {

const KeepColor* findKeepColor(std::string_view key) {
    for (const KeepColorEntry& entry : keepToNotionColorMap) {
        if (entry.key == key) {
            return &entry.color;
        }
    }
    return nullptr;
}

std::optional<std::string_view> notionColorFor(std::string_view key) {
    if (const KeepColor* color = findKeepColor(key)) {
        return color->notionColor;
    }
    return std::nullopt;
}

}  // namespace quillbarge
