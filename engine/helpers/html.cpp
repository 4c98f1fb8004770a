/*
 * Turns HTML text into an owned HtmlNode tree with the Gumbo parser, then turns such trees into
 * Notion rich-text items and blocks. parse and parserOptions produce Gumbo's output, which the
 * deleter frees when the calling function returns; convertChildren has already copied every name,
 * attribute and text into HtmlNode values by then, with convertShallow filling one node at a time.
 * parseRichText walks an owned tree carrying the bold, italic and underline flags, splitRichText
 * groups its items into runs within Notion's limits, and createBlocksFromRichText wraps each run
 * in a block. The tree walks and the HtmlNode destructor use explicit stacks or flat lists, so
 * nesting depth never grows the call stack.
 */
#include "engine/helpers/html.h"

#include <memory>
#include <stdexcept>

#include <gumbo.h>

#include "engine/helpers/utf16.h"

namespace quillbarge {

namespace {

// The parser's output with its options, freed together.
struct GumboOutputDeleter {
    // The address of the options the output was parsed with, which gumbo_destroy_output needs
    // again; those options must outlive the output, which is why both callers declare them before
    // the output pointer.
    const GumboOptions* options;
    void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};
using GumboOutputPtr = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

// The returned pointer keeps the address of options, so passing a temporary here would leave the
// deleter pointing at a destroyed object.
GumboOutputPtr parse(const std::string& html, const GumboOptions& options) {
    return GumboOutputPtr(gumbo_parse_with_options(&options, html.data(), html.size()),
                          GumboOutputDeleter{&options});
}

// Starts from Gumbo's default options so that only the error limit differs; parseHtmlFragment adds
// its fragment context on top.
GumboOptions parserOptions() {
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are never read, and recording them copies the stack of open elements
    // each time: deeply nested markup would take memory quadratic in its depth.
    options.max_errors = 0;
    return options;
}

// Only ASCII letters change; every other byte, including those of UTF-8 multibyte sequences, is
// left as it is.
void toLowerAscii(std::string& s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// A known tag takes Gumbo's normalized name; an unknown one takes the name from its source text
// (for example "<My-Tag x=1>" gives "my-tag"); an element with neither gets an empty name.
std::string elementName(const GumboElement& element) {
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else if (element.original_tag.length > 0) {
        GumboStringPiece tag = element.original_tag;
        gumbo_tag_from_original_text(&tag);  // "<my-tag a=b>" -> "my-tag"
        name.assign(tag.data, tag.length);
    }
    toLowerAscii(name);
    return name;
}

// Fills target from source without its children; gives the children still to convert.
const GumboVector* convertShallow(const GumboNode& source, HtmlNode& target) {
    // Each case sets the kind and returns the children still to be converted, or null when the
    // node takes no children.
    switch (source.type) {
        case GUMBO_NODE_DOCUMENT:
            target.kind = HtmlNode::Kind::document;
            return &source.v.document.children;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement& element = source.v.element;
            target.kind = HtmlNode::Kind::element;
            target.name = elementName(element);
            target.attributes.reserve(element.attributes.length);
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                target.attributes.emplace_back(a->name, a->value);
            }
            // In the standard tree model a template's contents belong to a separate
            // fragment, not to the element's children.
            return source.type == GUMBO_NODE_TEMPLATE ? nullptr : &element.children;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            target.kind = HtmlNode::Kind::text;
            // Whitespace-only text and CDATA sections also become plain text nodes.
            target.text = source.v.text.text;
            return nullptr;
        case GUMBO_NODE_COMMENT:
            target.kind = HtmlNode::Kind::other;
            target.text = source.v.text.text;
            return nullptr;
    }
    // A node type not handled above becomes other with no children.
    target.kind = HtmlNode::Kind::other;
    return nullptr;
}

// Copies the children of source (and their subtrees) into target. Iterative, so that the
// depth of the markup never bounds the stack.
void convertChildren(const GumboVector& sourceChildren, HtmlNode& target) {
    // One set of source children still to copy, and the node that receives them.
    struct Pending {
        const GumboVector* children;
        HtmlNode* target;
    };
    // Nodes are popped last-in first-out, so subtrees are filled in no fixed order, but each child
    // lands at its own index, so the order of siblings is kept.
    std::vector<Pending> stack{{&sourceChildren, &target}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        // All children are added before any pointer to one is taken, so none moves later.
        p.target->children.resize(p.children->length);
        for (unsigned i = 0; i < p.children->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(p.children->data[i]);
            HtmlNode& converted = p.target->children[i];
            // Nodes without children, and templates, push nothing, so the stack holds only work
            // that remains.
            if (const GumboVector* grandChildren = convertShallow(*child, converted);
                grandChildren && grandChildren->length > 0) {
                stack.push_back({grandChildren, &converted});
            }
        }
    }
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

Json richTextItem(std::string content, bool bold, bool italic, bool underline) {
    Json text = Json::object();
    text["content"] = std::move(content);
    Json annotations = Json::object();
    annotations["bold"] = bold;
    annotations["italic"] = italic;
    annotations["underline"] = underline;
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = std::move(text);
    item["annotations"] = std::move(annotations);
    return item;
}

std::string withoutZeroWidthSpaces(const std::string& text) {
    static constexpr std::string_view zeroWidthSpace = "\xE2\x80\x8B";  // U+200B in UTF-8
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(zeroWidthSpace, from);
        if (at == std::string::npos) {
            break;
        }
        result.append(text, from, at - from);
        from = at + zeroWidthSpace.size();
    }
    result.append(text, from);
    return result;
}

}  // namespace

// Each popped node has already had its children moved out, so its own destructor finds an empty
// vector and does nothing; the flat list grows at most to the number of nodes in the tree.
HtmlNode::~HtmlNode() {
    // Descendants are taken out level by level into one flat list, so each node is
    // destroyed with no children left and the destructor never recurses.
    std::vector<HtmlNode> pending = std::move(children);
    while (!pending.empty()) {
        std::vector<HtmlNode> grandChildren = std::move(pending.back().children);
        pending.pop_back();
        for (HtmlNode& child : grandChildren) {
            pending.push_back(std::move(child));
        }
    }
}

// A linear search in source order; the first attribute with the name wins, and the comparison is
// case-sensitive.
const std::string* HtmlNode::attribute(std::string_view attributeName) const {
    for (const auto& [key, value] : attributes) {
        if (key == attributeName) {
            return &value;
        }
    }
    return nullptr;
}

// options is declared before output, so it is destroyed after the output that points to it.
HtmlNode parseHtmlDocument(const std::string& html) {
    const GumboOptions options = parserOptions();
    const GumboOutputPtr output = parse(html, options);
    HtmlNode document;
    document.kind = HtmlNode::Kind::document;
    const GumboDocument& source = output->document->v.document;
    convertChildren(source.children, document);
    if (source.has_doctype) {
        // The parser keeps the document type outside the children; it comes first.
        HtmlNode doctype;
        doctype.kind = HtmlNode::Kind::other;
        doctype.text = source.name;
        // Inserted only after the conversion, so no pointer into the children is held while they
        // shift.
        document.children.insert(document.children.begin(), std::move(doctype));
    }
    return document;
}

HtmlNode parseHtmlFragment(const std::string& html) {
    GumboOptions options = parserOptions();
    // Parses as if inside a body element in the HTML namespace, so the text is treated as body
    // content.
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    const GumboOutputPtr output = parse(html, options);
    // The parser puts the fragment's nodes into a root html element.
    HtmlNode fragment;
    fragment.kind = HtmlNode::Kind::fragment;
    convertChildren(output->root->v.element.children, fragment);
    return fragment;
}

// Only the first html element among the document's children is searched; a body that is not its
// direct child is not found.
const HtmlNode* findBody(const HtmlNode& document) {
    for (const HtmlNode& root : document.children) {
        if (root.kind == HtmlNode::Kind::element && root.name == "html") {
            for (const HtmlNode& child : root.children) {
                if (child.kind == HtmlNode::Kind::element && child.name == "body") {
                    return &child;
                }
            }
            return nullptr;
        }
    }
    return nullptr;
}

// Children are pushed in reverse, so the first child is popped first and items come out in
// document order; for example <b>a<i>b</i></b> gives "a" bold, then "b" bold and italic.
Json parseRichText(const HtmlNode& node, bool parentBold, bool parentItalic, bool parentUnderline) {
    // A depth-first walk in document order with an explicit stack: the same items as
    // concatenating the results of the children, without copying them at every level and
    // without a stack frame per level of nesting.
    struct Visit {
        const HtmlNode* node;
        bool bold;
        bool italic;
        bool underline;
    };
    Json items = Json::array();
    std::vector<Visit> stack{{&node, parentBold, parentItalic, parentUnderline}};
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const HtmlNode& n = *v.node;
        // The children's flags start as this node's flags and an element may only add to them,
        // never clear them.
        Visit inner = v;
        switch (n.kind) {
            case HtmlNode::Kind::text: {
                std::string content = withoutZeroWidthSpaces(n.text);
                if (!content.empty()) {
                    items.push_back(
                        richTextItem(std::move(content), v.bold, v.italic, v.underline));
                }
                continue;
            }
            case HtmlNode::Kind::element: {
                if (n.name == "br") {
                    items.push_back(richTextItem("\n", v.bold, v.italic, v.underline));
                    continue;
                }
                const std::string* styleValue = n.attribute("style");
                const std::string style = styleValue ? *styleValue : std::string();
                inner.bold = v.bold || contains(style, "font-weight:700") ||
                             contains(style, "font-weight: bold") || n.name == "b" ||
                             n.name == "strong";
                inner.italic = v.italic || contains(style, "font-style:italic") || n.name == "i" ||
                               n.name == "em";
                inner.underline =
                    v.underline || contains(style, "text-decoration:underline") || n.name == "u";
                break;
            }
            case HtmlNode::Kind::fragment:
                break;
            case HtmlNode::Kind::document:
            case HtmlNode::Kind::other:
                // A document or other node skips its children too, so parseRichText on a whole
                // document gives an empty array; pass its body instead.
                continue;
        }
        for (auto child = n.children.rbegin(); child != n.children.rend(); ++child) {
            inner.node = &*child;
            stack.push_back(inner);
        }
    }
    return items;
}

