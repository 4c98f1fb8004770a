/*
 * Table-driven tests of MediaType parsing and writing, where tryParse returns an empty result for
 * bad text and parse throws std::invalid_argument. The rows show that type, subtype and parameter
 * names are lowercased, that spaces and a trailing semicolon are dropped, that quoted values are
 * unquoted with backslash escapes, and that values keep their case. toString joins the parts with
 * "; " and quotes only the values that need it.
 */
#include "platform/media_type.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillbarge::platform {
namespace {

TEST(MediaType, ReadsTypeSubtypeAndParameters) {
    using Parameters = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        std::string text;
        std::string essence;
        Parameters parameters;
    };
    const std::vector<Row> rows = {
        {"application/json", "application/json", {}},
        {"Application/JSON", "application/json", {}},
        {" application/json ; charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
        {"application/json;charset=utf-8;", "application/json", {{"charset", "utf-8"}}},
        {"text/plain; CHARSET=\"ISO-8859-1\"", "text/plain", {{"charset", "ISO-8859-1"}}},
        {"multipart/form-data; boundary=\"a b\\\"c\"; x=1",
         "multipart/form-data",
         {{"boundary", "a b\"c"}, {"x", "1"}}},
        {"image/svg+xml", "image/svg+xml", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto parsed = MediaType::tryParse(row.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->essence(), row.essence);
        EXPECT_EQ(parsed->parameters, row.parameters);
    }
    // Lookup by "CHARSET" finds the parameter written as "Charset", so parameter names match
    // without regard to case.
    EXPECT_EQ(MediaType::parse("text/plain; Charset=utf-8").parameter("CHARSET"), "utf-8");
    EXPECT_EQ(MediaType::parse("text/plain").parameter("charset"), std::nullopt);
}

TEST(MediaType, RefusesTextsThatAreNoMediaType) {
    // Each text fails at one spot: a missing type or subtype, a parameter with no "=" or no value,
    // an empty name, an unclosed quote, or stray words.
    for (const char* text :
         {"", "json", "application/", "/json", "application/json; charset",
          "application/json; charset=", "application/json; =x", "application/json; charset=\"open",
          "application/json x", "appli cation/json", "text/plain; a=b c"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MediaType::tryParse(text));
        EXPECT_THROW(MediaType::parse(text), std::invalid_argument);
    }
}

TEST(MediaType, WritesItselfBackQuotingWhereNeeded) {
    EXPECT_EQ(MediaType::parse("Audio/MP4").toString(), "audio/mp4");
    EXPECT_EQ(MediaType::parse("text/plain;charset=utf-8").toString(), "text/plain; charset=utf-8");
    // The empty value of e is written as "", and n is quoted because of its space.
    EXPECT_EQ(MediaType::parse("a/b; n=\"x y\"; e=\"\"").toString(), "a/b; n=\"x y\"; e=\"\"");
}

}  // namespace
}  // namespace quillbarge::platform
