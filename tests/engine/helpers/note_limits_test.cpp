/*
 * Tests the nesting and shape checks from note_limits.h against tables of inputs and expected
 * results. jsonNestingDepth counts brackets and braces but skips those inside string literals,
 * including after an escaped quote, and stops counting one past the limit it is given.
 * htmlNestingDepth counts open elements, ignoring tags inside comments and attribute values, void
 * elements such as br and img, and end tags that do not match the innermost element. isKeepNote
 * accepts only an object holding userEditedTimestampUsec together with title, textContent or
 * listContent.
 */
#include "engine/helpers/note_limits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillbarge {
namespace {

// Builds n copies of s back to back, for inputs nested far past the limits.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

TEST(NoteLimits, JsonDepthCountsContainersOutsideStrings) {
    struct Case {
        std::string json;
        std::size_t depth;
    };
    // With limit 64, the cases at 64 and 65 give their full depth, while 100000 unclosed brackets
    // give 65: the count ends one past the limit, and brackets still open count too.
    const std::vector<Case> cases = {
        {"5", 0},
        {R"({"a":1})", 1},
        {R"({"listContent":[{"text":"x"}]})", 3},
        {R"({"a":"[[[{{{"})", 1},
        {R"({"a":"\"[[[","b":[]})", 2},
        {R"([[],[],[[]]])", 3},
        {repeat("[", 64) + repeat("]", 64), 64},
        {repeat("[", 65) + repeat("]", 65), 65},
        {repeat("[", 100000), 65},  // stops counting above the limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonNestingDepth(c.json, 64), c.depth) << c.json.substr(0, 80);
    }
}

TEST(NoteLimits, HtmlDepthNeverUnderstatesWhatTheParserBuilds) {
    struct Case {
        std::string html;
        std::size_t depth;
    };
    const std::string keepLine =
        R"(<p dir="ltr" style="line-height:1.38;"><span style="font-weight:700;">a &gt; b</span></p>)";
    // keepLine nests a span in a p, so its depth is 2; each br is void and adds nothing. In the b
    // and div case, neither b end tag closes anything, so b and three divs stay open for 4.
    const std::vector<Case> cases = {
        {"", 0},
        {"plain text with a < sign", 0},
        {keepLine + "<br />" + keepLine + "<br>" + keepLine, 2},
        {R"(<span title="<div><div>">x</span>)", 1},
        {"<!-- <div><div><div> --><b>x</b>", 1},
        {"<p>one<p>two<p>three", 1},  // a p closes the p around it
        {"<ul><li>a<li>b</ul>", 2},
        // An end tag that does not close the innermost element closes nothing here.
        {"<b><div></b><div></b><div>", 4},
        {"<img><input><hr>", 0},
        {repeat("<div>", 512), 512},
        {repeat("<DIV>", 513), 513},
        {repeat("<i>", 100000), 513},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(htmlNestingDepth(c.html, 512), c.depth) << c.html.substr(0, 80);
    }
}

TEST(NoteLimits, AKeepNoteHasAnEditTimeAndSomeContentKey) {
    struct Case {
        const char* json;
        bool note;
    };
    // The timestamp counts even when it is 0, and content keys count even when empty; an array,
    // even one holding a valid note, is no note.
    const Case cases[] = {
        {R"({"userEditedTimestampUsec":0,"title":""})", true},
        {R"({"userEditedTimestampUsec":1,"textContent":""})", true},
        {R"({"userEditedTimestampUsec":1,"listContent":[]})", true},
        {R"({"title":"x","textContent":"y"})", false},
        {R"({"userEditedTimestampUsec":1,"color":"RED"})", false},
        {R"({"locations":[]})", false},
        {R"([{"userEditedTimestampUsec":1,"title":"x"}])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isKeepNote(Json::parse(c.json)), c.note) << c.json;
    }
}

}  // namespace
}  // namespace quillbarge
