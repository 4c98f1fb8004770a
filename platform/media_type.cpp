/*
 * Parses and writes Content-Type media types with a small Scanner that walks the text one
 * character at a time. tryParse reads token "/" token, then any number of ";" name "=" value
 * parameters, where each value is a token or a quoted string; any other character makes the parse
 * fail. Blanks are allowed only before the type and around each ";". Letter case is folded for
 * ASCII only.
 */
#include "platform/media_type.h"

#include <stdexcept>

namespace quillbarge::platform {

namespace {

// The HTTP token characters: letters, digits and these symbols. Anything else, including blanks
// and non-ASCII bytes, ends a token.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Folds only A–Z, so the result never depends on the locale, and non-ASCII bytes are left
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = lower(c);
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void skipBlanks() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t')) {
            ++pos_;
        }
    }
    bool take(char c) {
        if (!atEnd() && peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<std::string_view> token() {
        std::size_t start = pos_;
        while (!atEnd() && isTokenChar(peek())) {
            ++pos_;
        }
        if (pos_ == start) {
            return std::nullopt;
        }
        return text_.substr(start, pos_ - start);
    }
    // A quoted string after its opening quote; backslash escapes the next character.
    std::optional<std::string> quotedRest() {
        std::string out;
        while (!atEnd()) {
            char c = text_[pos_++];
            if (c == '"') {
                return out;
            }
            if (c == '\\') {
                if (atEnd()) {
                    return std::nullopt;
                }
                c = text_[pos_++];
            }
            out += c;
        }
        return std::nullopt;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<MediaType> MediaType::tryParse(std::string_view text) {
    Scanner s(text);
    MediaType result;
    s.skipBlanks();
    auto type = s.token();
    // No blanks are allowed around "/": "text / html" fails.
    if (!type || !s.take('/')) {
        return std::nullopt;
    }
    auto subtype = s.token();
    if (!subtype) {
        return std::nullopt;
    }
    result.type = lowered(*type);
    result.subtype = lowered(*subtype);
    s.skipBlanks();
    while (!s.atEnd()) {
        if (!s.take(';')) {
            return std::nullopt;
        }
        s.skipBlanks();
        if (s.atEnd()) {
            break;  // a trailing ";" is tolerated
        }
        auto name = s.token();
        // The "=" must follow the name directly, and the value must follow the "=": "a = b" fails.
        if (!name || !s.take('=')) {
            return std::nullopt;
        }
        std::string value;
        if (s.take('"')) {
            auto quoted = s.quotedRest();
            if (!quoted) {
                return std::nullopt;
            }
            value = std::move(*quoted);
        } else {
            auto tokenValue = s.token();
            if (!tokenValue) {
                return std::nullopt;
            }
            value = std::string(*tokenValue);
        }
        result.parameters.emplace_back(lowered(*name), std::move(value));
        s.skipBlanks();
    }
    return result;
}

MediaType MediaType::parse(std::string_view text) {
    auto result = tryParse(text);
    if (!result) {
        throw std::invalid_argument("Invalid media type: \"" + std::string(text) + "\"");
    }
    return std::move(*result);
}

// Stored names are already in lower case, so a query of any case finds them. Among duplicates, the
// first one wins.
std::optional<std::string> MediaType::parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string MediaType::toString() const {
    std::string out = essence();
    for (const auto& [name, value] : parameters) {
        out += "; " + name + "=";
        // An empty value is always quoted, giving "". A value such as a"b is written as "a\"b".
        bool plain = !value.empty();
        for (char c : value) {
            plain = plain && isTokenChar(c);
        }
        if (plain) {
            out += value;
        } else {
            out += '"';
            for (char c : value) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                }
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

}  // namespace quillbarge::platform
