// The note step: one Keep note (a JSON entry of an archive) into one page of the run's
// database, or into several pages when it has more than 100 blocks.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/helpers/colors.h"
#include "engine/helpers/errors.h"
#include "engine/helpers/html.h"
#include "engine/helpers/note_limits.h"
#include "engine/helpers/utf16.h"
#include "engine/helpers/utf8_validation.h"
#include "engine/runner/upload_run_state.h"

namespace quillbarge {

namespace {

// The most blocks sent with one createPage request; a note with more is split into parts of this
// size. For 250 blocks, createPages makes 3 pages: blocks 0–99, 100–199 and 200–249.
constexpr std::size_t maxBlocksPerRequest = 100;
// The most UTF-16 units that one plain-text piece may hold; plainTextBlocks splits longer lines
// with splitByUtf16.
constexpr std::size_t maxTextUnits = 2000;
// The title used when the note's "title" is absent, null or empty.
constexpr const char* untitled = "Untitled Keep Note";

// A key counts as present when the object has it and its value is not null.
const Json* present(const Json& object, const char* key) {
    // A null value is treated like a missing key, so callers handle both cases the same way.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The text at key when present; a value of another kind is a failure of the run.
std::optional<std::string> textAt(const Json& object, const char* key) {
    // For example, {"title": 5} throws "\"title\" is number, not a text", and processNoteEntry
    // then skips just this note.
    const Json* v = present(object, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw TypeError(std::string("\"") + key + "\" is " + v->type_name() + ", not a text");
    }
    return v->get<std::string>();
}

// The microseconds at key as an int64: an absent or null key gives nullopt, and any value that is
// not a whole number within int64 range throws a TypeError.
std::optional<std::int64_t> microsAt(const Json& object, const char* key) {
    const Json* v = present(object, key);
    if (!v) {
        return std::nullopt;
    }
    const auto outOfRange = [&] {
        return TypeError(std::string("\"") + key + "\" is " + v->dump() +
                         ", out of the range of a timestamp");
    };
    // An unsigned JSON number may exceed int64's maximum. For example, 10000000000000000000 is
    // refused here rather than wrapping to a negative value.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw outOfRange();
        }
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
        // Converted only inside the range of int64 (-2^63 to just below 2^63); anything
        // else, and a fraction, is no timestamp.
        const double d = v->get<double>();
        // 2^63 is exactly representable as a double, and d < bound excludes it because casting it
        // would overflow. NaN fails both comparisons, so the negation catches it too.
        constexpr double bound = 9223372036854775808.0;
        if (!(d >= -bound && d < bound)) {
            throw outOfRange();
        }
        // A fraction such as 1.5 fails this test and falls through to the "not a whole number"
        // error below. Strings, booleans, arrays and objects reach the same error.
        if (d == std::trunc(d)) {
            return static_cast<std::int64_t>(d);
        }
    }
    throw TypeError(std::string("\"") + key + "\" is " + v->type_name() + ", not a whole number");
}

// Only a JSON true counts. A string "true", the number 1, null and a missing key all read as
// false.
bool isTrue(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Notion refuses select option names that hold a comma; the label keeps its look with
// the full-width comma.
std::string optionName(const std::string& label) {
    // The loop works byte by byte. This is sound for UTF-8 because an ASCII comma byte never
    // occurs inside a multi-byte sequence. For example, "a,b" becomes "a，b".
    std::string out;
    for (char c : label) {
        if (c == ',') {
            out += "\xEF\xBC\x8C";  // U+FF0C
        } else {
            out += c;
        }
    }
    return out;
}

// The parsed note with its kind flags, which come from isTrue. The title is filled in later by
// processNoteEntry, after the filters have passed.
struct Note {
    Json json;
    std::string title;
    bool pinned = false;
    bool archived = false;
    bool trashed = false;
};

// A note passes when any of its kinds is selected. A pinned and archived note passes if either
// kind is selected. It counts as "other" only when none of the three flags is set.
bool passesKindFilter(const UploadDataBundle& b, const Note& n) {
    const bool other = !n.pinned && !n.archived && !n.trashed;
    return (b.selectedPinned && n.pinned) || (b.selectedArchived && n.archived) ||
           (b.selectedTrashed && n.trashed) || (b.selectedOther && other);
}

bool passesLabelFilter(const UploadDataBundle& b, const Json& note) {
    // With no labels selected, every note passes this filter.
    if (b.selectedLabels.empty()) {
        return true;
    }
    const Json* labels = present(note, "labels");
    if (!labels) {
        // A note without labels passes only when the selection holds the empty text as a label.
        return b.selectedLabels.count("") > 0;
    }
    if (!labels->is_array()) {
        throw TypeError(std::string("\"labels\" is ") + labels->type_name() + ", not a list");
    }
    for (const Json& label : *labels) {
        // Non-object entries, and labels without a text name, never match; they are neither
        // counted nor refused.
        if (!label.is_object()) {
            continue;
        }
        auto name = label.find("name");
        // Raw label names are compared here, not the comma-replaced names that optionName writes
        // to the page.
        if (name != label.end() && name->is_string() &&
            b.selectedLabels.count(name->get<std::string>()) > 0) {
            return true;
        }
    }
    return false;
}

// The shape of a Notion title property with a single plain text run.
Json titleProperty(const std::string& title) {
    return Json{{"title", Json::array({Json{{"text", Json{{"content", title}}}}})}};
}

Json buildProperties(const Note& note) {
    const Json& j = note.json;
    Json props = Json::object();
    // Set here, and replaced by createPages with a "[part i of n]" title when the note is split.
    props["Name"] = titleProperty(note.title);
    // A note without the flag is not pinned (or archived); Notion refuses a null checkbox.
    const Json* pinned = present(j, "isPinned");
    const Json* archived = present(j, "isArchived");
    // The note's own value is passed through when present; false is used only when the key is
    // absent or null.
    props["Pinned"] = Json{{"checkbox", pinned ? *pinned : Json(false)}};
    props["Archived"] = Json{{"checkbox", archived ? *archived : Json(false)}};
    if (auto created = microsAt(j, "createdTimestampUsec")) {
        props["Created"] = Json{{"date", Json{{"start", timeTextFromMicros(*created)}}}};
    }
    if (auto edited = microsAt(j, "userEditedTimestampUsec")) {
        props["Edited"] = Json{{"date", Json{{"start", timeTextFromMicros(*edited)}}}};
    }
    const Json* color = present(j, "color");
    std::optional<std::string_view> notionColor;
    // The note's color goes through notionColorFor only when it is a non-empty text. A missing,
    // empty or non-text color, or one that notionColorFor does not map, gets the mapping of
    // "DEFAULT".
    if (color && color->is_string() && !color->get_ref<const std::string&>().empty()) {
        notionColor = notionColorFor(color->get<std::string>());
    }
    if (!notionColor) {
        notionColor = notionColorFor("DEFAULT");
    }
    // The option name is the note's raw color value, or "DEFAULT" when the key is absent. The
    // option color is the mapped Notion color.
    props["Color"] = Json{{"select", Json{{"name", color ? *color : Json("DEFAULT")},
                                          {"color", std::string(*notionColor)}}}};
    if (const Json* labels = present(j, "labels"); labels && labels->is_array()) {
        Json options = Json::array();
        for (const Json& label : *labels) {
            if (!label.is_object()) {
                continue;
            }
            auto name = label.find("name");
            if (name != label.end() && name->is_string()) {
                options.push_back(Json{{"name", optionName(name->get<std::string>())}});
            }
        }
        // The Labels property is left out entirely when no label yields a name, rather than being
        // sent as an empty multi-select.
        if (!options.empty()) {
            props["Labels"] = Json{{"multi_select", std::move(options)}};
        }
    }
    return props;
}

// Keys merged into every block of the note. in_trash follows isTrashed the same way Pinned follows
// isPinned. The two time keys appear only when the timestamps are present, and they throw like
// microsAt.
Json commonBlockKeys(const Json& j) {
    Json keys = Json::object();
    const Json* trashed = present(j, "isTrashed");
    keys["in_trash"] = trashed ? *trashed : Json(false);
    if (auto created = microsAt(j, "createdTimestampUsec")) {
        keys["created_time"] = timeTextFromMicros(*created);
    }
    if (auto edited = microsAt(j, "userEditedTimestampUsec")) {
        keys["last_edited_time"] = timeTextFromMicros(*edited);
    }
    return keys;
}

void appendAll(Json& blocks, const Json& more) {
    for (const Json& b : more) {
        blocks.push_back(b);
    }
}

// processBlock: the rich text of the nodes, in order, as blocks of one type.
void processBlock(Json& blocks, const std::string& type, const std::vector<const HtmlNode*>& nodes,
                  const Json& common) {
    // The rich text of all the nodes is gathered into one list, so that a run of loose nodes
    // becomes one set of blocks of this type.
    Json items = Json::array();
    for (const HtmlNode* node : nodes) {
        for (const Json& item : parseRichText(*node)) {
            items.push_back(item);
        }
    }
    // Nodes that yield no rich text add no block, so no empty paragraph is sent.
    if (!items.empty()) {
        appendAll(blocks, createBlocksFromRichText(type, items, common));
    }
}

void htmlBodyBlocks(Json& blocks, const std::string& html, const Json& common) {
    HtmlNode document = parseHtmlDocument(html);
    const HtmlNode* body = findBody(document);
    // HTML without a body yields no blocks; it raises no error.
    if (!body) {
        return;
    }
    std::vector<const HtmlNode*> pending;
    for (const HtmlNode& child : body->children) {
        // h1 and h2 become headings. h3, p and div become paragraphs of their own.
        if (child.kind == HtmlNode::Kind::element &&
            (child.name == "h1" || child.name == "h2" || child.name == "h3" || child.name == "p" ||
             child.name == "div")) {
            // Loose nodes collected before this child are flushed first, so the page keeps
            // document order. For example, "a<b>x</b><p>y</p>z" gives the paragraph "a x", then
            // "y", then "z".
            if (!pending.empty()) {
                processBlock(blocks, "paragraph", pending, common);
                pending.clear();
            }
            const std::string type = child.name == "h1"   ? "heading_1"
                                     : child.name == "h2" ? "heading_2"
                                                          : "paragraph";
            processBlock(blocks, type, {&child}, common);
        } else if (child.kind == HtmlNode::Kind::element || child.kind == HtmlNode::Kind::text) {
            pending.push_back(&child);
        }
    }
    if (!pending.empty()) {
        processBlock(blocks, "paragraph", pending, common);
    }
}

Json withCommonKeys(Json block, const Json& common) {
    // A key already on the block is overwritten by the common value.
    for (const auto& [key, value] : common.items()) {
        block[key] = value;
    }
    return block;
}

void plainTextBlocks(Json& blocks, const std::string& text, const Json& common) {
    std::size_t start = 0;
    // Using <= lets a final line without a newline be read. When the text ends in '\n', one more
    // empty line is read and skipped. For "a\n", the loop reads "a", then reads "" at start 2 and
    // stops at start 3.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines that are blank or only whitespace produce no block.
        if (trimWhitespace(line).empty()) {
            continue;
        }
        // Each piece is trimmed on its own, so a long line split at the limit may lose whitespace
        // at the cut.
        for (std::string_view piece : splitByUtf16(line, maxTextUnits)) {
            Json block{
                {"object", "block"},
                {"type", "paragraph"},
                {"paragraph",
                 Json{{"rich_text",
                       Json::array({Json{
                           {"text", Json{{"content", std::string(trimWhitespace(piece))}}}}})}}}};
            blocks.push_back(withCommonKeys(std::move(block), common));
        }
    }
}

void listBlocks(Json& blocks, const Json& list, const Json& common) {
    for (const Json& item : list) {
        if (!item.is_object()) {
            continue;
        }
        // Only a JSON true marks the to-do as checked.
        const bool checked = isTrue(item, "isChecked");
        std::string text;
        if (const Json* t = present(item, "text")) {
            // Non-text values are written out as their JSON text. For example, the number 7
            // becomes "7".
            text = t->is_string() ? t->get<std::string>() : t->dump();
        }
        // The blank test uses "text" even when "textHtml" is present, so an item whose plain text
        // is blank is dropped whatever its HTML holds.
        if (trimWhitespace(text).empty()) {
            continue;
        }
        Json items;
        auto html = item.find("textHtml");
        // Non-empty HTML is preferred and keeps its formatting; otherwise the plain text becomes a
        // single unstyled run.
        if (html != item.end() && html->is_string() &&
            !html->get_ref<const std::string&>().empty()) {
            items = parseRichText(parseHtmlFragment(html->get<std::string>()));
        } else {
            items = Json::array({Json{{"type", "text"}, {"text", Json{{"content", text}}}}});
        }
        appendAll(blocks, createBlocksFromRichText("to_do", items, common, checked));
    }
}

// Unlike textAt, a value of the wrong kind is simply treated as absent and never fails the note.
std::optional<std::string> nonEmptyText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

void bookmarkBlocks(Json& blocks, const Json& annotations, const Json& common) {
    for (const Json& link : annotations) {
        if (!link.is_object()) {
            continue;
        }
        // A "url" that is not a text throws, and processNoteEntry turns that into a refusal of
        // this one note. A missing or empty url drops just this link.
        std::optional<std::string> url = textAt(link, "url");
        if (!url || url->empty()) {
            continue;
        }
        Json items = Json::array();
        if (auto title = nonEmptyText(link, "title")) {
            // The title ends with a newline so that the description starts on its own line in the
            // caption.
            items.push_back(Json{{"type", "text"},
                                 {"text", Json{{"content", *title + "\n"}}},
                                 {"annotations", Json{{"bold", true}}}});
        }
        if (auto description = nonEmptyText(link, "description")) {
            items.push_back(Json{{"type", "text"},
                                 {"text", Json{{"content", *description}}},
                                 {"annotations", Json::object()}});
        }
        Json caption = Json::array();
        // The runs that splitRichText returns are joined back into one caption list.
        for (const Json& run : splitRichText(items)) {
            appendAll(caption, run);
        }
        Json block{{"object", "block"},
                   {"type", "bookmark"},
                   {"bookmark", Json{{"url", *url}, {"caption", std::move(caption)}}}};
        blocks.push_back(withCommonKeys(std::move(block), common));
    }
}

Json buildBlocks(const Json& j, const Json& common) {
    Json blocks = Json::array();
    std::optional<std::string> html = textAt(j, "textContentHtml");
    // HTML takes precedence. textContent is read only when textContentHtml is absent, null or
    // empty, so a note holding both is never turned into blocks twice.
    if (html && !html->empty()) {
        htmlBodyBlocks(blocks, *html, common);
    } else if (auto text = textAt(j, "textContent"); text && !text->empty()) {
        plainTextBlocks(blocks, *text, common);
    }
    // Blocks are built in a fixed order: body text first, then checklist items, then link
    // bookmarks.
    if (auto list = j.find("listContent"); list != j.end() && list->is_array()) {
        listBlocks(blocks, *list, common);
    }
    if (auto links = j.find("annotations"); links != j.end() && links->is_array()) {
        bookmarkBlocks(blocks, *links, common);
    }
    return blocks;
}

std::string bodyText(const NotionApiException& e) {
    // "null" is printed when Notion's answer had no body.
    return e.body() ? *e.body() : "null";
}

// The "id" of Notion's reply, or nullopt when it is missing or not a text. Callers must handle the
// missing case.
std::optional<std::string> pageIdOf(const Json& reply) {
    auto id = reply.find("id");
    if (id != reply.end() && id->is_string()) {
        return id->get<std::string>();
    }
    return std::nullopt;
}

// The keys that every block carries from its note. Notion's schema for blocks in a request
// does not list them, and a stricter validation refuses them.
const char* const blockMetadataKeys[] = {"in_trash", "created_time", "last_edited_time"};

// Whether Notion refused the request for one of those keys, as in "body failed validation:
// body.children[0].in_trash should be not present, instead was `false`.".
bool refusesBlockMetadata(const NotionApiException& e) {
    // Only a 400 answer with a body can match. Any other status is never retried here.
    if (e.responseStatus() != 400 || !e.body()) {
        return false;
    }
    // Parsing is done without exceptions, so a body that is not JSON gives a discarded value. That
    // value fails the object test, and the refusal is then passed on.
    const Json error = Json::parse(*e.body(), nullptr, false);
    if (!error.is_object()) {
        return false;
    }
    auto code = error.find("code");
    auto message = error.find("message");
    // The comparison with a text fails for any non-text code, so such a reply is treated as a
    // different refusal.
    if (code == error.end() || *code != "validation_error" || message == error.end() ||
        !message->is_string()) {
        return false;
    }
    const std::string& text = message->get_ref<const std::string&>();
    for (const char* key : blockMetadataKeys) {
        // The search looks for the text ".<key> should be not present" for each of the three keys,
        // matching any block position in the message.
        if (text.find("." + std::string(key) + " should be not present") != std::string::npos) {
            return true;
        }
    }
    return false;
}

Json withoutBlockMetadata(Json blocks) {
    for (Json& block : blocks) {
        // Non-object entries pass through unchanged; erase does nothing when a key is absent.
        if (block.is_object()) {
            for (const char* key : blockMetadataKeys) {
                block.erase(key);
            }
        }
    }
    return blocks;
}

// createPage with the note's blocks. When Notion refuses the blocks' metadata keys, the
// same request goes once more without them, and so do all later ones of the run; any
// other refusal, and a refusal of the request without them, reaches the caller.
Json createPageWithBlocks(UploadRunState& run, const Json& properties, const Json& blocks) {
    // Once the flag is set, every later note of the run goes straight to the stripped request and
    // skips the first attempt.
    if (!run.leaveOutBlockMetadata) {
        try {
            return run.notion.createPage(run.databaseId, properties, blocks);
        } catch (const NotionApiException& e) {
            // Any other refusal is rethrown unchanged, and createPages reports it.
            if (!refusesBlockMetadata(e)) {
                throw;
            }
        }
        // The flag is set before the retry, so it stays set even if the retry fails. A failed
        // retry throws to the caller.
        run.leaveOutBlockMetadata = true;
        run.portPrint(
            "Notion refused the blocks' keys \"in_trash\", \"created_time\" and "
            "\"last_edited_time\"; blocks are sent without them from now on.");
    }
    return run.notion.createPage(run.databaseId, properties, withoutBlockMetadata(blocks));
}

// Creates the note's page (or its parts); the id of the single page or of part 1.
// `refused` when Notion refused the page or the first part, with the line that says so
// still to be sent (the caller counts the note first). A refused later part counts
// nothing, as the note is copied without its blocks, so its line goes out at once.
struct PageOutcome {
    // refused with an empty pageId means nothing was created for the note.
    bool refused = false;
    // This can be absent even when refused is false, if Notion's reply had no id. processNoteEntry
    // then skips the note's attachments.
    std::optional<std::string> pageId;
    std::string refusal;
};

PageOutcome createPages(UploadRunState& run, const std::string& title, const Json& properties,
                        const Json& blocks) {
    // Up to 100 blocks, and also a note with no blocks, make a single page without a part suffix.
    if (blocks.size() <= maxBlocksPerRequest) {
        try {
            return PageOutcome{false, pageIdOf(createPageWithBlocks(run, properties, blocks))};
        } catch (const NotionApiException& e) {
            return PageOutcome{true, std::nullopt,
                               "Failed to create initial page for note: \"" + title +
                                   "\". Status: " + std::to_string(e.responseStatus()) +
                                   ", Body: " + bodyText(e)};
        }
    }
    // Ceiling division. For 101 blocks, (101 + 99) / 100 gives 2 parts, holding 100 and 1 blocks.
    const std::size_t parts = (blocks.size() + maxBlocksPerRequest - 1) / maxBlocksPerRequest;
    PageOutcome outcome;
    for (std::size_t i = 1; i <= parts; ++i) {
        const std::string partTitle =
            title + " [part " + std::to_string(i) + " of " + std::to_string(parts) + "]";
        Json partProperties = properties;
        // Each part keeps all the note's properties; only the title changes, as in "Trip [part 2
        // of 3]".
        partProperties["Name"] = titleProperty(partTitle);
        const auto first =
            blocks.begin() + static_cast<std::ptrdiff_t>((i - 1) * maxBlocksPerRequest);
        // The last part ends at the end of the list, because it may hold fewer than 100 blocks.
        const auto last = i == parts ? blocks.end() : first + maxBlocksPerRequest;
        Json partBlocks(first, last);
        try {
            Json reply = createPageWithBlocks(run, partProperties, partBlocks);
            if (i == 1) {
                // Only part 1's id is kept; attachments are attached to that page.
                outcome.pageId = pageIdOf(reply);
            }
        } catch (const NotionApiException& e) {
            std::string line = "Failed to create page for note: \"" + partTitle +
                               "\". Status: " + std::to_string(e.responseStatus()) +
                               ", Body: " + bodyText(e);
            if (i == 1) {
                // A refused part 1 stops the loop at once, so no later parts are created and the
                // note counts as refused.
                return PageOutcome{true, std::nullopt, std::move(line)};
            }
            // A refused later part is reported here, and the remaining parts are still tried.
            run.portPrint(line, MessageStatus::error);
        }
    }
    return outcome;
}

// Why a note file is refused before it is parsed: it nests too deeply to be handled
// safely. Real notes nest a handful of levels.
class TooDeep : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

void checkHtmlDepth(const std::string& html, const std::string& where) {
    // The depth is measured on the raw text with kMaxNoteHtmlDepth passed in, and anything above
    // that limit is refused before parseHtmlDocument or parseHtmlFragment ever sees it.
    if (htmlNestingDepth(html, kMaxNoteHtmlDepth) > kMaxNoteHtmlDepth) {
        throw TooDeep("The HTML of " + where + " nests deeper than " +
                      std::to_string(kMaxNoteHtmlDepth) + " elements");
    }
}

// Every HTML text that the blocks would parse, checked before any of it is parsed.
void checkHtmlDepths(const Json& note) {
    // Only text values are checked. Non-text HTML values are never parsed as HTML by buildBlocks
    // either.
    if (auto html = note.find("textContentHtml"); html != note.end() && html->is_string()) {
        checkHtmlDepth(html->get_ref<const std::string&>(), "\"textContentHtml\"");
    }
    if (auto list = note.find("listContent"); list != note.end() && list->is_array()) {
        for (const Json& item : *list) {
            if (!item.is_object()) {
                continue;
            }
            if (auto html = item.find("textHtml"); html != item.end() && html->is_string()) {
                checkHtmlDepth(html->get_ref<const std::string&>(), "a list item's \"textHtml\"");
            }
        }
    }
}

// The note's JSON, or why there is none: no Keep note (passed over without a line), or
// a file that cannot be read or nests too deeply, with its line still to be sent.
struct ReadNote {
    // Set only for an entry that parsed and passed isKeepNote and the HTML depth checks.
    std::optional<Json> json;
    // The default, together with an empty failureLine, is what the bare {} returns mean.
    NoteOutcome failure = NoteOutcome::notANote;
    std::string failureLine;
};

ReadNote readNote(const ZipArchive::Entry& entry, ZipArchive& archive) {
    // The size is checked from the entry's recorded size, before any byte is read.
    if (entry.size > kMaxNoteFileBytes) {
        return {};  // another product's data, never a note
    }
    try {
        Bytes bytes = archive.read(entry);
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The text must be valid UTF-8 before the depth scan and the parser run on it. The error
        // names the offset of the first bad byte.
        if (auto bad = firstInvalidUtf8(text)) {
            throw std::runtime_error("Invalid UTF-8 sequence at byte " + std::to_string(*bad));
        }
        // The nesting depth is checked before Json::parse, so the parser never has to handle a
        // deeply nested file.
        if (jsonNestingDepth(text, kMaxNoteJsonDepth) > kMaxNoteJsonDepth) {
            throw TooDeep("The JSON nests deeper than " + std::to_string(kMaxNoteJsonDepth) +
                          " levels");
        }
        Json json = Json::parse(text);
        if (!isKeepNote(json)) {
            return {};  // another product's JSON, a list for example
        }
        // Runs after isKeepNote, so non-note JSON never has its HTML scanned. A TooDeep from here
        // is caught below like the JSON one.
        checkHtmlDepths(json);
        return {std::move(json)};
    } catch (const std::exception& e) {
        // TooDeep is told apart from every other exception by its type. Read, UTF-8 and parse
        // errors all count as unreadable.
        return {std::nullopt,
                dynamic_cast<const TooDeep*>(&e) ? NoteOutcome::tooDeep : NoteOutcome::unreadable,
                "Failed to read/parse JSON from file: " + baseName(entry.name) +
                    ". Error: " + errorText(e)};
    }
}

// "attachments" must be a list whose every element is an object with a text "filePath"
// and "mimetype"; this is checked before the page is made, so that a malformed one costs
// the note (counted and named), not the run, and no attachment is dropped unsaid.
void checkAttachments(const Json& attachments) {
    // Each check throws on the first problem. The message names only the kind found, such as "an
    // attachment's \"mimetype\" is missing, not a text".
    if (!attachments.is_array()) {
        throw TypeError(std::string("\"attachments\" is ") + attachments.type_name() +
                        ", not a list");
    }
    for (const Json& attachment : attachments) {
        if (!attachment.is_object()) {
            throw TypeError(std::string("an attachment is ") + attachment.type_name() +
                            ", not an object");
        }
        for (const char* key : {"filePath", "mimetype"}) {
            auto it = attachment.find(key);
            if (it == attachment.end() || !it->is_string()) {
                throw TypeError(std::string("an attachment's \"") + key + "\" is " +
                                (it == attachment.end() ? "missing" : it->type_name()) +
                                ", not a text");
            }
        }
    }
}

}  // namespace

