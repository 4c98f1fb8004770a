#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/utf16.h"

namespace quillbarge {
namespace {

const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair in UTF-16

std::string repeat(std::string_view s, std::size_t n) {
    std::string result;
    for (std::size_t i = 0; i < n; ++i) {
        result += s;
    }
    return result;
}

TEST(Utf16, LengthCountsCodeUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},      // é, two bytes
        {"\xE2\x82\xAC", 1},  // €, three bytes
        {emoji, 2},
        {"a" + emoji + "b", 4},
        // Malformed sequences count one unit per byte.
        {"\x80", 1},
        {"\xF0\x9F\x98", 3},  // truncated four-byte sequence
        {"\xED\xA0\x80", 3},  // an encoded surrogate
        {"\xC0\xAF", 2},      // overlong
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << testing::PrintToString(c.text);
    }
}

TEST(Utf16, PrefixNeverSplitsACharacter) {
    const std::string text = "a" + emoji + "b";
    EXPECT_EQ(utf16PrefixBytes(text, 0), 0u);
    EXPECT_EQ(utf16PrefixBytes(text, 1), 1u);
    EXPECT_EQ(utf16PrefixBytes(text, 2), 1u);  // the pair would straddle the limit
    EXPECT_EQ(utf16PrefixBytes(text, 3), 5u);
    EXPECT_EQ(utf16PrefixBytes(text, 100), text.size());
}

TEST(Utf16, SplitCutsPiecesOfAtMostTheLimit) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::size_t> pieceUnits;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"short", "abc", {3}},
        {"exactly the limit", std::string(2000, 'a'), {2000}},
        {"one over", std::string(2001, 'a'), {2000, 1}},
        {"4500", std::string(4500, 'x'), {2000, 2000, 500}},
        {"pair ends on the limit", std::string(1998, 'a') + emoji, {2000}},
        // The pair would fall across the cut: it opens the next piece whole.
        {"pair across the cut",
         std::string(1999, 'a') + emoji + std::string(100, 'b'),
         {1999, 102}},
        {"pairs only", repeat(emoji, 1500), {2000, 1000}},
        {"multi-byte BMP characters", repeat("\xE2\x82\xAC", 2500), {2000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = splitByUtf16(c.text, 2000);
        std::vector<std::size_t> units;
        std::string joined;
        for (std::string_view piece : pieces) {
            units.push_back(utf16Length(piece));
            joined += piece;
            // No piece starts or ends inside a character.
            EXPECT_EQ(utf16PrefixBytes(piece, 2000), piece.size());
            EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80);
        }
        EXPECT_EQ(units, c.pieceUnits);
        EXPECT_EQ(joined, c.text);
    }
}

TEST(Utf16, SplitBelowOneCharacterStillMakesProgress) {
    // The pieces are views into the text, which must outlive them.
    const std::string text = emoji + "a";
    const auto pieces = splitByUtf16(text, 1);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], emoji);
    EXPECT_EQ(pieces[1], "a");
}

TEST(Utf16, TrimRemovesUnicodeWhiteSpaceAndByteOrderMarks) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"  a b \n", "a b"},
        {"\t\r\n\v\f ", ""},
        {"\xEF\xBB\xBF"
         "x\xC2\xA0",
         "x"},                               // U+FEFF before, no-break space after
        {"\xE3\x80\x80x\xE2\x80\xA8", "x"},  // ideographic space, line separator
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no white space
        {" \xC3\xA9 ", "\xC3\xA9"},
        {" x\x80 ", "x\x80"},  // a malformed byte is kept
        {" " + emoji + " ", emoji},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhitespace(c.text), c.trimmed) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace quillbarge
