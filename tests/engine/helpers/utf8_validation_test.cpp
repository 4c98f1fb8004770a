/*
 * Checks that firstInvalidUtf8 gives the byte offset where the first malformed UTF-8 sequence
 * begins, or no value when the text is valid. The rows cover each valid length, the code points
 * around the surrogates, overlong forms, surrogates, values past U+10FFFF, bad lead bytes,
 * truncation and missing continuation bytes, some placed after sixteen ASCII bytes.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/utf8_validation.h"

namespace quillbarge {
namespace {

TEST(FirstInvalidUtf8, FindsTheFirstMalformedSequence) {
    struct Row {
        const char* what;
        std::string text;
        std::optional<std::size_t> at;
    };
    const std::string ascii16 = "0123456789abcdef";  // past the eight-byte fast path
    // The offset is the lead byte's even when a later byte breaks the sequence, as with E2 28 A1
    // at 0. In the last row, 16 + 2 + 16 valid bytes put the lone C3 at 34.
    const std::vector<Row> rows{
        {"empty", "", std::nullopt},
        {"ASCII", ascii16 + ascii16 + "x", std::nullopt},
        {"two, three and four bytes",
         "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 "
         "\xF4\x8F\xBF\xBF",
         std::nullopt},
        {"the last code points before and after the surrogates", "\xED\x9F\xBF\xEE\x80\x80",
         std::nullopt},
        {"a stray continuation byte", ascii16 + "\x80", 16},
        {"overlong two bytes (C0)", "a\xC0\xAF", 1},
        {"overlong two bytes (C1)", "a\xC1\xBF", 1},
        {"overlong three bytes", "\xE0\x9F\xBF", 0},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
        {"a surrogate", "ok\xED\xA0\x80", 2},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"F5 lead", "\xF5\x80\x80\x80", 0},
        {"FF", "\xFF", 0},
        {"truncated at the end", "abc\xE2\x82", 3},
        {"a missing continuation", "\xE2\x28\xA1", 0},
        {"a bad third byte", "\xF0\x90\x28\x80", 0},
        {"Latin-1", "caf\xE9", 3},
        {"valid before, invalid after the fast path", ascii16 + "\xC3\xA9" + ascii16 + "\xC3", 34},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(firstInvalidUtf8(row.text), row.at) << row.what;
    }
}

}  // namespace
}  // namespace quillbarge