// Reads the entry as the note step would, without making any page. A failure line is sent at once,
// while an entry that is simply not a note passes silently. Returns whether a note was read.
bool readsAsKeepNote(UploadRunState& run, const ZipArchive::Entry& entry, ZipArchive& archive) {
    ReadNote read = readNote(entry, archive);
    if (!read.failureLine.empty()) {
        run.portPrint(read.failureLine, MessageStatus::error);
    }
    return read.json.has_value();
}

NoteStepEnd processNoteEntry(UploadRunState& run, const ZipArchive::Entry& entry,
                             ZipArchive& archive, const std::string& archivePath,
                             NoteFilters filters) {
    ReadNote read = readNote(entry, archive);
    if (!read.json) {
        // The failure line is handed back unsent, so the caller can count the note before its line
        // goes out, as PageOutcome does.
        return {read.failure, std::move(read.failureLine)};
    }
    Note note;
    note.json = std::move(*read.json);
    note.pinned = isTrue(note.json, "isPinned");
    note.archived = isTrue(note.json, "isArchived");
    note.trashed = isTrue(note.json, "isTrashed");

    // Everything that reads the note's values, before any request: a value of the wrong
    // kind skips this note only.
    Json properties;
    Json blocks;
    const Json* attachments = nullptr;
    try {
        // The filters are checked inside the try block because passesLabelFilter throws on a
        // non-list "labels". That throw refuses the note instead of filtering it out.
        if (filters == NoteFilters::apply &&
            (!passesKindFilter(run.bundle, note) || !passesLabelFilter(run.bundle, note.json))) {
            return {NoteOutcome::filteredOut};
        }
        std::optional<std::string> title = textAt(note.json, "title");
        // An empty title falls back to the default just as a missing one does. A non-text title
        // has already thrown.
        note.title = title && !title->empty() ? *title : untitled;
        properties = buildProperties(note);
        const Json common = commonBlockKeys(note.json);
        blocks = buildBlocks(note.json, common);
        // A null "attachments" counts as none; any other value must pass checkAttachments before a
        // request is made.
        attachments = present(note.json, "attachments");
        if (attachments) {
            checkAttachments(*attachments);
        }
    } catch (const std::exception& e) {
        return {NoteOutcome::refused,
                "Skipped note in file " + baseName(entry.name) + ": " + errorText(e)};
    }
    run.portPrint("Uploading note \"" + note.title + "\"...", MessageStatus::verbose);

    PageOutcome page = createPages(run, note.title, properties, blocks);
    if (page.refused) {
        // The refusal line is returned unsent, and no entry is recorded as copied.
        return {NoteOutcome::refused, std::move(page.refusal)};
    }
    run.portPrint("Successfully uploaded text for note \"" + note.title + "\".",
                  MessageStatus::verbose);
    // The entry is recorded as copied once its page exists, before its attachments are tried.
    run.copiedEntries[archivePath].insert(entry.name);
    bool hasAttachments = attachments && !attachments->empty();
    // An empty attachment list needs no page id and prints nothing.
    if (hasAttachments && !page.pageId) {
        // Without the page's id there is nothing to attach them to.
        const std::size_t n = attachments->size();
        // Every attachment of the note is counted as skipped.
        run.counters().skippedAttachmentsCount += static_cast<std::int64_t>(n);
        run.portPrint(
            "Notion's answer for note \"" + note.title + "\" holds no page id, so its " +
                (n == 1 ? std::string("attachment was") : std::to_string(n) + " attachments were") +
                " not copied.",
            MessageStatus::error);
        // Cleared so that the final line does not claim the attachments were uploaded.
        hasAttachments = false;
    }
    if (hasAttachments) {
        for (const Json& attachment : *attachments) {
            processAttachment(run, attachment, note.title, *page.pageId, entry.name, archive,
                              archivePath);
        }
    }
    // Counted only after the page, and any attachments, have been handled.
    run.counters().notesCount += 1;
    run.portPrint(hasAttachments
                      ? "Finished uploading note \"" + note.title + "\" and its attachments!"
                      : "Finished uploading note \"" + note.title + "\"!");
    return {NoteOutcome::copied};
}

