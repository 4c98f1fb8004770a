/*
 * Walks UTF-8 text one character at a time through decode, which checks each sequence and reports
 * its code point, byte length and whether it is well formed. The public functions count or cut by
 * UTF-16 units from that. unitsOf gives 2 for a well-formed code point at or above U+10000 and 1
 * otherwise, which includes each byte of a malformed sequence.
 */
#include "engine/helpers/utf16.h"

namespace quillbarge {

namespace {

// The default value is the malformed result: one byte consumed, code 0, not well formed.
struct Char {
    char32_t code = 0;
    std::size_t bytes = 1;
    bool wellFormed = false;
};

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes the character at the start of the text (which must not be empty). A malformed
// sequence gives one byte that is not well-formed.
Char decode(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    // Lead bytes C0, C1 and F5 to FF, and bare continuation bytes 80 to BF, fall through to the
    // malformed result.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
        if (b0 == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (b0 == 0xED) {
            high = 0x9F;  // no encoded surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
        if (b0 == 0xF0) {
            low = 0x90;
        } else if (b0 == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return {};
    }
    if (text.size() < length) {
        return {};
    }
    // Each continuation byte adds six bits: for E2 82 AC the code goes 2, 0x82, then 0x20AC.
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (i == 1 ? (b < low || b > high) : !isContinuation(b)) {
            return {};
        }
        code = (code << 6) | (b & 0x3F);
    }
    return {code, length, true};
}

std::size_t unitsOf(const Char& c) {
    return c.wellFormed && c.code >= 0x10000 ? 2 : 1;
}

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    while (!utf8.empty()) {
        const Char c = decode(utf8);
        units += unitsOf(c);
        utf8.remove_prefix(c.bytes);
    }
    return units;
}

std::size_t utf16PrefixBytes(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t bytes = 0;
    while (bytes < utf8.size()) {
        const Char c = decode(utf8.substr(bytes));
        // A character that would pass the limit ends the prefix: "a" followed by a character above
        // U+FFFF with maxUnits 2 would need 3 units, so the prefix is the 1 byte of "a".
        if (units + unitsOf(c) > maxUnits) {
            break;
        }
        units += unitsOf(c);
        bytes += c.bytes;
    }
    return bytes;
}

std::vector<std::string_view> splitByUtf16(std::string_view utf8, std::size_t maxUnits) {
    std::vector<std::string_view> pieces;
    while (!utf8.empty()) {
        std::size_t bytes = utf16PrefixBytes(utf8, maxUnits);
        // An empty prefix of non-empty text happens only when the first character alone exceeds
        // maxUnits.
        if (bytes == 0) {
            bytes = decode(utf8).bytes;  // a limit below one character: keep going
        }
        pieces.push_back(utf8.substr(0, bytes));
        utf8.remove_prefix(bytes);
    }
    return pieces;
}

std::string_view trimWhitespace(std::string_view utf8) {
    while (!utf8.empty()) {
        const Char c = decode(utf8);
        if (!c.wellFormed || !isWhitespace(c.code)) {
            break;
        }
        utf8.remove_prefix(c.bytes);
    }
    while (!utf8.empty()) {
        // Step back to the start of the last character, then decode it forwards.
        std::size_t start = utf8.size() - 1;
        while (start > 0 && utf8.size() - start < 4 &&
               isContinuation(static_cast<unsigned char>(utf8[start]))) {
            --start;
        }
        const Char c = decode(utf8.substr(start));
        // A character that does not end exactly at the end of the text means the tail is
        // malformed, so trimming stops there.
        if (!c.wellFormed || start + c.bytes != utf8.size() || !isWhitespace(c.code)) {
            break;
        }
        utf8.remove_suffix(c.bytes);
    }
    return utf8;
}

}  // namespace quillbarge
