/*
 * An in-process HTTP server, built on httplib, imitates the part of the Notion API that the
 * program calls: search, creating databases and pages, single-part file uploads and appending
 * children to a page. Each request goes through Impl::handle, which records it, waits for its
 * answer slot, then either answers with an injected or rate-limit fault or passes it to route,
 * where headers are checked, BodyChecker validates the body and one endpoint method changes the
 * in-memory databases, pages and uploads. Any refusal throws NotionError, which handle turns into
 * a Notion-style error object; each endpoint finishes its checks before it changes stored state.
 * One mutex in Impl guards all of that state, and tests read copies of it through NotionStandIn's
 * accessors.
 */
#include "tests/support/notion_stand_in.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

#include "platform/media_type.h"

namespace quillbarge::test {

namespace {

// Counted here on its own, not with the program's helper, so that the stand-in checks
// the program's cuts independently.
std::size_t standInUtf16Length(std::string_view utf8) {
    // Counts UTF-16 code units: every UTF-8 lead byte adds one unit, a four-byte lead (0xF0 and
    // above) adds two because that code point needs a surrogate pair, and continuation bytes add
    // nothing. Example: "é" followed by an emoji is 2 + 4 = 6 bytes and gives 1 + 2 = 3 units.
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80) {
            continue;  // continuation byte
        }
        units += (b >= 0xF0) ? 2 : 1;
    }
    return units;
}

// The only Notion-Version header value that checkHeaders accepts; any other value is refused with
// a validation_error that names this one.
constexpr std::string_view servedVersion = "2022-06-28";

// A refusal, answered as a Notion error object.
struct NotionError {
    // Thrown by refuse and caught in Impl::handle, which turns these three fields into the JSON
    // error body; status is also the HTTP status of the answer.
    int status;
    std::string code;
    std::string message;
};

// Every refusal ends here: the throw unwinds out of the endpoint before it has stored anything, so
// a refused request leaves the databases, pages and uploads as they were, though the request
// itself is still recorded.
[[noreturn]] void refuse(int status, std::string code, std::string message) {
    throw NotionError{status, std::move(code), std::move(message)};
}

// Shorthand for a 400 validation_error, the refusal used by all shape checks of bodies, paths and
// headers.
[[noreturn]] void invalid(std::string message) {
    refuse(400, "validation_error", std::move(message));
}

// A value as Notion writes it into a message: JSON, cut after 100 characters.
std::string shown(const Json* value) {
    // A missing value is written as `undefined`, so messages read "should be defined, instead was
    // `undefined`".
    if (!value) {
        return "undefined";
    }
    // The replace handler turns invalid UTF-8 inside a value into U+FFFD instead of throwing, so a
    // message can be built for any value.
    std::string text = value->dump(-1, ' ', false, Json::error_handler_t::replace);
    // The cut counts bytes; the loop steps back over continuation bytes so a multi-byte character
    // is never split. Example: when byte 100 is the second byte of "é", cut becomes 99, the text
    // keeps 99 bytes and "..." is added.
    if (text.size() > 100) {
        std::size_t cut = 100;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text = text.substr(0, cut) + "...";
    }
    return text;
}

[[noreturn]] void bodyFails(const std::string& path, const std::string& expectation,
                            const Json* value) {
    // Messages take the form "body failed validation: <path> should be <expectation>, instead was
    // `<value>`.", with paths in dotted and indexed notation such as
    // body.children[0].paragraph.rich_text.
    invalid("body failed validation: " + path + " should be " + expectation + ", instead was `" +
            shown(value) + "`.");
}

std::string quotedList(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            // Two values are joined with " or ", three or more with commas and a final ", or ".
            // Example: {"a", "b", "c"} gives `"a"`, `"b"`, or `"c"`, and a single value is just
            // `"a"`.
            out += (i + 1 == values.size()) ? (values.size() > 2 ? ", or " : " or ") : ", ";
        }
        out += "`\"" + values[i] + "\"`";
    }
    return out;
}

std::string lowered(std::string_view s) {
    // Lowers byte by byte through std::tolower; used for case-insensitive header names, search
    // queries and file extensions.
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return lowered(a) == lowered(b);
}

bool globMatches(std::string_view pattern, std::string_view text) {
    // Iterative matching of "*" against any run of characters.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest, so "/v1/pages*" also matches
    // "/v1/pages"; an empty pattern matches only an empty path.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string isoNow() {
    using namespace std::chrono;
    // UTC wall-clock time with millisecond precision and a "Z" suffix; it fills created_time when
    // an object is made and every last_edited_time and expiry_time when an object is answered.
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buffer;
}

// ISO 8601 as Notion takes it: a date, or a date and time (minutes at least, optional
// seconds with a fraction) with an optional "Z" or offset.
bool isIsoDate(const std::string& text) {
    // Group 1 to 3 are year, month and day, 4 and 5 hour and minute, 6 the seconds and 7 the zone;
    // the regex only fixes digit counts, so the ranges are checked below.
    static const std::regex form(
        R"((\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})?)?)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        return false;
    }
    const int year = std::stoi(m[1]);
    const int month = std::stoi(m[2]);
    const int day = std::stoi(m[3]);
    static const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February takes its 29th day only in leap years: a year divisible by 4 is leap unless
    // divisible by 100 without being divisible by 400. Month 13 or day 0 fails before daysIn is
    // indexed.
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > daysIn[month - 1] + ((month == 2 && leap) ? 1 : 0)) {
        return false;
    }
    // Hours run to 23 and minutes and seconds to 59, so a leap second of 60 is refused.
    if (m[4].matched && (std::stoi(m[4]) > 23 || std::stoi(m[5]) > 59)) {
        return false;
    }
    if (m[6].matched && std::stoi(m[6]) > 59) {
        return false;
    }
    // An offset has the form "+hh:mm": substr(1, 2) is the hours and substr(4, 2) the minutes, so
    // "+24:00" and "-05:60" are refused while "Z" skips this check.
    if (m[7].matched && m[7].str() != "Z") {
        const std::string offset = m[7].str();
        if (std::stoi(offset.substr(1, 2)) > 23 || std::stoi(offset.substr(4, 2)) > 59) {
            return false;
        }
    }
    return true;
}

// The ten colours accepted for select options; apiColors adds a "_background" form of each for
// rich text annotations and block colours, giving twenty values in all.
const std::vector<std::string> selectColors = {"default", "gray", "brown",  "orange", "yellow",
                                               "green",   "blue", "purple", "pink",   "red"};

const std::vector<std::string>& apiColors() {
    // Built once on first call and kept for the process's lifetime.
    static const std::vector<std::string> colors = [] {
        std::vector<std::string> all = selectColors;
        for (const auto& c : selectColors) {
            all.push_back(c + "_background");
        }
        return all;
    }();
    return colors;
}

// Block types whose content carries rich_text and may nest children; blockContent checks them all
// alike, with to_do adding "checked" and headings adding "is_toggleable".
const std::vector<std::string> textBlockTypes = {
    "paragraph",          "heading_1", "heading_2", "heading_3", "bulleted_list_item",
    "numbered_list_item", "quote",     "to_do",     "toggle"};
// Block types with their own content shapes, each handled by its own branch of blockContent.
const std::vector<std::string> otherBlockTypes = {"divider", "bookmark", "embed", "image", "audio"};
// Read-only keys that Notion returns on blocks; BodyChecker::block lets them through unless
// Options::rejectCommonBlockKeys is set.
const std::vector<std::string> commonBlockKeys = {"in_trash", "created_time", "last_edited_time"};

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A key names a block type when it is in either list; used both to find a block's content key and
// to refuse content keys of other types beside it.
bool isBlockType(std::string_view key) {
    return contains(textBlockTypes, key) || contains(otherBlockTypes, key);
}

// The accepted values of a block's "type", text types first, in the order that the error message
// lists them.
std::vector<std::string> servedBlockTypes() {
    std::vector<std::string> all = textBlockTypes;
    all.insert(all.end(), otherBlockTypes.begin(), otherBlockTypes.end());
    return all;
}