std::string timeTextFromMicros(std::int64_t micros) {
    // Floor division, so instants before 1970 keep a positive sub-second part.
    std::int64_t seconds = micros / 1'000'000;
    // C++ division truncates toward zero. For -1 µs this gives seconds 0 and sub -1, which the
    // correction turns into seconds -1 and sub 999999.
    std::int64_t sub = micros % 1'000'000;
    if (sub < 0) {
        sub += 1'000'000;
        seconds -= 1;
    }
    std::int64_t days = seconds / 86'400;
    std::int64_t secondOfDay = seconds % 86'400;
    // Continuing -1 µs: seconds -1 gives days 0 and secondOfDay -1, which are corrected to day -1
    // at second 86399, that is 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86'400;
        days -= 1;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t z = days + 719'468;
    // The day count is shifted so that eras of 400 years (146097 days) begin on March 1, with
    // February last in the year. For day -1: z = 719467, era 4, doe 135079, yoe 369, doy 305, mp
    // 9, giving day 31, month 12 and year 1969.
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    char buffer[48];
    // Milliseconds are always printed. The last three microsecond digits are added only when they
    // are non-zero.
    const int millis = static_cast<int>(sub / 1000);
    const int micro = static_cast<int>(sub % 1000);
    int n = std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03d",
                          static_cast<long long>(year), static_cast<long long>(month),
                          static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                          static_cast<long long>(secondOfDay % 3600 / 60),
                          static_cast<long long>(secondOfDay % 60), millis);
    std::string text(buffer, static_cast<std::size_t>(n));
    // For example, 1500000 µs gives "1970-01-01T00:00:01.500Z", while -1 µs gives
    // "1969-12-31T23:59:59.999999Z".
    if (micro != 0) {
        std::snprintf(buffer, sizeof buffer, "%03d", micro);
        text += buffer;
    }
    return text + "Z";
}

}  // namespace quillbarge
