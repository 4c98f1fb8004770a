/*
 * Tests the HTML helpers that turn note markup into block JSON. parseHtmlDocument and
 * parseHtmlFragment build an HtmlNode tree, and findBody locates the body. parseRichText walks a
 * node into a JSON array of text items carrying bold, italic and underline flags. splitRichText
 * groups those items into runs bounded by UTF-16 length and item count, and
 * createBlocksFromRichText wraps each run in one block object. Expected items are built by hand
 * with item() rather than by the code under test. Several tests compare dump() output, so key
 * order is checked as well as values.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/html.h"
#include "engine/helpers/utf16.h"

namespace quillbarge {
namespace {

using Kind = HtmlNode::Kind;

// Aggregate initialisation follows the field order, so {true, true, false} means bold and italic
// without underline.
struct Flags {
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
// Named presets for the three single flags, plus none, used by most expectations.
constexpr Flags plain{};
constexpr Flags bold{true, false, false};
constexpr Flags italic{false, true, false};
constexpr Flags underline{false, false, true};

// The rich-text item parseRichText should give, built independently of it.
Json item(const std::string& content, Flags f = plain) {
    // Parsing a template fixes the key order as written, and the fields are then overwritten. This
    // is the order that the dump comparisons expect from parseRichText.
    Json j = Json::parse(R"({"type":"text","text":{"content":""},
                             "annotations":{"bold":false,"italic":false,"underline":false}})");
    j["text"]["content"] = content;
    j["annotations"]["bold"] = f.bold;
    j["annotations"]["italic"] = f.italic;
    j["annotations"]["underline"] = f.underline;
    return j;
}

// items({}) gives an empty JSON array, which is what parseRichText returns when there is no text.
Json items(std::initializer_list<Json> list) {
    Json array = Json::array();
    for (const Json& j : list) {
        array.push_back(j);
    }
    return array;
}

// Kept as byte escapes. The tests rely on zwsp being dropped from text and on emoji counting as
// two UTF-16 units.
const std::string zwsp = "\xE2\x80\x8B";
const std::string emoji = "\xF0\x9F\x98\x80";

// ---------------------------------------------------------------------------------------
// The node tree

TEST(HtmlTree, DocumentBodyHoldsTheNoteChildrenInOrder) {
    // The bare "b" between elements becomes a text node of its own, so the body has four children
    // in source order.
    const HtmlNode document = parseHtmlDocument("<p>a</p>b<b>c</b><h1>d</h1>");
    ASSERT_EQ(document.kind, Kind::document);
    const HtmlNode* body = findBody(document);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name, "body");
    ASSERT_EQ(body->children.size(), 4u);

    struct Expected {
        Kind kind;
        std::string name;
        Json richText;
    };
    const std::vector<Expected> expected = {
        {Kind::element, "p", items({item("a")})},
        {Kind::text, "", items({item("b")})},
        {Kind::element, "b", items({item("c", bold)})},
        {Kind::element, "h1", items({item("d")})},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const HtmlNode& child = body->children[i];
        EXPECT_EQ(child.kind, expected[i].kind);
        EXPECT_EQ(child.name, expected[i].name);
        // Each child is walked alone: a text node gives its text unflagged, and a b element gives
        // bold.
        EXPECT_EQ(parseRichText(child), expected[i].richText);
    }
    EXPECT_EQ(body->children[1].text, "b");
}

TEST(HtmlTree, DocumentKeepsTypeAndCommentsOutsideTheBody) {
    // The document type and the comment come before html, so they stay as kind other at the top
    // level; title goes into head and "x" into body.
    const HtmlNode document = parseHtmlDocument("<!DOCTYPE html><!--c--><title>t</title>x");
    ASSERT_EQ(document.children.size(), 3u);
    EXPECT_EQ(document.children[0].kind, Kind::other);  // the document type
    EXPECT_EQ(document.children[1].kind, Kind::other);
    EXPECT_EQ(document.children[1].text, "c");
    const HtmlNode& html = document.children[2];
    EXPECT_EQ(html.name, "html");
    ASSERT_EQ(html.children.size(), 2u);
    EXPECT_EQ(html.children[0].name, "head");
    ASSERT_NE(findBody(document), nullptr);
    EXPECT_EQ(findBody(document)->children.size(), 1u);
    // A document gives no rich text of its own, even with text in its body.
    EXPECT_EQ(parseRichText(document), Json::array());
}

TEST(HtmlTree, EmptyDocumentStillHasABody) {
    // findBody never returns null for a parsed document, even for empty input; only its child list
    // is empty.
    const HtmlNode document = parseHtmlDocument("");
    const HtmlNode* body = findBody(document);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->children.empty());
}

TEST(HtmlTree, FragmentKeepsTopLevelNodesAndDecodesText) {
    // Tag and attribute names are lowercased while values stay as written, whether quoted or not.
    // The leading spaces become their own text node, the entities are decoded, and the text after
    // </P> forms a single node. A fragment has no body, so findBody returns null.
    const HtmlNode fragment = parseHtmlFragment(
        "  <P Class=x STYLE=\"font-weight:700\">a</P> &quot;b&amp;c<!--n--><br/>"
        "<my-Tag>d</my-Tag>");
    ASSERT_EQ(fragment.kind, Kind::fragment);
    ASSERT_EQ(fragment.children.size(), 6u);
    EXPECT_EQ(fragment.children[0].kind, Kind::text);
    EXPECT_EQ(fragment.children[0].text, "  ");
    const HtmlNode& p = fragment.children[1];
    EXPECT_EQ(p.name, "p");
    ASSERT_NE(p.attribute("style"), nullptr);
    // attribute returns a pointer to the value, or null when the attribute is absent.
    EXPECT_EQ(*p.attribute("style"), "font-weight:700");
    EXPECT_EQ(*p.attribute("class"), "x");
    EXPECT_EQ(p.attribute("id"), nullptr);
    EXPECT_EQ(fragment.children[2].text, " \"b&c");
    EXPECT_EQ(fragment.children[3].kind, Kind::other);
    EXPECT_EQ(fragment.children[4].name, "br");
    EXPECT_EQ(fragment.children[5].name, "my-tag");
    EXPECT_EQ(findBody(fragment), nullptr);
    EXPECT_TRUE(parseHtmlFragment("").children.empty());
}

// Keep's own inline style for every run of text, with the weight, style and decoration
// of the run written in.
std::string keepSpan(const std::string& weight, const std::string& fontStyle,
                     const std::string& decoration, const std::string& text) {
    // Underlined runs carry extra declarations around text-decoration, as Keep markup has, so
    // detection must find the flag among them.
    std::string extra = decoration == "underline"
                            ? "-webkit-text-decoration-skip:none;text-decoration-skip-ink:none;"
                            : "";
    return "<span style=\"font-size:16.0pt;font-family:'Google Sans',sans-serif;"
           "color:#000000;background-color:transparent;font-weight:" +
           weight + ";font-style:" + fontStyle +
           ";font-variant:normal;text-decoration:" + decoration + ";" + extra +
           "vertical-align:baseline;white-space:pre;white-space:pre-wrap;\">" + text + "</span>";
}

TEST(HtmlTree, KeepNoteHtmlGivesStyledRuns) {
    const std::string p =
        "<p dir=\"ltr\" style=\"line-height:1.38;margin-top:0.0pt;margin-bottom:0.0pt;\">";
    // Two paragraphs separated by two br elements. Weight 400 is not bold and 700 is; entities are
    // decoded, and zwsp disappears from inside the quotes.
    const std::string html = p + keepSpan("400", "normal", "none", "Shopping: ") +
                             keepSpan("700", "normal", "none", "milk") +
                             keepSpan("400", "normal", "none", " &amp; ") +
                             keepSpan("400", "italic", "none", "fresh") + "</p><br /><br />" + p +
                             keepSpan("700", "italic", "underline", "&quot;all" + zwsp + "&quot;") +
                             keepSpan("400", "normal", "underline", " of it") + "</p>";
    const HtmlNode document = parseHtmlDocument(html);
    const HtmlNode* body = findBody(document);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 4u);
    EXPECT_EQ(body->children[0].name, "p");
    EXPECT_EQ(body->children[1].name, "br");
    EXPECT_EQ(body->children[2].name, "br");
    EXPECT_EQ(body->children[3].name, "p");

    EXPECT_EQ(parseRichText(body->children[0]),
              items({item("Shopping: "), item("milk", bold), item(" & "), item("fresh", italic)}));
    // A br on its own gives a single "\n" item.
    EXPECT_EQ(parseRichText(body->children[1]), items({item("\n")}));
    // Weight 700 with italic and underline gives all three flags. The following run keeps only
    // underline, because flags come from each span and not from the run before it.
    EXPECT_EQ(parseRichText(body->children[3]),
              items({item("\"all\"", {true, true, true}), item(" of it", underline)}));
}

TEST(HtmlTree, DeeplyNestedMarkupIsHandled) {
    std::string html;
    // The tags alternate between <u> and <span> and are never closed, so the text ends 20000
    // levels down and still inherits the underline; span adds nothing.
    const int depth = 20000;
    for (int i = 0; i < depth; ++i) {
        html += i % 2 ? "<span>" : "<u>";
    }
    html += "deep";
    const HtmlNode fragment = parseHtmlFragment(html);
    EXPECT_EQ(parseRichText(fragment), items({item("deep", underline)}));
}

TEST(HtmlTree, ATreeDeeperThanTheStackIsDestroyed) {
    // Built by hand: a parser would take quadratic time to nest this deep.
    HtmlNode root;
    root.kind = HtmlNode::Kind::fragment;
    HtmlNode* innermost = &root;
    for (int i = 0; i < 1000000; ++i) {
        innermost->children.emplace_back();
        innermost = &innermost->children.back();
        innermost->kind = HtmlNode::Kind::element;
        innermost->name = "div";
    }
    innermost->children.emplace_back().kind = HtmlNode::Kind::text;
    // After the move, `moved` owns the whole million-level chain; its single child confirms the
    // move took it.
    HtmlNode moved = std::move(root);
    EXPECT_EQ(moved.children.size(), 1u);
}  // destroying `moved` must not overflow the stack

// ---------------------------------------------------------------------------------------
// Rich text

TEST(RichText, FromFragments) {
    struct Case {
        std::string html;
        Json expected;
    };
    // Worked cases: bold comes from "font-weight:700" or "font-weight: bold" appearing in the
    // style text, so "7000" also counts while "font-weight:bold", a space before 700 or upper case
    // do not. Italic and underline need "font-style:italic" and "text-decoration:underline" with
    // no space. Only the style attribute is searched. A br gives "\n" with the enclosing flags but
    // ignores its own style, whitespace is kept, and the alt text of img is dropped.
    const std::vector<Case> cases = {
        {"", items({})},
        {"a" + zwsp + zwsp + "b", items({item("ab")})},
        {zwsp + zwsp, items({})},
        {"<span>" + zwsp + "</span>x", items({item("x")})},
        {"<span>  a  </span>", items({item("  a  ")})},
        {"<b>x<br>y</b>", items({item("x", bold), item("\n", bold), item("y", bold)})},
        {"<i><br></i><br>", items({item("\n", italic), item("\n")})},
        {"<br style=\"font-weight:700\">", items({item("\n")})},
        {"<!--comment-->", items({})},
        {"<p></p><span style=\"font-weight:700\"></span>", items({})},
        // Inline styles: exact, case-sensitive substrings.
        {"<span style=\"color:red;font-weight:700;font-size:1pt\">x</span>",
         items({item("x", bold)})},
        {"<span style=\"font-weight: bold\">x</span>", items({item("x", bold)})},
        {"<span style=\"font-weight:bold\">x</span>", items({item("x")})},
        {"<b style=\"font-weight:bold\">x</b>", items({item("x", bold)})},
        {"<span style=\"font-weight: 700\">x</span>", items({item("x")})},
        {"<span style=\"FONT-WEIGHT:700\">x</span>", items({item("x")})},
        {"<span style=\"font-weight:7000\">x</span>", items({item("x", bold)})},
        {"<span style=\"font-style:italic\">x</span>", items({item("x", italic)})},
        {"<span style=\"font-style: italic\">x</span>", items({item("x")})},
        {"<span style=\"text-decoration:underline\">x</span>", items({item("x", underline)})},
        {"<span style=\"text-decoration: underline\">x</span>", items({item("x")})},
        {"<span data-style=\"x\" title=\"font-weight:700\">x</span>", items({item("x")})},
        // Elements.
        {"<strong>a</strong><em>b</em><i>c</i><u>d</u>",
         items({item("a", bold), item("b", italic), item("c", italic), item("d", underline)})},
        {"<B>x</B>", items({item("x", bold)})},
        // A flag once set is never cleared below.
        {"<b><span style=\"font-weight:400;font-style:normal\">x</span></b>",
         items({item("x", bold)})},
        {"<b>a<i>b<u>c</u></i>d</b>e",
         items({item("a", bold), item("b", {true, true, false}), item("c", {true, true, true}),
                item("d", bold), item("e")})},
        // Other markup keeps only its text.
        {"<a href=\"https://example.com\">link</a>", items({item("link")})},
        {"<ul><li>one</li><li><i>two</i></li></ul><h1>three</h1>",
         items({item("one"), item("two", italic), item("three")})},
        {"<img src=\"x.png\" alt=\"picture\">", items({})},
    };
    // The HTML is printed on failure, since the cases share one loop.
    for (const auto& c : cases) {
        EXPECT_EQ(parseRichText(parseHtmlFragment(c.html)), c.expected) << c.html;
    }
}

// Flags passed as arguments are ORed into every item, including the br newline, and they also
// apply when the node is a text node.
TEST(RichText, ParentFlagsReachEveryItem) {
    const HtmlNode fragment = parseHtmlFragment("a<br><span>b</span>");
    EXPECT_EQ(parseRichText(fragment, true, false, true),
              items({item("a", {true, false, true}), item("\n", {true, false, true}),
                     item("b", {true, false, true})}));
    EXPECT_EQ(parseRichText(fragment.children[0], false, true, false), items({item("a", italic)}));
}

// dump() compares the serialised text, so a different key order fails even when the values match.
TEST(RichText, ItemHasTheKeysInNotionsOrder) {
    const Json result = parseRichText(parseHtmlFragment("<u>x</u>"));
    EXPECT_EQ(result.dump(), R"([{"type":"text","text":{"content":"x"},)"
                             R"("annotations":{"bold":false,"italic":false,"underline":true}}])");
}

// ---------------------------------------------------------------------------------------
// Runs

Json itemOfLength(std::size_t units, char fill = 'x') {
    // An ASCII fill makes the byte length equal the UTF-16 length.
    return item(std::string(units, fill));
}

// Turns each run into the UTF-16 lengths of its items, so the cases below can state the expected
// runs compactly.
std::vector<std::vector<std::size_t>> runLengths(const std::vector<Json>& runs) {
    std::vector<std::vector<std::size_t>> result;
    for (const Json& run : runs) {
        std::vector<std::size_t> lengths;
        for (const Json& i : run) {
            lengths.push_back(utf16Length(i["text"]["content"].get<std::string>()));
        }
        result.push_back(lengths);
    }
    return result;
}

TEST(SplitRichText, GroupsItemsIntoRunsOfAtMost2000UnitsAnd100Items) {
    using Lengths = std::vector<std::size_t>;
    struct Case {
        std::vector<std::size_t> itemLengths;
        std::vector<std::vector<std::size_t>> runs;
    };
    // An item joins the current run while the total stays within 2000 units and 100 items;
    // otherwise it starts a new run. {1500, 600} splits because 2100 > 2000, while {2000, 0} stays
    // together. A longer item is cut into 2000-unit pieces, each in its own run, and its remainder
    // closes its run too: {4500, 10, 20} gives {2000}, {2000}, {500}, {10, 20}, not 510.
    const std::vector<Case> cases = {
        {{}, {}},
        {{0}, {{0}}},
        {{1500, 600}, {{1500}, {600}}},
        {{1400, 600}, {{1400, 600}}},
        {{2000}, {{2000}}},
        {{2000, 0}, {{2000, 0}}},
        {{2000, 1}, {{2000}, {1}}},
        {{2001}, {{2000}, {1}}},
        {{10, 4500}, {{10}, {2000}, {2000}, {500}}},
        {{4500, 10, 20}, {{2000}, {2000}, {500}, {10, 20}}},
        {{700, 700, 700, 700}, {{700, 700}, {700, 700}}},
        {Lengths(100, 20), {Lengths(100, 20)}},
        {Lengths(150, 3), {Lengths(100, 3), Lengths(50, 3)}},
        {Lengths(201, 0), {Lengths(100, 0), Lengths(100, 0), Lengths(1, 0)}},
    };
    // Inputs are built from lengths alone, because only the grouping is checked here.
    for (const auto& c : cases) {
        Json input = Json::array();
        for (std::size_t n : c.itemLengths) {
            input.push_back(itemOfLength(n));
        }
        EXPECT_EQ(runLengths(splitRichText(input)), c.runs)
            << testing::PrintToString(c.itemLengths);
    }
}

// 1000 emoji are 4000 bytes and 1000 code points but 2000 UTF-16 units, so the run is exactly full
// and "a" must start a new one.
TEST(SplitRichText, CountsUtf16CodeUnits) {
    std::string pairs;
    for (int i = 0; i < 1000; ++i) {
        pairs += emoji;
    }
    // 1000 pairs fill a run of 2000 units, so the next item starts a new one.
    const auto runs = splitRichText(items({item(pairs), item("a")}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], items({item(pairs)}));
}

// A cut at 2000 units would fall inside the emoji's pair, so the first piece stops at 1999 and the
// second holds 2 + 100 = 102 units.
TEST(SplitRichText, CutKeepsSurrogatePairsWhole) {
    const std::string text = std::string(1999, 'a') + emoji + std::string(100, 'b');
    const auto runs = splitRichText(items({item(text, bold)}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], items({item(std::string(1999, 'a'), bold)}));
    EXPECT_EQ(runs[1], items({item(emoji + std::string(100, 'b'), bold)}));
}

// Each piece keeps every key of the long item in its original order, including "extra" and the
// annotations. Its "text" holds only the new content, so the link is not carried over. Short items
// pass through untouched with "link": null.
TEST(SplitRichText, PiecesCopyTheItemWithANewText) {
    const std::string text = std::string(2000, 'a') + std::string(2000, 'b') + "c";
    Json long_ = Json::parse(R"({"text":{"content":"","link":{"url":"https://x"}},
                                 "annotations":{"bold":true},"extra":1})");
    long_["text"]["content"] = text;
    const Json shortItem = Json::parse(R"({"text":{"content":"s","link":null}})");
    const auto runs = splitRichText(items({shortItem, long_, shortItem}));
    // Five runs: the short item, three pieces, and the short item again, which does not join the
    // 1-unit remainder "c".
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], items({shortItem}));  // untouched
    const std::vector<std::string> pieces = {std::string(2000, 'a'), std::string(2000, 'b'), "c"};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Json expected = Json::parse(R"({"text":{},"annotations":{"bold":true},"extra":1})");
        expected["text"]["content"] = pieces[i];
        ASSERT_EQ(runs[i + 1].size(), 1u);
        EXPECT_EQ(runs[i + 1][0].dump(), expected.dump());  // same keys, same order
    }
    EXPECT_EQ(runs[4], items({shortItem}));
}

// ---------------------------------------------------------------------------------------
// Blocks

TEST(CreateBlocks, NoItemsGiveNoBlocks) {
    // With no items there are no blocks, even for to_do with a checked value.
    EXPECT_EQ(createBlocksFromRichText("paragraph", Json::array(), Json::object()), Json::array());
    EXPECT_EQ(createBlocksFromRichText("to_do", Json::array(), Json::object(), true),
              Json::array());
}

// "checked" is written only for to_do blocks and only when isChecked has a value; a paragraph
// ignores true.
TEST(CreateBlocks, CheckedOnlyOnToDoBlocksWhenGiven) {
    struct Case {
        std::string type;
        std::optional<bool> isChecked;
        std::string expected;
    };
    const std::string richText =
        R"([{"type":"text","text":{"content":"x"},)"
        R"("annotations":{"bold":false,"italic":false,"underline":false}}])";
    const std::vector<Case> cases = {
        {"to_do", false,
         R"({"object":"block","type":"to_do","to_do":{"rich_text":)" + richText +
             R"(,"checked":false},"in_trash":false})"},
        {"to_do", true,
         R"({"object":"block","type":"to_do","to_do":{"rich_text":)" + richText +
             R"(,"checked":true},"in_trash":false})"},
        {"to_do", std::nullopt,
         R"({"object":"block","type":"to_do","to_do":{"rich_text":)" + richText +
             R"(},"in_trash":false})"},
        {"paragraph", true,
         R"({"object":"block","type":"paragraph","paragraph":{"rich_text":)" + richText +
             R"(},"in_trash":false})"},
    };
    // Extra keys go after the type's payload, as the expected strings show.
    const Json extra = Json::parse(R"({"in_trash":false})");
    for (const auto& c : cases) {
        const Json blocks =
            createBlocksFromRichText(c.type, items({item("x")}), extra, c.isChecked);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].dump(), c.expected);
    }
}

// A key already in the block keeps its position and takes the extra value, so "object" stays first
// but reads "replaced"; new keys follow in the extra's order.
TEST(CreateBlocks, ExtraKeysFollowAndReplaceInPlace) {
    const Json extra = Json::parse(
        R"({"in_trash":true,"object":"replaced","created_time":"2024-01-02T03:04:05.006Z"})");
    const Json blocks = createBlocksFromRichText("heading_1", items({item("h")}), extra);
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : blocks[0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"object", "type", "heading_1", "in_trash",
                                              "created_time"}));
    EXPECT_EQ(blocks[0]["object"], "replaced");
    EXPECT_EQ(blocks[0]["in_trash"], true);
}

// The run split gives 5, 2000, 2000 and 500 units, each run in its own block, and every block gets
// the extra keys.
TEST(CreateBlocks, OneBlockPerRunEachWithTheExtraKeys) {
    const Json extra = Json::parse(R"({"in_trash":false})");
    const Json blocks = createBlocksFromRichText(
        "paragraph", items({item("short"), item(std::string(4500, 'x'), italic)}), extra);
    ASSERT_EQ(blocks.size(), 4u);
    const std::vector<std::size_t> firstLengths = {5, 2000, 2000, 500};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Json& run = blocks[i]["paragraph"]["rich_text"];
        ASSERT_EQ(run.size(), 1u);
        EXPECT_EQ(run[0]["text"]["content"].get<std::string>().size(), firstLengths[i]);
        EXPECT_EQ(blocks[i]["in_trash"], false);
    }
    // A null extra adds nothing, so the block keeps only object, type and paragraph (three keys);
    // an array extra throws std::invalid_argument.
    EXPECT_EQ(createBlocksFromRichText("paragraph", items({item("x")}), Json()).at(0).size(), 3u);
    EXPECT_THROW(createBlocksFromRichText("paragraph", items({item("x")}), Json::array()),
                 std::invalid_argument);
}

}  // namespace
}  // namespace quillbarge
