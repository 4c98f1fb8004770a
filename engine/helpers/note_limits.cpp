/*
 * Cheap scans that bound a note file before the real JSON and HTML parsers see it, plus the test
 * for Keep note objects. jsonNestingDepth counts brackets outside strings; htmlNestingDepth keeps
 * a stack of open element names, with the helpers deciding name characters, void elements,
 * elements that close their own kind and where each tag ends. Both return as soon as the depth
 * passes the limit, so a deeply nested file costs no more than the scan up to that point.
 */
#include "engine/helpers/note_limits.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quillbarge {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters, digits and "-", ":", "_" and "." count as part of a tag name, so "my-tag" or "o:p" is
// read whole.
bool isNameChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_' ||
           c == '.';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Void elements never take an end tag, so they open no level.
bool isVoid(std::string_view name) {
    static constexpr std::string_view voids[] = {
        "area", "base",  "br",     "col",   "embed", "hr",       "img",     "input", "link",
        "meta", "param", "source", "track", "wbr",   "basefont", "bgsound", "frame", "keygen"};
    return std::find(std::begin(voids), std::end(voids), name) != std::end(voids);
}

bool closesItsOwnKind(std::string_view name) {
    return name == "p" || name == "li" || name == "dt" || name == "dd" || name == "option";
}

// The end of the tag that starts at `from` (the index after its '>'), skipping quoted
// attribute values; the text's end when the tag is never closed.
std::size_t tagEnd(std::string_view html, std::size_t from) {
    // Holds the opening quote while inside a quoted value, so a '>' there does not end the tag: <a
    // title="x>y"> ends after its last '>'.
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

}  // namespace

// For {"a":[1,{"b":"]"}]} the depth is 3; the bracket inside the string is not counted.
std::size_t jsonNestingDepth(std::string_view json, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') {
                // A backslash as the last character moves past the end and ends the loop.
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return deepest;
            }
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::size_t htmlNestingDepth(std::string_view html, std::size_t limit) {
    std::vector<std::string> open;
    std::size_t deepest = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        // A '<' as the last character cannot start a tag and is skipped as text.
        if (html[i] != '<' || i + 1 >= html.size()) {
            ++i;
            continue;
        }
        const char next = html[i + 1];
        // An unterminated comment consumes the rest of the text.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        // Document types and processing instructions are skipped whole and open no level.
        if (next == '!' || next == '?') {
            i = tagEnd(html, i + 2);
            continue;
        }
        const bool isEnd = next == '/';
        std::size_t at = i + (isEnd ? 2 : 1);
        // "a < b" or "</ p" starts no tag, so only that '<' is passed over.
        if (at >= html.size() || !isAsciiLetter(html[at])) {
            ++i;  // a '<' that starts no tag is text
            continue;
        }
        std::string name;
        while (at < html.size() && isNameChar(html[at])) {
            name += lower(html[at++]);
        }
        // A trailing '/' in a start tag is not read, so <div/> opens a level like <div>.
        i = tagEnd(html, at);
        if (isEnd) {
            // An end tag that does not match the innermost open element is ignored: in
            // "<b><i></b>" both levels stay open, so the estimate never falls below what a parser
            // builds.
            if (!open.empty() && open.back() == name) {
                open.pop_back();
            }
            continue;
        }
        if (isVoid(name)) {
            continue;
        }
        // In "<p>a<p>b" the second p replaces the first, so the depth stays 1.
        if (closesItsOwnKind(name) && !open.empty() && open.back() == name) {
            open.pop_back();
        }
        open.push_back(std::move(name));
        deepest = std::max(deepest, open.size());
        if (deepest > limit) {
            return deepest;
        }
    }
    return deepest;
}

bool isKeepNote(const Json& json) {
    return json.is_object() && json.contains("userEditedTimestampUsec") &&
           (json.contains("textContent") || json.contains("listContent") || json.contains("title"));
}

}  // namespace quillbarge