// Items of 1500 and 600 units give the runs [1500] and [600], since 2100 would pass 2000; an item
// of 4500 units closes the current run and gives three runs of 2000, 2000 and 500.
std::vector<Json> splitRichText(const Json& items) {
    std::vector<Json> runs;
    Json current = Json::array();
    std::size_t currentLength = 0;
    for (const Json& item : items.get_ref<const Json::array_t&>()) {
        const auto& content = item.at("text").at("content").get_ref<const std::string&>();
        const std::size_t length = utf16Length(content);
        // A fitting item never closes an empty run, because length alone is at most the limit and
        // an empty run has fewer than 100 items; so no run is ever empty.
        if (length <= richTextContentLimit) {
            if (currentLength + length > richTextContentLimit ||
                current.size() == richTextItemLimit) {
                runs.push_back(std::move(current));
                current = Json::array();
                currentLength = 0;
            }
            current.push_back(item);
            currentLength += length;
            continue;
        }
        // An oversized item flushes the current run first, so its pieces follow the earlier items
        // in order.
        if (!current.empty()) {
            runs.push_back(std::move(current));
            current = Json::array();
            currentLength = 0;
        }
        for (std::string_view piece : splitByUtf16(content, richTextContentLimit)) {
            Json text = Json::object();
            text["content"] = std::string(piece);
            Json copy = item;
            copy["text"] = std::move(text);  // keeps the key's place
            Json run = Json::array();
            run.push_back(std::move(copy));
            runs.push_back(std::move(run));
        }
    }
    if (!current.empty()) {
        runs.push_back(std::move(current));
    }
    return runs;
}

Json createBlocksFromRichText(const std::string& type, const Json& items, const Json& extra,
                              std::optional<bool> isChecked) {
    // Checked before any run is built, so a wrong extra throws without partial output.
    if (!extra.is_null() && !extra.is_object()) {
        throw std::invalid_argument("The extra keys of a block must be a JSON object.");
    }
    Json blocks = Json::array();
    for (Json& run : splitRichText(items)) {
        Json content = Json::object();
        content["rich_text"] = std::move(run);
        // Every block split from the same items gets the same "checked" value.
        if (type == "to_do" && isChecked) {
            content["checked"] = *isChecked;
        }
        Json block = Json::object();
        block["object"] = "block";
        block["type"] = type;
        block[type] = std::move(content);
        if (extra.is_object()) {
            for (const auto& [key, value] : extra.items()) {
                block[key] = value;  // an existing key keeps its place
            }
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace quillbarge