// The File Upload API's supported files: extension and content type pairs.
struct FileKind {
    // One row per extension and content type pair; a pair is accepted only when it appears
    // together in one row.
    const char* extension;
    const char* contentType;
};
// An extension may appear in several rows: "mp4" is listed both as audio/mp4 and as video/mp4, so
// lookups by extension alone take the first row while extensionFits accepts either pairing.
const FileKind supportedFiles[] = {
    // images
    {"gif", "image/gif"},
    {"heic", "image/heic"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"bmp", "image/bmp"},
    {"avif", "image/avif"},
    {"apng", "image/apng"},
    // audio
    {"aac", "audio/aac"},
    {"adts", "audio/aac"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mp3", "audio/mpeg"},
    {"mpga", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"m4b", "audio/mp4"},
    {"mp4", "audio/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"wma", "audio/x-ms-wma"},
    {"weba", "audio/webm"},
    {"flac", "audio/x-flac"},
    // video
    {"3gp", "video/3gpp"},
    {"3g2", "video/3gpp2"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"mov", "video/quicktime"},
    {"webm", "video/webm"},
    {"avi", "video/x-msvideo"},
    {"mkv", "video/x-matroska"},
    // documents
    {"pdf", "application/pdf"},
    {"txt", "text/plain"},
    {"json", "application/json"},
    {"csv", "text/csv"},
};

bool isSupportedContentType(std::string_view essence) {
    // Compares the essence, type and subtype without parameters, exactly and with case kept.
    return std::any_of(std::begin(supportedFiles), std::end(supportedFiles),
                       [&](const FileKind& k) { return essence == k.contentType; });
}
bool isSupportedExtension(std::string_view extension) {
    // The extension must already be lowered; createUpload lowers it before calling.
    return std::any_of(std::begin(supportedFiles), std::end(supportedFiles),
                       [&](const FileKind& k) { return extension == k.extension; });
}
bool extensionFits(std::string_view extension, std::string_view essence) {
    // Both sides must sit in one row: "jpg" with image/png fails although each is supported on its
    // own.
    return std::any_of(
        std::begin(supportedFiles), std::end(supportedFiles),
        [&](const FileKind& k) { return extension == k.extension && essence == k.contentType; });
}
std::optional<std::string> contentTypeOfExtension(std::string_view extension) {
    // The first row wins, so "mp4" yields audio/mp4.
    for (const auto& k : supportedFiles) {
        if (extension == k.extension) {
            return std::string(k.contentType);
        }
    }
    return std::nullopt;
}

std::optional<std::string> essenceOf(std::string_view contentType) {
    // Returns nullopt when platform::MediaType::tryParse fails; callers treat that the same as an
    // unsupported or wrong content type.
    auto parsed = platform::MediaType::tryParse(contentType);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->essence();
}

// A reference from a media block to a file upload, checked after the body's shape.
struct MediaRef {
    // Kept dashed through BodyChecker::uuid, so compact and dashed ids in a body refer to the same
    // upload. MediaRefs are gathered while the body's shape is checked and looked up later in
    // checkMediaRefs, which needs the stored uploads.
    std::string uploadId;  // dashed
    std::string blockType;
};

// A select option that a page brings into its database's schema.
struct NewOption {
    // property is the schema property's name, the key under which the database stores that
    // property, so createPage can append the option to the right entry once every check has
    // passed.
    std::string property;
    std::string name;
    std::string color;
};

// Checks request bodies against the request schema of the served endpoints.
class BodyChecker {
  public:
    // Every check throws NotionError at its first failure, so a body with several problems reports
    // only the one met first in the order the checks run. The checker keeps a reference to the
    // options, so it must not outlive the Impl that owns them; each endpoint builds one on its
    // stack.
    explicit BodyChecker(const NotionStandIn::Options& options) : options_(options) {}

    // Filled as a side effect of blockContent for each media block that names a file upload; the
    // endpoint reads it after the whole body has passed.
    std::vector<MediaRef> mediaRefs;

    // Returns a pointer into `object` or null; on a non-object it also returns null, since
    // json::find yields end() there.
    static const Json* find(const Json& object, std::string_view key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void object(const Json& v, const std::string& path) {
        if (!v.is_object()) {
            bodyFails(path, "an object", &v);
        }
    }
    // max counts elements; Notion's limit of 100 items per list is applied by the callers.
    void array(const Json& v, const std::string& path, std::size_t max) {
        if (!v.is_array()) {
            bodyFails(path, "an array", &v);
        }
        if (v.size() > max) {
            invalid("body failed validation: " + path + ".length should be ≤ `" +
                    std::to_string(max) + "`, instead was `" + std::to_string(v.size()) + "`.");
        }
    }
    void string(const Json& v, const std::string& path) {
        if (!v.is_string()) {
            bodyFails(path, "a string", &v);
        }
    }
    void boolean(const Json& v, const std::string& path) {
        if (!v.is_boolean()) {
            bodyFails(path, "a boolean", &v);
        }
    }
    // The limit counts UTF-16 units, not bytes: a 2000-unit limit takes 2000 "é" characters
    // although they fill 4000 bytes.
    void textLength(const Json& v, const std::string& path, std::size_t max) {
        string(v, path);
        const std::size_t length = standInUtf16Length(v.get_ref<const std::string&>());
        if (length > max) {
            invalid("body failed validation: " + path + ".length should be ≤ `" +
                    std::to_string(max) + "`, instead was `" + std::to_string(length) + "`.");
        }
    }
    void oneOf(const Json& v, const std::string& path, const std::vector<std::string>& values) {
        // A non-string gets the same message as an unknown string; the comparison is exact and
        // case-sensitive.
        if (!v.is_string() || !contains(values, v.get_ref<const std::string&>())) {
            bodyFails(path, quotedList(values), &v);
        }
    }
    std::string uuid(const Json& v, const std::string& path) {
        // Accepts 32 hex digits or the 36-character dashed form in any case and returns the
        // lowercase dashed form; anything else fails with "a valid uuid".
        if (v.is_string()) {
            if (auto id = NotionStandIn::dashedId(v.get_ref<const std::string&>())) {
                return *id;
            }
        }
        bodyFails(path, "a valid uuid", &v);
    }
    void onlyKeys(const Json& obj, const std::string& path, const std::vector<std::string>& keys) {
        // Reports only the first unexpected key, in the object's own key order.
        for (const auto& [key, value] : obj.items()) {
            if (!contains(keys, key)) {
                notPresent(path + "." + key, value);
            }
        }
    }
    [[noreturn]] void notPresent(const std::string& path, const Json& value) {
        bodyFails(path, "not present", &value);
    }
    const Json& need(const Json& obj, const std::string& path, const std::string& key) {
        // Returns a reference into obj; a missing key fails with "<path>.<key> should be defined,
        // instead was `undefined`".
        if (const Json* v = find(obj, key)) {
            return *v;
        }
        bodyFails(path + "." + key, "defined", nullptr);
    }

    void richText(const Json& v, const std::string& path) {
        // At most 100 rich text items per list.
        array(v, path, 100);
        for (std::size_t i = 0; i < v.size(); ++i) {
            richTextItem(v[i], path + "[" + std::to_string(i) + "]");
        }
    }

    void richTextItem(const Json& item, const std::string& path) {
        object(item, path);
        onlyKeys(item, path,
                 {"type", "text", "mention", "equation", "annotations", "plain_text", "href"});
        // The kind comes from an explicit "type" or else from the first of text, mention and
        // equation present, falling back to "text" so an item with none of them fails at need
        // below. Example: {"equation": {...}} without "type" is an equation item, and a "text" key
        // beside it is then refused.
        const std::vector<std::string> kinds = {"text", "mention", "equation"};
        std::string kind;
        if (const Json* type = find(item, "type")) {
            oneOf(*type, path + ".type", kinds);
            kind = type->get<std::string>();
        } else {
            for (const auto& k : kinds) {
                if (find(item, k)) {
                    kind = k;
                    break;
                }
            }
            if (kind.empty()) {
                kind = "text";
            }
        }
        for (const auto& k : kinds) {
            if (k != kind) {
                if (const Json* other = find(item, k)) {
                    notPresent(path + "." + k, *other);
                }
            }
        }
        // The chosen kind's content must be present and an object; mention content is only checked
        // to be an object.
        const Json& content = need(item, path, kind);
        const std::string contentPath = path + "." + kind;
        object(content, contentPath);
        if (kind == "text") {
            onlyKeys(content, contentPath, {"content", "link"});
            textLength(need(content, contentPath, "content"), contentPath + ".content", 2000);
            // A null link is allowed and skipped; an object link may carry only "url", limited to
            // 2000 units.
            if (const Json* link = find(content, "link"); link && !link->is_null()) {
                object(*link, contentPath + ".link");
                onlyKeys(*link, contentPath + ".link", {"url"});
                textLength(need(*link, contentPath + ".link", "url"), contentPath + ".link.url",
                           2000);
            }
        } else if (kind == "equation") {
            onlyKeys(content, contentPath, {"expression"});
            textLength(need(content, contentPath, "expression"), contentPath + ".expression", 1000);
        }
        if (const Json* annotations = find(item, "annotations")) {
            const std::string p = path + ".annotations";
            object(*annotations, p);
            onlyKeys(*annotations, p,
                     {"bold", "italic", "strikethrough", "underline", "code", "color"});
            for (const auto& [key, value] : annotations->items()) {
                if (key == "color") {
                    oneOf(value, p + ".color", apiColors());
                } else {
                    boolean(value, p + "." + key);
                }
            }
        }
        // plain_text and href are accepted as Notion returns them but are only type-checked;
        // expandedRichText derives both from the text content and link again.
        if (const Json* plain = find(item, "plain_text")) {
            string(*plain, path + ".plain_text");
        }
        if (const Json* href = find(item, "href"); href && !href->is_null()) {
            string(*href, path + ".href");
        }
    }

    // A children list; level 1 for a page's own blocks, 2 for blocks nested in those.
    void blocks(const Json& v, const std::string& path, int level) {
        // At most 100 children at each level.
        array(v, path, 100);
        for (std::size_t i = 0; i < v.size(); ++i) {
            block(v[i], path + "[" + std::to_string(i) + "]", level);
        }
    }

    void block(const Json& b, const std::string& path, int level) {
        object(b, path);
        // Block-type keys are only collected here; "object" and "type" are checked after the loop,
        // the read-only keys pass when allowed, and any other key is refused at once.
        std::vector<std::string> typeKeys;
        for (const auto& [key, value] : b.items()) {
            if (key == "object" || key == "type") {
                continue;
            }
            if (isBlockType(key)) {
                typeKeys.push_back(key);
                continue;
            }
            if (contains(commonBlockKeys, key) && !options_.rejectCommonBlockKeys) {
                continue;
            }
            notPresent(path + "." + key, value);
        }
        if (const Json* object = find(b, "object")) {
            oneOf(*object, path + ".object", {"block"});
        }
        std::string type;
        // With an explicit "type", its content key must be present and every other block-type key
        // is refused below. Without one, the first collected key is taken: {"paragraph": {...},
        // "quote": {...}} is read as a paragraph and "quote" is reported as not present.
        if (const Json* typeValue = find(b, "type")) {
            oneOf(*typeValue, path + ".type", servedBlockTypes());
            type = typeValue->get<std::string>();
            need(b, path, type);
        } else if (typeKeys.empty()) {
            bodyFails(path + ".type", "defined", nullptr);
        } else {
            type = typeKeys.front();
        }
        for (const auto& key : typeKeys) {
            if (key != type) {
                notPresent(path + "." + key, b.at(key));
            }
        }
        // at() finds the key here, since need or typeKeys has already shown it is present.
        blockContent(b.at(type), path + "." + type, type, level);
    }

    void blockContent(const Json& c, const std::string& path, const std::string& type, int level) {
        object(c, path);
        if (contains(textBlockTypes, type)) {
            // Headings take children only when is_toggleable is true; other text blocks take them
            // at any flagged level below 2.
            const bool heading = type.starts_with("heading_");
            std::vector<std::string> keys = {"rich_text", "color", "children"};
            if (type == "to_do") {
                keys.push_back("checked");
            }
            if (heading) {
                keys.push_back("is_toggleable");
            }
            onlyKeys(c, path, keys);
            richText(need(c, path, "rich_text"), path + ".rich_text");
            if (const Json* color = find(c, "color")) {
                oneOf(*color, path + ".color", apiColors());
            }
            if (const Json* checked = find(c, "checked")) {
                boolean(*checked, path + ".checked");
            }
            bool toggleable = false;
            if (const Json* t = find(c, "is_toggleable")) {
                boolean(*t, path + ".is_toggleable");
                toggleable = t->get<bool>();
            }
            if (const Json* children = find(c, "children")) {
                // Page children are level 1 and their children level 2, so a level-2 block with
                // children is refused: nesting goes two levels deep at most. notPresent throws, so
                // the recursion below only runs for allowed children.
                if (level >= 2 || (heading && !toggleable)) {
                    notPresent(path + ".children", *children);
                }
                blocks(*children, path + ".children", level + 1);
            }
        } else if (type == "divider") {
            // A divider's content must be an empty object.
            onlyKeys(c, path, {});
        } else if (type == "bookmark" || type == "embed") {
            onlyKeys(c, path, {"url", "caption"});
            const Json& url = need(c, path, "url");
            textLength(url, path + ".url", 2000);
            // textLength lets an empty string through, so emptiness is refused separately.
            if (url.get_ref<const std::string&>().empty()) {
                bodyFails(path + ".url", "a non-empty string", &url);
            }
            if (const Json* caption = find(c, "caption")) {
                richText(*caption, path + ".caption");
            }
        } else {  // image, audio
            onlyKeys(c, path, {"type", "external", "file_upload", "caption"});
            const std::vector<std::string> sources = {"external", "file_upload"};
            std::string source;
            if (const Json* t = find(c, "type")) {
                oneOf(*t, path + ".type", sources);
                source = t->get<std::string>();
            } else {
                // Without "type", the source is "file_upload" when that key is present and
                // "external" otherwise; a body holding both keys is read as file_upload and
                // "external" is reported.
                source = find(c, "file_upload") ? "file_upload" : "external";
            }
            for (const auto& s : sources) {
                if (s != source) {
                    if (const Json* other = find(c, s)) {
                        notPresent(path + "." + s, *other);
                    }
                }
            }
            const Json& from = need(c, path, source);
            const std::string fromPath = path + "." + source;
            object(from, fromPath);
            if (source == "external") {
                onlyKeys(from, fromPath, {"url"});
                textLength(need(from, fromPath, "url"), fromPath + ".url", 2000);
            } else {
                onlyKeys(from, fromPath, {"id"});
                // The id is normalised and queued; whether the upload exists, is uploaded and
                // suits the block is checked in checkMediaRefs after the whole body has passed.
                mediaRefs.push_back({uuid(need(from, fromPath, "id"), fromPath + ".id"), type});
            }
            if (const Json* caption = find(c, "caption")) {
                richText(*caption, path + ".caption");
            }
        }
    }

    // One select option of a page value; new names are collected for the schema.
    void option(const Json& v, const std::string& path, const std::string& property,
                const Json& schemaConfig, std::vector<NewOption>& added) {
        // An option is named by "name", by "id" or by both. With only an id nothing is collected
        // and the id is not compared with the schema. A new name is collected once per property
        // even when a multi_select repeats it, keeping the colour of its first appearance.
        object(v, path);
        onlyKeys(v, path, {"name", "id", "color"});
        const Json* name = find(v, "name");
        const Json* id = find(v, "id");
        if (!name && !id) {
            // With neither key present, need throws here so the message reports the name as
            // undefined.
            need(v, path, "name");
        }
        if (id) {
            string(*id, path + ".id");
        }
        std::string color = "default";
        if (const Json* c = find(v, "color")) {
            oneOf(*c, path + ".color", selectColors);
            color = c->get<std::string>();
        }
        if (!name) {
            return;
        }
        string(*name, path + ".name");
        const std::string& text = name->get_ref<const std::string&>();
        // Commas are refused because Notion separates option names with them.
        if (text.find(',') != std::string::npos) {
            invalid("Invalid select option, commas not allowed: " + text);
        }
        // createDatabase always stores an "options" array for select and multi_select properties,
        // so at() finds it in a stored schema.
        const Json& options = schemaConfig.at("options");
        const bool known = std::any_of(options.begin(), options.end(),
                                       [&](const Json& o) { return o.at("name") == text; });
        const bool pending = std::any_of(added.begin(), added.end(), [&](const NewOption& o) {
            return o.property == property && o.name == text;
        });
        if (!known && !pending) {
            added.push_back({property, text, color});
        }
    }

  private:
    // A reference to Impl::options, read by block to decide on the read-only block keys.
    const NotionStandIn::Options& options_;
};

std::string randomHex(std::mt19937_64& rng, std::size_t digits) {
    // Each digit is rng() % 16; used for option and property ids, and as the raw digits of newId.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) {
        out += hex[rng() % 16];
    }
    return out;
}

std::string plainTextOf(const Json& richText) {
    // Joins text.content of text items only; mention and equation items add nothing, and a
    // non-array yields an empty string.
    std::string out;
    if (!richText.is_array()) {
        return out;
    }
    for (const auto& item : richText) {
        if (item.is_object() && item.contains("text") && item["text"].is_object() &&
            item["text"].contains("content") && item["text"]["content"].is_string()) {
            out += item["text"]["content"].get<std::string>();
        }
    }
    return out;
}

// Rich text as Notion answers it: every key filled in.
Json expandedRichText(const Json& richText) {
    // Each item is answered as a text item whose content is plainTextOf that one item, so mention
    // and equation items come back as empty text. Annotations start from all-false and "default"
    // and take the sent values over them; href is the link's url or null.
    Json out = Json::array();
    if (!richText.is_array()) {
        return out;
    }
    for (const auto& item : richText) {
        const std::string content = plainTextOf(Json::array({item}));
        Json link = nullptr;
        if (item.contains("text") && item["text"].contains("link")) {
            link = item["text"]["link"];
        }
        Json annotations = {{"bold", false},      {"italic", false}, {"strikethrough", false},
                            {"underline", false}, {"code", false},   {"color", "default"}};
        if (item.contains("annotations")) {
            for (const auto& [key, value] : item["annotations"].items()) {
                annotations[key] = value;
            }
        }
        Json expanded = Json::object();
        expanded["type"] = "text";
        expanded["text"] = {{"content", content}, {"link", link}};
        expanded["annotations"] = std::move(annotations);
        expanded["plain_text"] = content;
        expanded["href"] = link.is_object() && link.contains("url") ? link["url"] : Json(nullptr);
        out.push_back(std::move(expanded));
    }
    return out;
}

std::string compactId(const std::string& dashed) {
    // Drops every dash, giving the 32-digit form used in answered page and database urls.
    std::string out;
    for (char c : dashed) {
        if (c != '-') {
            out += c;
        }
    }
    return out;
}

// Sockets of this process whose local port is `localPort` and whose peer port is
// `remotePort` (any peer when -1) are shut down: the peer sees the connection end.
void shutDownConnections(int localPort, int remotePort) {
    // Walks this process's descriptors under /proc/self/fd. Descriptors that are not IPv4 sockets
    // fail getsockname or the family check and are skipped. Only server-side sockets have the
    // server port as local port; a client socket in the same process has its own ephemeral local
    // port, so it is never matched. SHUT_RDWR also wakes a server thread blocked reading that
    // connection.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != localPort) {
            continue;
        }
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            continue;  // the listening socket
        }
        if (remotePort == -1 || ntohs(peer.sin_port) == remotePort) {
            shutdown(fd, SHUT_RDWR);
        }
    }
}

}  // namespace

