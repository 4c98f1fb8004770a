#pragma once

// Media types as HTTP writes them in Content-Type: "type/subtype" followed by
// parameters ("; name=value", the value a token or a quoted string). Type, subtype and
// parameter names are compared without letter case and kept in lower case; parameter
// values keep their case.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbarge::platform {

struct MediaType {
    std::string type;     // lower case
    std::string subtype;  // lower case
    // In their order; names in lower case, values unquoted.
    std::vector<std::pair<std::string, std::string>> parameters;

    // Nothing when the text is not a media type.
    static std::optional<MediaType> tryParse(std::string_view text);
    // As tryParse, but throws std::invalid_argument when the text is not a media type.
    static MediaType parse(std::string_view text);

    // "type/subtype"
    std::string essence() const { return type + "/" + subtype; }
    // The first parameter of that name (compared without letter case).
    std::optional<std::string> parameter(std::string_view name) const;
    // The media type written back: "type/subtype; name=value", values quoted when they
    // are not tokens.
    std::string toString() const;
};

}  // namespace quillbarge::platform
