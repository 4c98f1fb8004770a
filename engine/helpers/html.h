#pragma once

// Parsed HTML of notes and what the Notion pages make of it: an owned node tree (the
// parser's own structures never leave html.cpp), rich-text items with bold, italic and
// underline, rich-text runs within Notion's length limit, and blocks built from them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/helpers/json.h"

namespace quillbarge {

// One node of a parsed HTML tree, following the HTML standard's tree model. A node owns
// its children; destroying a tree takes no stack frame per level of nesting.
struct HtmlNode {
    HtmlNode() = default;
    ~HtmlNode();
    HtmlNode(const HtmlNode&) = default;
    HtmlNode(HtmlNode&&) noexcept = default;
    HtmlNode& operator=(const HtmlNode&) = default;
    HtmlNode& operator=(HtmlNode&&) noexcept = default;

    enum class Kind {
        text,  // character data (also whitespace-only and CDATA sections)
        element,
        fragment,  // a document fragment: child nodes only
        document,
        other,  // comment, document type
    };

    Kind kind = Kind::other;
    std::string text;  // text: the decoded characters; comment: its content; doctype: its name
    std::string name;  // elements: the local name in lower case
    std::vector<std::pair<std::string, std::string>> attributes;  // elements, in source order
    // Elements, fragments and documents. As in the standard model, the contents of a
    // template element are not its children (they are left out).
    std::vector<HtmlNode> children;

    // The value of the element's attribute of this (lower-case) name, or null.
    const std::string* attribute(std::string_view attributeName) const;
};

// Parses a whole document. The result is a document node whose children are the document
// type (when the text has one, first), comments outside the root and the html element,
// which always holds a head and a body element. Never fails: the parser recovers from
// every markup error the way browsers do.
HtmlNode parseHtmlDocument(const std::string& html);

// Parses a fragment as the content of a body element. The result is a fragment node whose
// children are the top-level nodes of the text, in order.
HtmlNode parseHtmlFragment(const std::string& html);

// The body element inside the document's html element, or null. The body belongs to the
// document, so a temporary document is refused.
const HtmlNode* findBody(const HtmlNode& document);
const HtmlNode* findBody(HtmlNode&& document) = delete;

// The Notion rich-text items of a node and its subtree, in document order: one item
// {"type": "text", "text": {"content": ...}, "annotations": {"bold", "italic", "underline"}}
// per text node that is not empty once its zero-width spaces (U+200B) are removed, and a
// "\n" item per br element. Bold, italic and underline come from b/strong, i/em and u
// elements and from the inline styles "font-weight:700", "font-weight: bold",
// "font-style:italic" and "text-decoration:underline" of the enclosing elements, written
// exactly so; the parent flags are those of the enclosing markup. A flag once set holds
// for the whole subtree. Documents, comments and other nodes give nothing; a fragment
// passes the flags on to its children. Links and other markup keep only their text.
Json parseRichText(const HtmlNode& node, bool parentBold = false, bool parentItalic = false,
                   bool parentUnderline = false);

// Notion's limit on the content of one rich-text item, in UTF-16 code units.
inline constexpr std::size_t richTextContentLimit = 2000;
// Notion's limit on the items of one rich-text list.
inline constexpr std::size_t richTextItemLimit = 100;

// Groups rich-text items, in order, into runs (each a JSON array) of at most 100 items
// whose contents hold at most 2000 UTF-16 code units together. An item longer than that
// first closes the current run and is then cut into pieces of 2000 units (the last holds
// the rest; a surrogate pair is never split, see splitByUtf16), each in a run of its own
// as a copy of the item whose "text" is {"content": <piece>} (other keys of "text" are
// dropped). Only "text"."content" is read; every other key passes unchanged. Items are
// never reordered, merged or trimmed. items must be a JSON array whose items have a text
// "content" (else nlohmann's type_error or out_of_range).
std::vector<Json> splitRichText(const Json& items);

// One Notion block per run of splitRichText(items):
// {"object": "block", "type": <type>, <type>: {"rich_text": <run>[, "checked": ...]}, ...}
// with "checked" only for "to_do" blocks when isChecked is given, followed by the entries
// of extra (a JSON object, or null for none) in their order; an extra key that the block
// already has replaces that value in its place. No items give no blocks.
Json createBlocksFromRichText(const std::string& type, const Json& items, const Json& extra,
                              std::optional<bool> isChecked = std::nullopt);

}  // namespace quillbarge