std::optional<std::string> StandInRequest::header(std::string_view name) const {
    // Header names are compared case-insensitively; the first match is returned.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

StandInFault StandInFault::respond(int status, std::string body,
                                   std::optional<std::string> contentType) {
    StandInFault f;
    f.status = status;
    f.body = std::move(body);
    f.contentType = std::move(contentType);
    return f;
}

StandInFault StandInFault::notionError(int status, std::string code, std::string message) {
    // Builds the same error object that handle builds for a NotionError, with a fixed request_id
    // that handle does not replace on this path.
    Json error = {{"object", "error"},
                  {"status", status},
                  {"code", std::move(code)},
                  {"message", std::move(message)},
                  {"request_id", "00000000-0000-4000-8000-000000000000"}};
    return respond(status, error.dump(), "application/json; charset=utf-8");
}

StandInFault StandInFault::rateLimited(std::optional<std::string> retryAfter) {
    // Retry-After is added only when given; handle's own rate limit passes "1".
    StandInFault f = notionError(429, "rate_limited",
                                 "You have been rate limited. Please try again in a few minutes.");
    if (retryAfter) {
        f.extraHeaders.emplace_back("Retry-After", *retryAfter);
    }
    return f;
}

StandInFault StandInFault::overloaded(std::optional<std::string> retryAfter) {
    // Status 529 with code service_overload; Retry-After as for rateLimited.
    StandInFault f = notionError(529, "service_overload",
                                 "Notion is overloaded at the moment. Please try again later.");
    if (retryAfter) {
        f.extraHeaders.emplace_back("Retry-After", *retryAfter);
    }
    return f;
}

StandInFault StandInFault::delayHead(std::chrono::milliseconds delay) {
    // Leaves status unset, so handle still routes the request and runs its endpoint, and only
    // delays the head of the real answer.
    StandInFault f;
    f.delayBeforeHead = delay;
    return f;
}

StandInFault StandInFault::slowBody(std::chrono::milliseconds pause, std::size_t chunk) {
    // The chunk is at least one byte so a slow body always makes progress; status stays unset, so
    // the real answer is streamed slowly.
    StandInFault f;
    f.bodyPause = pause;
    f.bodyChunk = std::max<std::size_t>(chunk, 1);
    return f;
}

StandInFault StandInFault::drop() {
    // handle shuts the connection without answering; the endpoint does not run.
    StandInFault f;
    f.dropConnection = true;
    return f;
}

std::optional<std::string> NotionStandIn::dashedId(std::string_view id) {
    // Example: 32 hex digits in upper case come back lowercased as 8-4-4-4-12 groups. A
    // 36-character id must have dashes exactly at 8, 13, 18 and 23 and hex digits everywhere else;
    // other lengths fail. Version and variant digits are not checked.
    std::string hex;
    if (id.size() == 32) {
        hex = std::string(id);
    } else if (id.size() == 36) {
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
            if (dashPlace != (id[i] == '-')) {
                return std::nullopt;
            }
            if (!dashPlace) {
                hex += id[i];
            }
        }
    } else {
        return std::nullopt;
    }
    for (char& c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

struct NotionStandIn::Impl {
    // What an endpoint returns: the HTTP status and the JSON body to write.
    struct Answer {
        int status = 200;
        Json body;
    };
    // remaining counts the uses left; takeFault removes the fault when a positive count reaches
    // zero, and a negative count never reaches it, so that fault stays until clearFaults.
    struct PendingFault {
        std::string method;
        std::string pattern;
        StandInFault fault;
        int remaining;
    };
    // edited holds a value of editCounter, not a time; search sorts by it.
    struct Database {
        StandInDatabase record;
        std::string createdTime;
        std::uint64_t edited = 0;
    };
    struct Page {
        StandInPage record;
        std::string createdTime;
        std::uint64_t edited = 0;
    };
    struct Upload {
        StandInUpload record;
        std::string createdTime;
    };

    // rng is seeded from std::random_device, so ids differ from run to run.
    explicit Impl(Options o) : options(std::move(o)), rng(std::random_device{}()) {}

    Options options;
    httplib::Server server;
    // Runs httplib's listen_after_bind until the server is stopped; joined in the destructor.
    std::thread listener;
    int port = 0;
    std::string baseUrl;
    // The user id answered in created_by and last_edited_by of every object.
    const std::string botId = "7b1e2c3d-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

    // Guards every field below, the rate bucket and nextAnswer too; wake is signalled with it when
    // stopping turns true.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::mt19937_64 rng;
    // Increased for every change; assigning the new value to an object's edited field moves it to
    // the front of a descending search.
    std::uint64_t editCounter = 0;
    std::vector<PendingFault> faults;
    std::vector<StandInRequest> requests;
    // Keyed by the client's "address:port" and numbered 1, 2, ... in the order of each key's first
    // request; a request on a new client port counts as a new connection.
    std::map<std::string, int> connections;
    std::vector<Database> databases;  // creation order
    // Shared pages from addSharedPage and pages created through the API live together here; the
    // shared flag tells pages() and sharedPages() apart.
    std::vector<Page> pages;          // shared and created, in order
    std::vector<Upload> uploads;

    // --- helpers (callers hold the mutex) ---

    std::string newId() {
        // Setting digit 12 to "4" and digit 16 to one of 8, 9, a or b gives the form of a
        // version-4 UUID; dashedId cannot fail on 32 hex digits, so the dereference holds.
        std::string hex = randomHex(rng, 32);
        hex[12] = '4';
        hex[16] = "89ab"[rng() % 4];
        return *dashedId(hex);
    }

    Page* findPage(const std::string& id) {
        // Linear search by dashed id; the returned pointer lasts only until the vector next grows,
        // so it is used under the mutex and not kept.
        for (auto& p : pages) {
            if (p.record.id == id) {
                return &p;
            }
        }
        return nullptr;
    }
    Database* findDatabase(const std::string& id) {
        for (auto& d : databases) {
            if (d.record.id == id) {
                return &d;
            }
        }
        return nullptr;
    }
    Upload* findUpload(const std::string& id) {
        for (auto& u : uploads) {
            if (u.record.id == id) {
                return &u;
            }
        }
        return nullptr;
    }

    Json user() const { return {{"object", "user"}, {"id", botId}}; }

    // The parent comes from databaseId, else parentPageId, else the workspace, which is what
    // shared pages get. Database pages echo their stored values under the keys they were sent
    // with, each typed by the schema property whose name or id equals that key; other pages answer
    // only their title.
    Json pageObject(const Page& p) const {
        const StandInPage& r = p.record;
        Json parent;
        if (r.databaseId) {
            parent = {{"type", "database_id"}, {"database_id", *r.databaseId}};
        } else if (r.parentPageId) {
            parent = {{"type", "page_id"}, {"page_id", *r.parentPageId}};
        } else {
            parent = {{"type", "workspace"}, {"workspace", true}};
        }
        Json properties = Json::object();
        if (r.databaseId) {
            const Database* db = nullptr;
            for (const auto& d : databases) {
                if (d.record.id == *r.databaseId) {
                    db = &d;
                }
            }
            for (const auto& [key, value] : r.properties.items()) {
                Json property = Json::object();
                std::string type;
                if (db) {
                    for (const auto& [name, schema] : db->record.properties.items()) {
                        // The key may be a property's name or id; when several properties match,
                        // the last one wins.
                        if (name == key || schema.at("id") == key) {
                            property["id"] = schema.at("id");
                            type = schema.at("type").get<std::string>();
                        }
                    }
                }
                property["type"] = type;
                property[type] = value.contains(type) ? value.at(type) : Json(nullptr);
                if (type == "title" || type == "rich_text") {
                    property[type] = expandedRichText(property[type]);
                }
                properties[key] = std::move(property);
            }
        } else {
            Json title = Json::array({{{"text", {{"content", r.title}}}}});
            properties["title"] = {
                {"id", "title"}, {"type", "title"}, {"title", expandedRichText(title)}};
        }
        Json o = Json::object();
        o["object"] = "page";
        o["id"] = r.id;
        o["created_time"] = p.createdTime;
        // last_edited_time is the time of this answer, not of the last change.
        o["last_edited_time"] = isoNow();
        o["created_by"] = user();
        o["last_edited_by"] = user();
        o["cover"] = nullptr;
        o["icon"] = nullptr;
        o["parent"] = std::move(parent);
        o["archived"] = false;
        o["in_trash"] = false;
        o["properties"] = std::move(properties);
        o["url"] = "https://www.notion.so/" + compactId(r.id);
        o["public_url"] = nullptr;
        return o;
    }

    Json databaseObject(const Database& d) const {
        const StandInDatabase& r = d.record;
        Json o = Json::object();
        o["object"] = "database";
        o["id"] = r.id;
        o["cover"] = nullptr;
        o["icon"] = nullptr;
        o["created_time"] = d.createdTime;
        o["created_by"] = user();
        o["last_edited_by"] = user();
        o["last_edited_time"] = isoNow();
        o["title"] = expandedRichText(Json::array({{{"text", {{"content", r.title}}}}}));
        o["description"] = Json::array();
        o["is_inline"] = false;
        o["properties"] = r.properties;
        o["parent"] = {{"type", "page_id"}, {"page_id", r.parentPageId}};
        o["url"] = "https://www.notion.so/" + compactId(r.id);
        o["public_url"] = nullptr;
        o["archived"] = false;
        o["in_trash"] = false;
        return o;
    }

    Json uploadObject(const Upload& u) const {
        const StandInUpload& r = u.record;
        Json o = Json::object();
        o["object"] = "file_upload";
        o["id"] = r.id;
        o["created_time"] = u.createdTime;
        o["last_edited_time"] = isoNow();
        // expiry_time is the creation time while no page uses the upload and null once it is
        // attached.
        o["expiry_time"] = r.attachments.empty() ? Json(u.createdTime) : Json(nullptr);
        if (r.status == "pending") {
            // upload_url exists only while pending and points at this server's send endpoint.
            o["upload_url"] = baseUrl + "/v1/file_uploads/" + r.id + "/send";
        }
        o["archived"] = false;
        o["status"] = r.status;
        o["filename"] = r.fileName;
        o["content_type"] = r.contentType;
        // content_length is the size of the sent bytes once uploaded, and null before.
        o["content_length"] = r.status == "uploaded"
                                  ? Json(static_cast<std::uint64_t>(r.bytes.size()))
                                  : Json(nullptr);
        o["created_by"] = {{"id", botId}, {"type", "bot"}};
        return o;
    }

    Json blockObject(const std::string& parentId, const Json& block) {
        // The content key is the block's block-type key, the only one a checked body leaves. A
        // media block naming a file upload is answered as a "file" block whose url is under this
        // server's base URL. Each answered block gets a fresh id that is not stored; has_children
        // only tells whether the content carries a "children" key.
        std::string type;
        for (const auto& [key, value] : block.items()) {
            if (isBlockType(key)) {
                type = key;
            }
        }
        Json content = block.at(type);
        if ((type == "image" || type == "audio") && content.contains("file_upload")) {
            const std::string uploadId = *dashedId(content["file_upload"]["id"].get<std::string>());
            Json converted = Json::object();
            converted["caption"] = content.value("caption", Json::array());
            converted["type"] = "file";
            converted["file"] = {{"url", baseUrl + "/files/" + uploadId},
                                 {"expiry_time", isoNow()}};
            content = std::move(converted);
        }
        Json o = Json::object();
        o["object"] = "block";
        o["id"] = newId();
        o["parent"] = {{"type", "page_id"}, {"page_id", parentId}};
        o["created_time"] = isoNow();
        o["last_edited_time"] = isoNow();
        o["created_by"] = user();
        o["last_edited_by"] = user();
        o["has_children"] = content.contains("children");
        o["archived"] = false;
        o["in_trash"] = false;
        o["type"] = type;
        o[type] = std::move(content);
        return o;
    }

    // Uploads named by media blocks must exist, be uploaded and suit the block.
    void checkMediaRefs(const std::vector<MediaRef>& refs) {
        // For each reference in body order: a missing upload gives 404, one not yet sent gives a
        // validation error, and one whose content type does not start with the block type and "/"
        // is refused too. Example: an audio/mpeg upload in an image block is refused.
        for (const auto& ref : refs) {
            Upload* upload = findUpload(ref.uploadId);
            if (!upload) {
                refuse(404, "object_not_found",
                       "Could not find file_upload with ID: " + ref.uploadId + ".");
            }
            if (upload->record.status != "uploaded") {
                invalid("File upload with ID " + ref.uploadId + " is not in the uploaded status.");
            }
            const std::string category = ref.blockType;  // "image" or "audio"
            if (!upload->record.contentType.starts_with(category + "/")) {
                invalid("File upload with ID " + ref.uploadId + " has the content type " +
                        upload->record.contentType + ", which an " + category +
                        " block cannot show.");
            }
        }
    }

    void attach(const std::vector<MediaRef>& refs, const std::string& pageId) {
        // Must run after checkMediaRefs, which has shown every upload exists, so findUpload is not
        // null here. An upload used by two blocks gets two attachments.
        for (const auto& ref : refs) {
            findUpload(ref.uploadId)->record.attachments.push_back({pageId, ref.blockType});
        }
    }

    // --- endpoints (callers hold the mutex) ---

    Answer search(const Json& body) {
        // The query is a case-insensitive substring of titles and an empty query matches
        // everything; the filter keeps only pages or only databases; sorting uses the edited
        // counter, newest change first unless ascending is asked for. The cursor is the id of the
        // first hit of the next page.
        BodyChecker check(options);
        check.onlyKeys(body, "body", {"query", "filter", "sort", "start_cursor", "page_size"});
        std::string query;
        if (const Json* q = BodyChecker::find(body, "query")) {
            check.string(*q, "body.query");
            query = lowered(q->get<std::string>());
        }
        std::string only;
        if (const Json* filter = BodyChecker::find(body, "filter")) {
            check.object(*filter, "body.filter");
            check.onlyKeys(*filter, "body.filter", {"value", "property"});
            check.oneOf(check.need(*filter, "body.filter", "value"), "body.filter.value",
                        {"page", "database"});
            check.oneOf(check.need(*filter, "body.filter", "property"), "body.filter.property",
                        {"object"});
            only = filter->at("value").get<std::string>();
        }
        bool ascending = false;
        if (const Json* sort = BodyChecker::find(body, "sort")) {
            check.object(*sort, "body.sort");
            check.onlyKeys(*sort, "body.sort", {"direction", "timestamp"});
            check.oneOf(check.need(*sort, "body.sort", "direction"), "body.sort.direction",
                        {"ascending", "descending"});
            check.oneOf(check.need(*sort, "body.sort", "timestamp"), "body.sort.timestamp",
                        {"last_edited_time"});
            ascending = sort->at("direction") == "ascending";
        }
        std::size_t pageSize = 100;
        if (const Json* size = BodyChecker::find(body, "page_size")) {
            if (!size->is_number_integer() || size->get<long long>() < 1 ||
                size->get<long long>() > 100) {
                // A float such as 10.5 fails is_number_integer and is refused like 0 or 101.
                bodyFails("body.page_size", "an integer from 1 to 100", size);
            }
            pageSize = size->get<std::size_t>();
        }
        std::string cursor;
        if (const Json* c = BodyChecker::find(body, "start_cursor")) {
            check.string(*c, "body.start_cursor");
            cursor = c->get<std::string>();
        }

        struct Hit {
            std::uint64_t edited;
            Json object;
            std::string id;
        };
        std::vector<Hit> hits;
        // With no filter, only is empty and both pages and databases are searched, pages first
        // before sorting.
        if (only != "database") {
            for (const auto& p : pages) {
                // Shared pages are searched too; a database page is found by the plain text of its
                // title property.
                if (query.empty() || lowered(p.record.title).find(query) != std::string::npos) {
                    hits.push_back({p.edited, pageObject(p), p.record.id});
                }
            }
        }
        if (only != "page") {
            for (const auto& d : databases) {
                if (query.empty() || lowered(d.record.title).find(query) != std::string::npos) {
                    hits.push_back({d.edited, databaseObject(d), d.record.id});
                }
            }
        }
        std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
            return ascending ? a.edited < b.edited : a.edited > b.edited;
        });
        std::size_t start = 0;
        // Hits are rebuilt on each call, so a cursor is found by id in the current order. Example:
        // with 150 hits and page_size 100, the first answer holds hits 0 to 99 with next_cursor
        // the id of hit 100, and that cursor returns hits 100 to 149 with has_more false. An id
        // not among the hits is refused.
        if (!cursor.empty()) {
            auto it = std::find_if(hits.begin(), hits.end(),
                                   [&](const Hit& h) { return h.id == cursor; });
            if (it == hits.end()) {
                bodyFails("body.start_cursor", "a valid cursor",
                          BodyChecker::find(body, "start_cursor"));
            }
            start = static_cast<std::size_t>(it - hits.begin());
        }
        Json results = Json::array();
        for (std::size_t i = start; i < hits.size() && i < start + pageSize; ++i) {
            results.push_back(hits[i].object);
        }
        // has_more is true only when a hit exists past this page, which also makes hits[start +
        // pageSize] valid for next_cursor.
        const bool more = start + pageSize < hits.size();
        Json answer = Json::object();
        answer["object"] = "list";
        answer["results"] = std::move(results);
        answer["next_cursor"] = more ? Json(hits[start + pageSize].id) : Json(nullptr);
        answer["has_more"] = more;
        answer["type"] = "page_or_database";
        answer["page_or_database"] = Json::object();
        return {200, std::move(answer)};
    }

    Answer createDatabase(const Json& body) {
        // The parent must be page_id and name a stored page, shared or created. Each schema
        // property needs exactly one type key, and exactly one property may be of type title.
        BodyChecker check(options);
        check.onlyKeys(
            body, "body",
            {"parent", "title", "properties", "icon", "cover", "description", "is_inline"});
        const Json& parent = check.need(body, "body", "parent");
        check.object(parent, "body.parent");
        check.onlyKeys(parent, "body.parent", {"type", "page_id"});
        if (const Json* type = BodyChecker::find(parent, "type")) {
            check.oneOf(*type, "body.parent.type", {"page_id"});
        }
        const std::string parentId =
            check.uuid(check.need(parent, "body.parent", "page_id"), "body.parent.page_id");
        if (const Json* title = BodyChecker::find(body, "title")) {
            check.richText(*title, "body.title");
        }
        if (const Json* description = BodyChecker::find(body, "description")) {
            check.richText(*description, "body.description");
        }
        if (const Json* inlineFlag = BodyChecker::find(body, "is_inline")) {
            check.boolean(*inlineFlag, "body.is_inline");
        }
        const Json& properties = check.need(body, "body", "properties");
        check.object(properties, "body.properties");
        const std::vector<std::string> emptyConfigTypes = {
            "title",         "rich_text",    "date",       "people",
            "files",         "checkbox",     "url",        "email",
            "phone_number",  "created_time", "created_by", "last_edited_time",
            "last_edited_by"};
        std::vector<std::string> allTypes = emptyConfigTypes;
        allTypes.insert(allTypes.end(), {"number", "select", "multi_select"});
        int titles = 0;
        for (const auto& [name, schema] : properties.items()) {
            const std::string path = "body.properties." + name;
            check.object(schema, path);
            std::vector<std::string> typeKeys;
            for (const auto& [key, value] : schema.items()) {
                // "type" and "description" are skipped; every other key must be a known type. The
                // first one becomes the property's type and a second one is refused.
                if (key == "type" || key == "description") {
                    continue;
                }
                if (!contains(allTypes, key)) {
                    check.notPresent(path + "." + key, value);
                }
                typeKeys.push_back(key);
            }
            if (typeKeys.empty()) {
                bodyFails(path + ".type", "defined", nullptr);
            }
            if (typeKeys.size() > 1) {
                check.notPresent(path + "." + typeKeys[1], schema.at(typeKeys[1]));
            }
            const std::string& type = typeKeys.front();
            if (const Json* t = BodyChecker::find(schema, "type")) {
                // An explicit "type" must equal the type key present.
                check.oneOf(*t, path + ".type", {type});
            }
            const Json& config = schema.at(type);
            const std::string configPath = path + "." + type;
            check.object(config, configPath);
            if (type == "title") {
                ++titles;
            }
            if (type == "number") {
                check.onlyKeys(config, configPath, {"format"});
            } else if (type == "select" || type == "multi_select") {
                check.onlyKeys(config, configPath, {"options"});
                if (const Json* opts = BodyChecker::find(config, "options")) {
                    check.array(*opts, configPath + ".options", 100);
                    for (std::size_t i = 0; i < opts->size(); ++i) {
                        const std::string p = configPath + ".options[" + std::to_string(i) + "]";
                        const Json& o = (*opts)[i];
                        check.object(o, p);
                        check.onlyKeys(o, p, {"name", "color", "id"});
                        check.string(check.need(o, p, "name"), p + ".name");
                        // Option names with commas are refused here as in BodyChecker::option.
                        if (o["name"].get<std::string>().find(',') != std::string::npos) {
                            invalid("Invalid select option, commas not allowed: " +
                                    o["name"].get<std::string>());
                        }
                        if (const Json* color = BodyChecker::find(o, "color")) {
                            check.oneOf(*color, p + ".color", selectColors);
                        }
                    }
                }
            } else {
                check.onlyKeys(config, configPath, {});
            }
        }
        if (titles == 0) {
            invalid("Title is not provided");
        }
        if (titles > 1) {
            invalid("Only one title property is allowed");
        }
        // The parent is looked up only after the whole body has passed, so a malformed body is
        // refused with 400 even when the parent does not exist.
        if (!findPage(parentId)) {
            refuse(404, "object_not_found",
                   "Could not find page with ID: " + parentId +
                       ". Make sure the relevant pages and databases are shared with your "
                       "integration.");
        }

        Database d;
        d.record.id = newId();
        d.record.parentPageId = parentId;
        // A missing title gives an empty database title.
        d.record.title = plainTextOf(body.value("title", Json::array()));
        d.record.properties = Json::object();
        for (const auto& [name, schema] : properties.items()) {
            // The type is found again as the last key other than "type" and "description";
            // validation left exactly one, so it equals the checked type.
            std::string type;
            for (const auto& [key, value] : schema.items()) {
                if (key != "type" && key != "description") {
                    type = key;
                }
            }
            Json config = schema.at(type);
            if (type == "select" || type == "multi_select") {
                Json options = Json::array();
                // Options get fresh 8-digit hex ids and the colour "default" when none is given;
                // the stored select config holds only "options", while other configs are stored as
                // sent.
                for (const auto& o : config.value("options", Json::array())) {
                    options.push_back({{"id", randomHex(rng, 8)},
                                       {"name", o["name"]},
                                       {"color", o.value("color", "default")}});
                }
                config = {{"options", std::move(options)}};
            }
            Json stored = Json::object();
            // The title property's id is always "title"; every other property gets 4 random hex
            // digits.
            stored["id"] = type == "title" ? std::string("title") : randomHex(rng, 4);
            stored["name"] = name;
            stored["type"] = type;
            stored[type] = std::move(config);
            d.record.properties[name] = std::move(stored);
        }
        d.createdTime = isoNow();
        // A new database takes the next edit value, placing it first in a descending search.
        d.edited = ++editCounter;
        databases.push_back(std::move(d));
        Json answer = databaseObject(databases.back());
        answer["request_id"] = newId();
        return {200, std::move(answer)};
    }

    // A page value against its schema property; new select options go into `added`.
    void checkPropertyValue(BodyChecker& check, const Json& value, const std::string& path,
                            const std::string& key, const Json& schema,
                            std::vector<NewOption>& added) {
        // The value may hold "type", "id" and the key of the schema's type. Another value-type key
        // is refused with "<key> is expected to be <type>.", as when {"rich_text": ...} is sent
        // for a number property. Values of created and edited time or user properties are refused
        // even when well-formed.
        check.object(value, path);
        const std::string type = schema.at("type").get<std::string>();
        const std::string& name = schema.at("name").get_ref<const std::string&>();
        for (const auto& [k, v] : value.items()) {
            if (k == "type" || k == "id" || k == type) {
                continue;
            }
            if (k == "title" || k == "rich_text" || k == "number" || k == "select" ||
                k == "multi_select" || k == "date" || k == "checkbox" || k == "url" ||
                k == "email" || k == "phone_number" || k == "people" || k == "files") {
                invalid(key + " is expected to be " + type + ".");
            }
            check.notPresent(path + "." + k, v);
        }
        if (const Json* t = BodyChecker::find(value, "type"); t && *t != type) {
            invalid(key + " is expected to be " + type + ".");
        }
        if (type == "created_time" || type == "created_by" || type == "last_edited_time" ||
            type == "last_edited_by") {
            invalid(key + " is a " + type + " property, whose value cannot be set.");
        }
        // The value for the schema's own type must be present.
        const Json& v = check.need(value, path, type);
        const std::string p = path + "." + type;
        if (type == "title" || type == "rich_text") {
            check.richText(v, p);
        } else if (type == "checkbox") {
            check.boolean(v, p);
        } else if (type == "number") {
            if (!v.is_null() && !v.is_number()) {
                bodyFails(p, "a number or `null`", &v);
            }
        } else if (type == "url" || type == "email" || type == "phone_number") {
            if (!v.is_null()) {
                // A url may hold 2000 UTF-16 units and an email or phone number 200; null clears
                // any of them.
                check.textLength(v, p, type == "url" ? 2000 : 200);
            }
        } else if (type == "date") {
            if (!v.is_null()) {
                check.object(v, p);
                check.onlyKeys(v, p, {"start", "end", "time_zone"});
                // start is required and must pass isIsoDate; end and time_zone may be null or left
                // out.
                const Json& start = check.need(v, p, "start");
                if (!start.is_string() || !isIsoDate(start.get<std::string>())) {
                    bodyFails(p + ".start", "a valid ISO 8601 date string", &start);
                }
                if (const Json* end = BodyChecker::find(v, "end"); end && !end->is_null()) {
                    if (!end->is_string() || !isIsoDate(end->get<std::string>())) {
                        bodyFails(p + ".end",
                                  "a valid ISO 8601 date string, `null`, or `undefined`", end);
                    }
                }
                if (const Json* zone = BodyChecker::find(v, "time_zone");
                    zone && !zone->is_null()) {
                    check.string(*zone, p + ".time_zone");
                }
            }
        } else if (type == "select") {
            // A null select clears the value; otherwise the option's new name, if any, is
            // collected for the schema.
            if (!v.is_null()) {
                check.option(v, p, name, schema.at(type), added);
            }
        } else if (type == "multi_select") {
            check.array(v, p, 100);
            for (std::size_t i = 0; i < v.size(); ++i) {
                check.option(v[i], p + "[" + std::to_string(i) + "]", name, schema.at(type), added);
            }
        } else {  // people, files
            // people and files values are only checked to be arrays of at most 100 items.
            check.array(v, p, 100);
        }
    }

    Answer createPage(const Json& body) {
        // The parent is either database_id or page_id, never both. Under a page only a "title"
        // property is allowed; under a database each property key must equal a schema property's
        // name or id.
        BodyChecker check(options);
        check.onlyKeys(body, "body", {"parent", "properties", "children", "icon", "cover"});
        const Json& parent = check.need(body, "body", "parent");
        check.object(parent, "body.parent");
        check.onlyKeys(parent, "body.parent", {"type", "database_id", "page_id"});
        const Json* databaseKey = BodyChecker::find(parent, "database_id");
        const Json* pageKey = BodyChecker::find(parent, "page_id");
        if (!databaseKey && !pageKey) {
            invalid(
                "body failed validation. Fix one:\n"
                "body.parent.database_id should be defined, instead was `undefined`.\n"
                "body.parent.page_id should be defined, instead was `undefined`.");
        }
        if (databaseKey && pageKey) {
            check.notPresent("body.parent.page_id", *pageKey);
        }
        if (const Json* type = BodyChecker::find(parent, "type")) {
            // An explicit parent "type" must name the id key actually present.
            check.oneOf(*type, "body.parent.type", {databaseKey ? "database_id" : "page_id"});
        }
        const std::string parentId = databaseKey
                                         ? check.uuid(*databaseKey, "body.parent.database_id")
                                         : check.uuid(*pageKey, "body.parent.page_id");
        const Json& properties = check.need(body, "body", "properties");
        check.object(properties, "body.properties");
        // Children default to an empty array and are checked at level 1 before the parent is
        // looked up.
        const Json children = body.value("children", Json::array());
        check.blocks(children, "body.children", 1);
        for (const char* key : {"icon", "cover"}) {
            if (const Json* v = BodyChecker::find(body, key); v && !v->is_null()) {
                check.object(*v, std::string("body.") + key);
            }
        }

        Database* database = nullptr;
        if (databaseKey) {
            database = findDatabase(parentId);
            if (!database) {
                refuse(404, "object_not_found",
                       "Could not find database with ID: " + parentId +
                           ". Make sure the relevant pages and databases are shared with your "
                           "integration.");
            }
        } else if (!findPage(parentId)) {
            refuse(404, "object_not_found",
                   "Could not find page with ID: " + parentId +
                       ". Make sure the relevant pages and databases are shared with your "
                       "integration.");
        }

        std::vector<NewOption> added;
        std::string title;
        for (const auto& [key, value] : properties.items()) {
            const std::string path = "body.properties." + key;
            if (!database) {
                // Under a page parent, a key other than "title" is refused before its value is
                // looked at.
                if (key != "title") {
                    check.notPresent(path, value);
                }
                check.object(value, path);
                check.onlyKeys(value, path, {"title", "type", "id"});
                check.richText(check.need(value, path, "title"), path + ".title");
                title = plainTextOf(value.at("title"));
                continue;
            }
            const Json* schema = nullptr;
            for (const auto& [name, s] : database->record.properties.items()) {
                // A key may match a property's name or its id; when both match different
                // properties, the last one wins.
                if (name == key || s.at("id") == key) {
                    schema = &s;
                }
            }
            if (!schema) {
                invalid(key + " is not a property that exists.");
            }
            checkPropertyValue(check, value, path, key, *schema, added);
            if (schema->at("type") == "title") {
                title = plainTextOf(value.at("title"));
            }
        }
        // Upload references are checked after every property, so property errors are reported
        // first.
        checkMediaRefs(check.mediaRefs);

        for (const auto& option : added) {
            // option.property is the schema name, which is the key of the stored properties, so
            // this finds the existing entry and adds the option beside the ones already there.
            Json& config = database->record.properties[option.property];
            const std::string type = config["type"].get<std::string>();
            config[type]["options"].push_back(
                {{"id", randomHex(rng, 8)}, {"name", option.name}, {"color", option.color}});
        }
        Page p;
        p.record.id = newId();
        p.record.shared = false;
        if (database) {
            p.record.databaseId = parentId;
            // Adding a page also gives its database a new edit value, moving the database up in a
            // descending search.
            database->edited = ++editCounter;
        } else {
            p.record.parentPageId = parentId;
        }
        p.record.title = title;
        // Properties are stored as sent, under the keys the body used, name or id.
        p.record.properties = properties;
        p.record.children = children;
        p.record.appended = Json::array();
        p.createdTime = isoNow();
        p.edited = ++editCounter;
        // Attachments name the new page's id, so uploadObject then answers a null expiry_time for
        // those uploads.
        attach(check.mediaRefs, p.record.id);
        pages.push_back(std::move(p));
        Json answer = pageObject(pages.back());
        answer["request_id"] = newId();
        return {200, std::move(answer)};
    }

    Answer createUpload(const Json& body) {
        // Only single_part mode is served: multi_part and external_url are valid values but
        // refused as unsupported, and the keys number_of_parts and external_url are refused
        // outright.
        BodyChecker check(options);
        check.onlyKeys(body, "body",
                       {"mode", "filename", "content_type", "number_of_parts", "external_url"});
        if (const Json* mode = BodyChecker::find(body, "mode")) {
            check.oneOf(*mode, "body.mode", {"single_part", "multi_part", "external_url"});
            if (*mode != "single_part") {
                refuse(400, "invalid_request",
                       "Unsupported request: " + mode->get<std::string>() + " file uploads.");
            }
        }
        if (const Json* parts = BodyChecker::find(body, "number_of_parts")) {
            check.notPresent("body.number_of_parts", *parts);
        }
        if (const Json* url = BodyChecker::find(body, "external_url")) {
            check.notPresent("body.external_url", *url);
        }
        const Json& fileName = check.need(body, "body", "filename");
        check.string(fileName, "body.filename");
        const std::string name = fileName.get<std::string>();
        // The filename limit counts bytes here, not UTF-16 units as textLength does.
        if (name.size() > 900) {
            invalid(
                "body failed validation: body.filename.length should be ≤ `900`, instead was `" +
                std::to_string(name.size()) + "`.");
        }
        std::optional<std::string> essence;
        std::string contentType;
        if (const Json* ct = BodyChecker::find(body, "content_type")) {
            check.string(*ct, "body.content_type");
            contentType = ct->get<std::string>();
            essence = essenceOf(contentType);
            // The content type's essence must be supported; parameters such as a charset are
            // allowed and kept in the stored value.
            if (!essence || !isSupportedContentType(*essence)) {
                invalid("The content type " + contentType +
                        " is not supported for the File Upload API.");
            }
        }
        // The extension is the text after the last dot, lowered. Example: "photo.JPG" without
        // content_type gets image/jpeg; with content_type image/png it is refused as mismatched;
        // "notes" without dot or content_type fails with content_type undefined.
        const auto dot = name.rfind('.');
        if (dot != std::string::npos) {
            const std::string extension = lowered(name.substr(dot + 1));
            if (!isSupportedExtension(extension)) {
                invalid(
                    "Provided `filename` has an extension that is not supported for the File "
                    "Upload API.");
            }
            if (essence && !extensionFits(extension, *essence)) {
                invalid("Provided `filename` extension ." + extension +
                        " does not match the provided `content_type` " + contentType + ".");
            }
            if (!essence) {
                // isSupportedExtension has just passed, so the lookup finds a row.
                contentType = *contentTypeOfExtension(extension);
            }
        } else if (!essence) {
            bodyFails("body.content_type", "defined", nullptr);
        }

        Upload u;
        u.record.id = newId();
        u.record.fileName = name;
        // With a content_type in the body, the stored value is that text as sent, parameters
        // included.
        u.record.contentType = contentType;
        u.record.status = "pending";
        u.createdTime = isoNow();
        uploads.push_back(std::move(u));
        Json answer = uploadObject(uploads.back());
        answer["request_id"] = newId();
        return {200, std::move(answer)};
    }

    Answer sendUpload(const std::string& id, const httplib::Request& req) {
        // The upload must exist and still be pending, so a second send to the same upload is
        // refused.
        Upload* upload = findUpload(id);
        if (!upload) {
            refuse(404, "object_not_found", "Could not find file_upload with ID: " + id + ".");
        }
        if (upload->record.status != "pending") {
            invalid("File upload with ID " + id + " is not in the pending status.");
        }
        BodyChecker check(options);
        const httplib::MultipartFormData* file = nullptr;
        for (const auto& [name, part] : req.files) {
            if (name == "file") {
                file = &part;
            } else {
                // Only a part named "file" is allowed; another part is refused showing its first
                // 100 bytes as a JSON string.
                check.notPresent(
                    "body." + name,
                    Json(part.content.size() > 100 ? part.content.substr(0, 100) : part.content));
            }
        }
        if (!file) {
            bodyFails("body.file", "defined", nullptr);
        }
        if (file->content.size() > options.maxUploadBytes) {
            invalid("File size of " + std::to_string(file->content.size()) +
                    " bytes exceeds the limit of " + std::to_string(options.maxUploadBytes) + ".");
        }
        // A part without its own content type is accepted; otherwise its essence must be supported
        // and equal the essence of the upload's content type.
        if (!file->content_type.empty()) {
            auto partEssence = essenceOf(file->content_type);
            if (!partEssence || !isSupportedContentType(*partEssence)) {
                invalid("The content type " + file->content_type +
                        " is not supported for the File Upload API.");
            }
            if (*partEssence != essenceOf(upload->record.contentType)) {
                invalid("The content type of the file (" + file->content_type +
                        ") does not match the content type of the file upload (" +
                        upload->record.contentType + ").");
            }
        }
        // The bytes and the part's filename and content type are kept as sent, for tests to
        // compare.
        upload->record.status = "uploaded";
        upload->record.bytes = file->content;
        upload->record.partFileName = file->filename;
        upload->record.partContentType = file->content_type;
        Json answer = uploadObject(*upload);
        answer["request_id"] = newId();
        return {200, std::move(answer)};
    }

    Answer appendChildren(const std::string& blockId, const Json& body) {
        // blockId must name a stored page, since blocks themselves are not stored. "after" is
        // refused as unsupported, but only once it has passed the uuid check. Each child is kept
        // raw in the page's appended list and answered with a fresh block id.
        BodyChecker check(options);
        check.onlyKeys(body, "body", {"children", "after"});
        const Json& children = check.need(body, "body", "children");
        check.blocks(children, "body.children", 1);
        if (const Json* after = BodyChecker::find(body, "after")) {
            check.uuid(*after, "body.after");
            refuse(400, "invalid_request", "Unsupported request: `after` is not served here.");
        }
        Page* page = findPage(blockId);
        if (!page) {
            refuse(404, "object_not_found",
                   "Could not find block with ID: " + blockId +
                       ". Make sure the relevant pages and databases are shared with your "
                       "integration.");
        }
        checkMediaRefs(check.mediaRefs);

        Json results = Json::array();
        for (const auto& block : children) {
            page->record.appended.push_back(block);
            results.push_back(blockObject(blockId, block));
        }
        // Appending gives the page a new edit value, moving it up in a descending search.
        page->edited = ++editCounter;
        attach(check.mediaRefs, blockId);
        Json answer = Json::object();
        answer["object"] = "list";
        answer["results"] = std::move(results);
        answer["next_cursor"] = nullptr;
        answer["has_more"] = false;
        answer["type"] = "block";
        answer["block"] = Json::object();
        return {200, std::move(answer)};
    }

    // --- request handling ---

    static Json jsonBody(const httplib::Request& req, std::size_t maxPayload) {
        // Checks run in order: content type essence, then size against maxPayload (413), then JSON
        // parsing (400 invalid_json), then the body must be an object.
        const std::string contentType = req.get_header_value("Content-Type");
        auto essence = essenceOf(contentType);
        if (!essence || *essence != "application/json") {
            // A missing header is shown as undefined, a present one as its JSON-quoted text.
            invalid(
                "Content-Type header failed validation: Content-Type header should be "
                "`\"application/json\"`, instead was `" +
                (req.has_header("Content-Type") ? Json(contentType).dump() : "undefined") + "`.");
        }
        if (req.body.size() > maxPayload) {
            refuse(413, "payload_too_large", "Request body too large.");
        }
        Json body;
        try {
            body = Json::parse(req.body);
        } catch (const Json::exception&) {
            refuse(400, "invalid_json", "Error parsing JSON body.");
        }
        if (!body.is_object()) {
            bodyFails("body", "an object", &body);
        }
        return body;
    }

    static std::string pathId(const std::string& raw, const std::string& name) {
        // Ids in paths follow the same rule as dashedId; a bad one names the path parameter and
        // shows the raw text as JSON.
        if (auto id = dashedId(raw)) {
            return *id;
        }
        invalid("path failed validation: path." + name + " should be a valid uuid, instead was `" +
                Json(raw).dump(-1, ' ', false, Json::error_handler_t::replace) + "`.");
    }

    void checkHeaders(const httplib::Request& req) {
        // The Authorization value must be exactly "Bearer " and the token, with case kept.
        // checkVersionBeforeToken decides which of the two errors a request lacking both headers
        // gets.
        auto checkToken = [&] {
            const std::string expected = "Bearer " + options.token;
            if (!req.has_header("Authorization") ||
                req.get_header_value("Authorization") != expected) {
                refuse(401, "unauthorized", "API token is invalid.");
            }
        };
        auto checkVersion = [&] {
            if (!req.has_header("Notion-Version")) {
                refuse(400, "missing_version",
                       "Notion-Version header failed validation: Notion-Version header should be "
                       "defined, instead was `undefined`.");
            }
            const std::string version = req.get_header_value("Notion-Version");
            if (version != servedVersion) {
                invalid(
                    "Notion-Version header failed validation: Notion-Version header should be "
                    "`\"" +
                    std::string(servedVersion) + "\"`, instead was `" + Json(version).dump() +
                    "`.");
            }
        };
        if (options.checkVersionBeforeToken) {
            checkVersion();
            checkToken();
        } else {
            checkToken();
            checkVersion();
        }
    }

    Answer route(const httplib::Request& req, std::optional<Json>& parsed) {
        // [^/]+ takes any text up to the next slash as the id; pathId validates it after the
        // headers.
        static const std::regex sendPath(R"(/v1/file_uploads/([^/]+)/send)");
        static const std::regex appendPath(R"(/v1/blocks/([^/]+)/children)");
        std::smatch m;
        const std::string& path = req.path;
        enum class Endpoint { search, databases, pages, uploads, send, append } endpoint;
        std::string rawId;
        // Method and path are matched before the headers, so an unknown URL gets
        // invalid_request_url even without a valid token.
        if (req.method == "POST" && path == "/v1/search") {
            endpoint = Endpoint::search;
        } else if (req.method == "POST" && path == "/v1/databases") {
            endpoint = Endpoint::databases;
        } else if (req.method == "POST" && path == "/v1/pages") {
            endpoint = Endpoint::pages;
        } else if (req.method == "POST" && path == "/v1/file_uploads") {
            endpoint = Endpoint::uploads;
        } else if (req.method == "POST" && std::regex_match(path, m, sendPath)) {
            endpoint = Endpoint::send;
            rawId = m[1];
        } else if (req.method == "PATCH" && std::regex_match(path, m, appendPath)) {
            endpoint = Endpoint::append;
            rawId = m[1];
        } else {
            refuse(400, "invalid_request_url", "Invalid request URL.");
        }
        checkHeaders(req);
        // Headers are checked without the lock; from here on every endpoint method runs with the
        // mutex held.
        std::lock_guard lock(mutex);
        switch (endpoint) {
            case Endpoint::send: {
                // For send the path id and the multipart content type are checked; the body is
                // left to httplib's multipart parsing.
                const std::string id = pathId(rawId, "file_upload_id");
                auto essence = essenceOf(req.get_header_value("Content-Type"));
                if (!essence || *essence != "multipart/form-data") {
                    invalid(
                        "Content-Type header failed validation: Content-Type header should be "
                        "`\"multipart/form-data\"`, instead was `" +
                        Json(req.get_header_value("Content-Type")).dump() + "`.");
                }
                return sendUpload(id, req);
            }
            case Endpoint::append: {
                const std::string id = pathId(rawId, "block_id");
                // parsed is an out-parameter, so handle can record the request's JSON even when
                // the endpoint then refuses it.
                parsed = jsonBody(req, options.maxPayloadBytes);
                return appendChildren(id, *parsed);
            }
            default:
                break;
        }
        // send and append have returned above, so the default case below is the uploads endpoint.
        parsed = jsonBody(req, options.maxPayloadBytes);
        switch (endpoint) {
            case Endpoint::search:
                return search(*parsed);
            case Endpoint::databases:
                return createDatabase(*parsed);
            case Endpoint::pages:
                return createPage(*parsed);
            default:
                return createUpload(*parsed);
        }
    }

    // Sleeps unless the stand-in stops meanwhile; false when it stops.
    bool pause(std::chrono::milliseconds d) {
        // A zero or negative duration returns at once; wait_for with a predicate returns true when
        // stopping, which turns into false here.
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, d, [this] { return stopping; });
    }

    // A token bucket that refills at the allowed rate and holds a second's worth.
    double rateTokens = 0;
    std::optional<std::chrono::steady_clock::time_point> rateRefilled;

    bool overRateLimit() {
        // A rate of zero or less turns the limit off. Example at 2 per second: the first request
        // fills the bucket to 2 and takes one, an immediate second takes the other, and a third
        // within half a second finds less than one token and gets 429. A refused request takes no
        // token but still moves the refill time.
        if (options.requestsPerSecond <= 0) {
            return false;
        }
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        const double rate = options.requestsPerSecond;
        if (!rateRefilled) {
            rateTokens = rate;
        } else {
            const std::chrono::duration<double> passed = now - *rateRefilled;
            rateTokens = std::min(rate, rateTokens + passed.count() * rate);
        }
        rateRefilled = now;
        if (rateTokens < 1) {
            return true;
        }
        rateTokens -= 1;
        return false;
    }

    // When the next answer may leave (minimumAnswerInterval).
    std::chrono::steady_clock::time_point nextAnswer;

    // Waits for this request's turn to be answered (or until the stand-in stops).
    void waitForAnswerSlot() {
        // Each request reserves the next slot under the lock and then sleeps until it. Example
        // with an interval of 100 ms: three requests arriving together are answered at now, now +
        // 100 ms and now + 200 ms. A stop ends the wait early.
        if (options.minimumAnswerInterval.count() <= 0) {
            return;
        }
        std::chrono::steady_clock::time_point slot;
        {
            std::lock_guard lock(mutex);
            slot = std::max(std::chrono::steady_clock::now(), nextAnswer);
            nextAnswer = slot + options.minimumAnswerInterval;
        }
        pause(std::chrono::duration_cast<std::chrono::milliseconds>(
            slot - std::chrono::steady_clock::now()));
    }

    std::optional<StandInFault> takeFault(const std::string& method, const std::string& path) {
        // The first fault in injection order whose method (empty means any) and glob pattern match
        // is used; its count goes down and it is removed at zero.
        std::lock_guard lock(mutex);
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if ((it->method.empty() || it->method == method) && globMatches(it->pattern, path)) {
                StandInFault fault = it->fault;
                if (it->remaining > 0 && --it->remaining == 0) {
                    faults.erase(it);
                }
                return fault;
            }
        }
        return std::nullopt;
    }

    void writeBody(httplib::Response& res, std::string body,
                   const std::optional<std::string>& contentType, const StandInFault* slow) {
        if (slow && slow->bodyPause.count() > 0 && !body.empty()) {
            auto shared = std::make_shared<std::string>(std::move(body));
            const auto pauseFor = slow->bodyPause;
            const std::size_t chunk = slow->bodyChunk;
            res.set_content_provider(
                shared->size(), contentType.value_or(""),
                [this, shared, pauseFor, chunk](std::size_t offset, std::size_t length,
                                                httplib::DataSink& sink) {
                    if (!pause(pauseFor)) {
                        return false;
                    }
                    sink.write(shared->data() + offset, std::min(chunk, length));
                    return true;
                });
            // set_content_provider was given an empty content type here, so the header is erased
            // to answer with none.
            if (!contentType) {
                res.headers.erase("Content-Type");
            }
            return;
        }
        res.body = std::move(body);
        if (contentType) {
            res.set_header("Content-Type", *contentType);
        }
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        // The request is recorded before any wait or fault, so requests() shows it while its
        // answer is still delayed; httplib's REMOTE_ADDR, REMOTE_PORT, LOCAL_ADDR and LOCAL_PORT
        // entries are left out of the recorded headers.
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            StandInRequest record;
            record.method = req.method;
            record.path = req.path;
            for (const auto& [name, value] : req.headers) {
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                    name != "LOCAL_PORT") {
                    record.headers.emplace_back(name, value);
                }
            }
            record.body = req.body;
            for (const auto& [name, part] : req.files) {
                record.parts.push_back({part.name, part.filename, part.content_type, part.content});
            }
            const std::string connection = req.remote_addr + ":" + std::to_string(req.remote_port);
            auto [it, added] =
                connections.emplace(connection, static_cast<int>(connections.size()) + 1);
            record.connection = it->second;
            requests.push_back(std::move(record));
            index = requests.size() - 1;
        }
        waitForAnswerSlot();

        // An injected fault is taken first; only without one is the rate limit consulted, so
        // injected faults bypass the bucket.
        std::optional<StandInFault> fault = takeFault(req.method, req.path);
        if (!fault && overRateLimit()) {
            fault = StandInFault::rateLimited("1");
        }
        int status = 0;
        std::optional<Json> parsed;
        // A fault with a status or a drop replaces the answer and the endpoint never runs, so
        // stored state is not changed; a fault with only delays still routes normally below.
        if (fault && (fault->status || fault->dropConnection)) {
            pause(fault->delayBeforeHead);
            if (fault->dropConnection) {
                // The server side of this client's connection is shut down, so the client sees the
                // connection end; res.status is never sent.
                shutDownConnections(req.local_port, req.remote_port);
                res.status = 500;  // never reaches the client
            } else {
                status = *fault->status;
                res.status = status;
                for (const auto& [name, value] : fault->extraHeaders) {
                    res.set_header(name, value);
                }
                writeBody(res, fault->body, fault->contentType, &*fault);
            }
            try {
                // The body is parsed only to record it; a non-JSON body is left unrecorded here.
                parsed = Json::parse(req.body);
            } catch (const Json::exception&) {
            }
        } else {
            Answer answer;
            try {
                answer = route(req, parsed);
            } catch (const NotionError& e) {
                answer.status = e.status;
                answer.body = {{"object", "error"},
                               {"status", e.status},
                               {"code", e.code},
                               {"message", e.message},
                               {"request_id", "00000000-0000-4000-8000-000000000000"}};
            }
            std::string requestId;
            {
                std::lock_guard lock(mutex);
                requestId = newId();
            }
            if (answer.body.contains("request_id")) {
                answer.body["request_id"] = requestId;
            }
            res.set_header("x-notion-request-id", requestId);
            status = answer.status;
            res.status = status;
            // The head delay comes after the endpoint has run, so the change is already stored
            // while the answer waits.
            if (fault) {
                pause(fault->delayBeforeHead);
            }
            writeBody(res, answer.body.dump(-1, ' ', false, Json::error_handler_t::replace),
                      "application/json; charset=utf-8", fault ? &*fault : nullptr);
        }

        std::lock_guard lock(mutex);
        StandInRequest& record = requests[index];
        record.status = status;
        record.faulted = fault.has_value();
        // The JSON parsed in route is kept; otherwise a non-multipart body is parsed here, as for
        // requests refused before route parsed them.
        if (parsed && !parsed->is_discarded()) {
            record.json = std::move(parsed);
        } else if (record.parts.empty() && !req.body.empty() && !record.json) {
            try {
                record.json = Json::parse(req.body);
            } catch (const Json::exception&) {
            }
        }
    }
};

