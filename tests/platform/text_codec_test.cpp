/*
 * Checks the text decoders. UTF-8 decoding must reject every malformed form named in the table
 * while passing valid input through byte for byte. Latin-1 decoding maps every byte, and ASCII
 * decoding accepts only bytes up to 0x7F.
 */
#include "platform/text_codec.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillbarge::platform {
namespace {

// Copies each char into a byte unchanged, so escapes in the literals become the exact input bytes.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(TextCodec, Utf8IsDecodedStrictly) {
    struct Row {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const std::vector<Row> rows = {
        {"ASCII", "plain", true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"byte order mark", "\xEF\xBB\xBFx", true},
        {"lone continuation byte", "a\x80", false},
        {"Latin-1 byte", "caf\xE9", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut-off sequence", "ok\xF0\x9F\x98", false},
        {"byte FF", "\xFF", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.valid) {
            // Valid input comes back unchanged, including a leading byte order mark, which is kept
            // rather than stripped.
            EXPECT_EQ(decodeUtf8(bytesOf(row.bytes)), row.bytes);
        } else {
            EXPECT_THROW(decodeUtf8(bytesOf(row.bytes)), TextDecodingError);
        }
    }
    // 'a' and 'b' are one byte each and the next two bytes form the valid two-byte sequence, so
    // offset 4 is the first byte that starts no complete sequence.
    EXPECT_EQ(firstInvalidUtf8("ab\xC3\xA9\xE9"), 4u);
}

TEST(TextCodec, Latin1TakesEveryByteAndAsciiOnlyTheLowHalf) {
    // Each of the 3 bytes above 0x7F becomes a two-byte UTF-8 sequence, so the 8 input bytes
    // decode to 11.
    EXPECT_EQ(decodeLatin1(bytesOf("caf\xE9 \x80\xFF")), "caf\xC3\xA9 \xC2\x80\xC3\xBF");
    EXPECT_EQ(decodeAscii(bytesOf("plain\x7F")), "plain\x7F");
    // One byte above 0x7F is enough to make ASCII decoding throw rather than substitute a
    // character.
    EXPECT_THROW(decodeAscii(bytesOf("caf\xE9")), TextDecodingError);
}

}  // namespace
}  // namespace quillbarge::platform
