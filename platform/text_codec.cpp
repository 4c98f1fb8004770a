/*
 * Converts byte buffers into UTF-8 std::string, throwing TextDecodingError with the bad byte in
 * hex and its offset. decodeUtf8 checks the buffer with firstInvalidUtf8, which steps one sequence
 * at a time through sequenceLength. decodeLatin1 re-encodes each byte above 0x7F as two bytes.
 * decodeAscii only checks the byte range and copies.
 */
#include "platform/text_codec.h"

namespace quillbarge::platform {

namespace {

std::string hexByte(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    // The upper nibble comes first, then the lower one: byte 0xE9 gives "0xE9".
    return std::string("0x") + digits[b >> 4] + digits[b & 0xF];
}

// Length of the valid UTF-8 sequence at p, or 0 when it is not one.
std::size_t sequenceLength(const std::uint8_t* p, std::size_t available) {
    const std::uint8_t b0 = p[0];
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // Only the second byte may get a range narrower than 0x80 to 0xBF, set per lead byte below;
    // later bytes use the full continuation range.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // Lead bytes 0xC0 and 0xC1, continuation bytes and 0xF5 and above reach the final else and are
    // invalid.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (b0 == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) {
            low = 0x90;
        } else if (b0 == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid, so its lead byte's offset is
    // reported.
    if (available < length) {
        return 0;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequenceLength(p + i, text.size() - i);
        if (n == 0) {
            return i;
        }
        i += n;
    }
    return std::string_view::npos;
}

std::string decodeUtf8(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t bad = firstInvalidUtf8(text);
    if (bad != std::string_view::npos) {
        throw TextDecodingError("Invalid UTF-8 byte " + hexByte(bytes[bad]) + " at offset " +
                                std::to_string(bad));
    }
    return std::string(text);
}

std::string decodeLatin1(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string decodeAscii(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] > 0x7F) {
            throw TextDecodingError("Invalid US-ASCII byte " + hexByte(bytes[i]) + " at offset " +
                                    std::to_string(i));
        }
    }
    // Every byte is below 0x80 here, so the bytes are already UTF-8 and are copied unchanged.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace quillbarge::platform