NotionStandIn::NotionStandIn() : NotionStandIn(Options{}) {}

NotionStandIn::NotionStandIn(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
    // A client that drops its end must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    auto& server = impl_->server;
    const int threads = impl_->options.threads;
    // httplib's worker pool gets Options::threads threads, which bounds how many requests are
    // handled at once.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(30);
    server.set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) {
        throw std::runtime_error("The Notion stand-in could not bind a port");
    }
    impl_->baseUrl = "http://127.0.0.1:" + std::to_string(impl_->port);
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

NotionStandIn::~NotionStandIn() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    // Connections that their clients keep open would hold the server's threads until
    // their keep-alive time ends.
    shutDownConnections(impl_->port, -1);
    if (impl_->listener.joinable()) {
        impl_->listener.join();
    }
}

std::string NotionStandIn::baseUrl() const {
    return impl_->baseUrl;
}
int NotionStandIn::port() const {
    return impl_->port;
}
const std::string& NotionStandIn::token() const {
    return impl_->options.token;
}

std::string NotionStandIn::addSharedPage(const std::string& title) {
    // A shared page has the workspace as parent, is found by search and may serve as parent of
    // databases and pages; pages() leaves it out and sharedPages() returns it. The returned id is
    // dashed.
    std::lock_guard lock(impl_->mutex);
    Impl::Page p;
    p.record.id = impl_->newId();
    p.record.shared = true;
    p.record.title = title;
    p.record.properties = Json::object();
    p.record.children = Json::array();
    p.record.appended = Json::array();
    p.createdTime = isoNow();
    p.edited = ++impl_->editCounter;
    impl_->pages.push_back(std::move(p));
    return impl_->pages.back().record.id;
}

