/*
 * Checks WideToUtf8 on a table of wide strings. ASCII, two- and three-byte characters and a
 * surrogate pair come out as their UTF-8 bytes. An empty string, a null pointer and a lone high or
 * low surrogate all give an empty result.
 */
#include "host/start_up.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbarge::host {
namespace {

struct ConversionCase {
    const char* name;
    std::wstring input;
    std::string expected;
};

class WideToUtf8Test : public testing::TestWithParam<ConversionCase> {};

TEST_P(WideToUtf8Test, ConvertsOrGivesEmpty) {
    EXPECT_EQ(WideToUtf8(GetParam().input.c_str()), GetParam().expected);
}

// With 16-bit wchar_t, the \U0001F5CB literal is a surrogate pair that must join into one
// four-byte sequence. An unpaired half empties the whole result, not just its own character. The
// last argument names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUtf8Test,
    testing::Values(
        ConversionCase{"Empty", L"", ""}, ConversionCase{"Ascii", L"token=abc", "token=abc"},
        ConversionCase{"TwoByteAndThreeByte", L"K\u00f6ln \u20ac", "K\xc3\xb6ln \xe2\x82\xac"},
        ConversionCase{"SurrogatePair", L"\U0001F5CB", "\xf0\x9f\x97\x8b"},
        ConversionCase{"LoneHighSurrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b", ""},
        ConversionCase{"LoneLowSurrogate", std::wstring(1, wchar_t(0xDC00)), ""}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(WideToUtf8, NoTextGivesEmpty) {
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

}  // namespace
}  // namespace quillbarge::host