void NotionStandIn::injectFault(std::string method, std::string pathPattern, StandInFault fault,
                                int count) {
    // A count of zero adds nothing; a negative count keeps the fault until clearFaults.
    if (count == 0) {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back({std::move(method), std::move(pathPattern), std::move(fault), count});
}

void NotionStandIn::clearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<StandInRequest> NotionStandIn::requests() const {
    // Returns a copy of every recorded request in arrival order.
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<StandInRequest> NotionStandIn::requests(std::string_view method,
                                                    std::string_view pathPattern) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<StandInRequest> out;
    for (const auto& r : impl_->requests) {
        if ((method.empty() || r.method == method) && globMatches(pathPattern, r.path)) {
            out.push_back(r);
        }
    }
    return out;
}

void NotionStandIn::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

int NotionStandIn::connectionCount() const {
    // Counts distinct client address and port pairs since the server started; clearRequests does
    // not reset it.
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->connections.size());
}

std::vector<StandInDatabase> NotionStandIn::databases() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<StandInDatabase> out;
    for (const auto& d : impl_->databases) {
        out.push_back(d.record);
    }
    return out;
}

std::vector<StandInPage> NotionStandIn::pages() const {
    // Only pages created through the API, in creation order.
    std::lock_guard lock(impl_->mutex);
    std::vector<StandInPage> out;
    for (const auto& p : impl_->pages) {
        if (!p.record.shared) {
            out.push_back(p.record);
        }
    }
    return out;
}

std::vector<StandInPage> NotionStandIn::sharedPages() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<StandInPage> out;
    for (const auto& p : impl_->pages) {
        if (p.record.shared) {
            out.push_back(p.record);
        }
    }
    return out;
}

std::optional<StandInPage> NotionStandIn::page(const std::string& id) const {
    // Accepts the compact or dashed id in any case; an id of another form gives nullopt.
    auto dashed = dashedId(id);
    if (!dashed) {
        return std::nullopt;
    }
    std::lock_guard lock(impl_->mutex);
    if (auto* p = impl_->findPage(*dashed)) {
        return p->record;
    }
    return std::nullopt;
}

std::vector<StandInUpload> NotionStandIn::uploads() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<StandInUpload> out;
    for (const auto& u : impl_->uploads) {
        out.push_back(u.record);
    }
    return out;
}

std::optional<StandInUpload> NotionStandIn::upload(const std::string& id) const {
    // Accepts the compact or dashed id in any case, as page does.
    auto dashed = dashedId(id);
    if (!dashed) {
        return std::nullopt;
    }
    std::lock_guard lock(impl_->mutex);
    if (auto* u = impl_->findUpload(*dashed)) {
        return u->record;
    }
    return std::nullopt;
}

}  // namespace quillbarge::test
