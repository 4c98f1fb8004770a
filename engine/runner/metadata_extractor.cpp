#include "engine/runner/metadata_extractor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "engine/helpers/errors.h"
#include "engine/helpers/file_stamp.h"
#include "engine/helpers/json.h"
#include "engine/helpers/note_limits.h"
#include "engine/helpers/path_text.h"
#include "engine/helpers/utf8_validation.h"
#include "engine/helpers/zip_archive.h"

namespace quillbarge {

namespace {

constexpr std::string_view processPathsCommand = "PROCESS_PATHS";

// Only a file whose name ends in ".json", in exactly these letters, holds a note.
bool isNoteFile(const ZipArchive::Entry& entry) {
    return entry.isFile && entry.name.ends_with(".json");
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// What one archive holds of Keep: its note files with their numbers, in the archive's
// order, and what the archive's file looked like when the scan opened it.
class ArchiveContents {
  public:
    explicit ArchiveContents(const std::optional<FileStamp>& stamp) : stamp_(stamp) {}

    void note(std::string_view name, std::int64_t number) {
        entries_.emplace_back(std::string(name));
        numbers_.emplace_back(number);
    }

    // {"entries": [entry name...], "numbers": [note number...], "size", "modified"}: the
    // two lists one position per note; size and modification time null when the file
    // could not be looked at.
    Map take() {
        Map map;
        map.set("entries", std::move(entries_));
        map.set("numbers", std::move(numbers_));
        map.set("size", stamp_ ? Value(stamp_->size) : Value());
        map.set("modified", stamp_ ? Value(stamp_->modified) : Value());
        return map;
    }

  private:
    std::optional<FileStamp> stamp_;
    List entries_;
    List numbers_;
};

// A failure of one note file; its text goes into the per-note ScanError.
class NoteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the scan needs of one note, collected while the JSON is parsed so that no tree of
// the note is built: whether the top level is an object, the three kind flags, and the
// "labels" value in enough detail to file the note and to tell a malformed one apart.
// Duplicate keys behave as in a parsed tree: the last one stands.
class NoteFacts : public nlohmann::json_sax<nlohmann::json> {
  public:
    enum class Kind : std::uint8_t { null, boolean, number, text, list, object };
    struct Label {
        Kind kind = Kind::object;      // of the element itself
        std::optional<Kind> nameKind;  // nothing when it has no "name" key
        std::string name;              // when nameKind is text
    };

    bool rootIsObject = false;
    // The keys that make an object a Keep note (see isKeepNote).
    bool hasEditedTime = false;
    bool hasContentKey = false;
    // An HTML text that the note's page would be built from nests too deeply.
    std::optional<std::string> htmlTooDeep;
    std::optional<Kind> labelsKind;  // nothing when there is no "labels" key
    std::vector<Label> labels;
    bool pinned = false;
    bool archived = false;
    bool trashed = false;
    std::string parseError;

    bool null() override { return value(Kind::null); }
    bool boolean(bool b) override { return value(Kind::boolean, b); }
    bool number_integer(number_integer_t) override { return value(Kind::number); }
    bool number_unsigned(number_unsigned_t) override { return value(Kind::number); }
    bool number_float(number_float_t, const string_t&) override { return value(Kind::number); }
    bool string(string_t& s) override { return value(Kind::text, false, &s); }
    bool binary(binary_t&) override { return value(Kind::text); }  // not in JSON text
    bool start_object(std::size_t) override { return open(Kind::object); }
    bool start_array(std::size_t) override { return open(Kind::list); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        if (current() == Role::root) {
            rootKey_ = k == "labels"            ? RootKey::labels
                       : k == "isPinned"        ? RootKey::pinned
                       : k == "isArchived"      ? RootKey::archived
                       : k == "isTrashed"       ? RootKey::trashed
                       : k == "textContentHtml" ? RootKey::html
                       : k == "listContent"     ? RootKey::list
                                                : RootKey::other;
            hasEditedTime = hasEditedTime || k == "userEditedTimestampUsec";
            hasContentKey =
                hasContentKey || k == "textContent" || k == "listContent" || k == "title";
        } else if (current() == Role::label) {
            labelKeyIsName_ = k == "name";
        } else if (current() == Role::listItem) {
            listKeyIsHtml_ = k == "textHtml";
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        parseError = e.what();
        return false;
    }

  private:
    // What the innermost open container is, as far as the scan cares.
    enum class Role : std::uint8_t { none, root, labels, label, list, listItem, ignored };
    enum class RootKey : std::uint8_t { labels, pinned, archived, trashed, html, list, other };

    void checkHtml(const std::string& html, const char* where) {
        if (!htmlTooDeep && htmlNestingDepth(html, kMaxNoteHtmlDepth) > kMaxNoteHtmlDepth) {
            htmlTooDeep = std::string("The HTML of ") + where + " nests deeper than " +
                          std::to_string(kMaxNoteHtmlDepth) + " elements";
        }
    }

    Role current() const { return roles_.empty() ? Role::none : roles_.back(); }

    // One value in the current container; `text` for texts only.
    bool value(Kind kind, bool truth = false, std::string* text = nullptr) {
        switch (current()) {
            case Role::none:
                rootIsObject = kind == Kind::object;
                break;
            case Role::root:
                switch (rootKey_) {
                    case RootKey::labels:
                        labelsKind = kind;
                        labels.clear();
                        break;
                    case RootKey::pinned:
                        pinned = kind == Kind::boolean && truth;
                        break;
                    case RootKey::archived:
                        archived = kind == Kind::boolean && truth;
                        break;
                    case RootKey::trashed:
                        trashed = kind == Kind::boolean && truth;
                        break;
                    case RootKey::html:
                        if (text) {
                            checkHtml(*text, "\"textContentHtml\"");
                        }
                        break;
                    case RootKey::list:
                    case RootKey::other:
                        break;
                }
                break;
            case Role::labels:
                labels.push_back(Label{kind, std::nullopt, {}});
                break;
            case Role::label:
                if (labelKeyIsName_) {
                    Label& label = labels.back();
                    label.nameKind = kind;
                    if (text) {
                        label.name = std::move(*text);
                    }
                }
                break;
            case Role::listItem:
                if (listKeyIsHtml_ && text) {
                    checkHtml(*text, "a list item's \"textHtml\"");
                }
                break;
            case Role::list:
            case Role::ignored:
                break;
        }
        return true;
    }

    bool open(Kind kind) {
        const Role parent = current();
        value(kind);
        Role role = Role::ignored;
        if (parent == Role::none && kind == Kind::object) {
            role = Role::root;
        } else if (parent == Role::root && rootKey_ == RootKey::labels && kind == Kind::list) {
            role = Role::labels;
        } else if (parent == Role::labels && kind == Kind::object) {
            role = Role::label;
        } else if (parent == Role::root && rootKey_ == RootKey::list && kind == Kind::list) {
            role = Role::list;
        } else if (parent == Role::list && kind == Kind::object) {
            role = Role::listItem;
        }
        if (roles_.size() >= kMaxNoteJsonDepth) {
            // Refused before the parser's own state can grow with the nesting.
            parseError =
                "The JSON nests deeper than " + std::to_string(kMaxNoteJsonDepth) + " levels";
            return false;
        }
        roles_.push_back(role);
        labelKeyIsName_ = false;
        listKeyIsHtml_ = false;
        return true;
    }

    bool close() {
        roles_.pop_back();
        return true;
    }

    std::vector<Role> roles_;
    RootKey rootKey_ = RootKey::other;
    bool labelKeyIsName_ = false;
    bool listKeyIsHtml_ = false;
};

const char* kindName(NoteFacts::Kind kind) {
    switch (kind) {
        case NoteFacts::Kind::null:
            return "null";
        case NoteFacts::Kind::boolean:
            return "a boolean";
        case NoteFacts::Kind::number:
            return "a number";
        case NoteFacts::Kind::text:
            return "a text";
        case NoteFacts::Kind::list:
            return "a list";
        case NoteFacts::Kind::object:
            return "an object";
    }
    return "unknown";
}

// Label names to note numbers, keys in the order each name was first met.
class LabelIndex {
  public:
    void add(const std::string& name, std::int64_t note) {
        auto [it, added] = positions_.try_emplace(name, sets_.size());
        if (added) {
            sets_.emplace_back(name, IntSet{});
        }
        sets_[it->second].second.insert(note);
    }
    Map take() {
        Map map;
        map.reserve(sets_.size());
        for (auto& [name, notes] : sets_) {
            map.appendUnique(std::move(name), Value(std::move(notes)));
        }
        return map;
    }

  private:
    std::vector<std::pair<std::string, IntSet>> sets_;
    std::unordered_map<std::string, std::size_t> positions_;
};

// Entry names to archive paths: keys in first-met order, the latest path standing.
class AttachmentIndex {
  public:
    void record(const std::string& entry, const std::string& archive) {
        auto [it, added] = positions_.try_emplace(entry, entries_.size());
        if (added) {
            entries_.emplace_back(entry, archive);
        } else {
            entries_[it->second].second = archive;
        }
    }
    // Room for this many more entries, so that the lookup does not grow by rehashing.
    void reserve(std::size_t more) { positions_.reserve(entries_.size() + more); }
    Map take() {
        positions_ = {};
        Map map;
        map.reserve(entries_.size());
        for (auto& [entry, archive] : entries_) {
            map.appendUnique(std::move(entry), Value(std::move(archive)));
        }
        entries_ = {};
        return map;
    }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, std::size_t> positions_;
};

// Reads ahead of the scan on a second thread of the worker: opens the archives in order
// and reads and checks the bytes of their note files, so that inflating one note overlaps
// with parsing the one before. It hands over, strictly in the order the scan consumes
// them, one item per archive (the opened archive, or why it could not be opened, after
// which it stops) followed by one item per note file of that archive. The queue holds a
// bounded number of bytes, whatever the number of notes; a file too large to be a note is
// never read.
class ReadAhead {
  public:
    struct Item {
        // The opened archive. The read-ahead thread alone reads contents through it; the
        // scan only walks its entry list, which never changes once it is open.
        std::shared_ptr<const ZipArchive> archive;
        Bytes bytes;                         // a note file's content, valid UTF-8
        std::optional<std::string> failure;  // the text of why the item has no content
        bool fatal = false;                  // the failure ends the scan
        bool tooLarge = false;               // the file is too large to be a note: not read
        // For an opened archive: its file as it was just before it was opened.
        std::optional<FileStamp> stamp;
    };

    explicit ReadAhead(std::vector<std::string> paths) : paths_(std::move(paths)) {
        thread_ = platform::thisWorker::startThread([this] { run(); });
    }
    ~ReadAhead() {
        stop();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    Item next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
            return Item{nullptr, {}, "The archives were not read to their end", true};
        }
        Item item = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= cost(item);
        changed_.notify_all();
        return item;
    }

  private:
    // What the queue may hold, counting every item's content and a little for the item
    // itself; one item is always let in, so a note of the largest size still passes.
    static constexpr std::size_t capacityBytes = 64 * 1024 * 1024;
    static std::size_t cost(const Item& item) { return item.bytes.size() + 256; }

    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    // False once the scan no longer takes items.
    bool push(Item item) {
        std::unique_lock lock(mutex_);
        const std::size_t itemCost = cost(item);
        changed_.wait(lock, [&] {
            return queue_.empty() || queuedBytes_ + itemCost <= capacityBytes || stopped_;
        });
        if (stopped_) {
            return false;
        }
        queuedBytes_ += itemCost;
        queue_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    void run() {
        try {
            readAll();
        } catch (const std::exception& e) {
            push(Item{nullptr, {}, errorText(e), true});
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    void readAll() {
        for (const std::string& path : paths_) {
            std::shared_ptr<const ZipArchive> archive;
            const std::optional<FileStamp> stamp = fileStampOf(path);
            try {
                archive = ZipArchive::open(pathFromUtf8(path));
            } catch (const std::exception& e) {
                push(Item{nullptr, {}, errorText(e), true});
                return;
            }
            if (!push(Item{archive, {}, std::nullopt, false, false, stamp})) {
                return;
            }
            for (const ZipArchive::Entry& entry : archive->entries()) {
                if (!isNoteFile(entry) || !archive->isFirstOfName(entry)) {
                    continue;
                }
                if (platform::thisWorker::isKilled() || !push(readNote(*archive, entry))) {
                    return;
                }
            }
        }
    }

    static Item readNote(const ZipArchive& archive, const ZipArchive::Entry& entry) {
        Item item;
        if (entry.size > kMaxNoteFileBytes) {
            item.tooLarge = true;
            return item;
        }
        try {
            item.bytes = archive.read(entry);
            const std::string_view text(reinterpret_cast<const char*>(item.bytes.data()),
                                        item.bytes.size());
            if (auto bad = firstInvalidUtf8(text)) {
                throw NoteError("Invalid UTF-8 sequence at byte " + std::to_string(*bad));
            }
        } catch (const std::exception& e) {
            item.bytes = {};
            item.failure = errorText(e);
        }
        return item;
    }

    std::vector<std::string> paths_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::size_t queuedBytes_ = 0;
    bool stopped_ = false;
    bool done_ = false;
    std::thread thread_;
};

class Scan {
  public:
    explicit Scan(const SendPort& port) : port_(port) {}

    // Scans every archive and sends the result; a failure outside one note file escapes
    // as an exception (the fatal error). Returns early, sending nothing more, when the
    // worker is killed.
    void run(const std::vector<std::string>& paths) {
        ReadAhead reader(paths);
        List zipPaths;
        Map archiveNotes;
        for (const std::string& path : paths) {
            ++archives_;
            const std::string base = baseName(path);
            update("PROCESSING", "Processing file " + std::to_string(archives_) + " of " +
                                     std::to_string(paths.size()) + ": " + base + "...");
            const ReadAhead::Item opened = take(reader);
            update("SCANNING", "Scanning " + base + " for JSON files...");
            attachments_.reserve(opened.archive->entries().size());
            bool holdsNotes = false;
            ArchiveContents contents(opened.stamp);
            for (const ZipArchive::Entry& entry : opened.archive->entries()) {
                if (platform::thisWorker::isKilled()) {
                    return;
                }
                if (!entry.isFile) {
                    continue;
                }
                attachments_.record(entry.name, path);
                if (!isNoteFile(entry)) {
                    continue;
                }
                // A name is read once, as a lookup by name finds it: the first entry.
                if (!opened.archive->isFirstOfName(entry)) {
                    port_.send(Map{{"status", scanVerboseStatus},
                                   {"message", "Passed over a further entry named " + entry.name +
                                                   ": only the first entry of a name is read."}});
                } else if (processNote(entry, take(reader))) {
                    holdsNotes = true;
                    contents.note(entry.name, notes_);
                }
            }
            if (holdsNotes) {
                zipPaths.push_back(path);
            }
            // The same path scanned twice holds the same notes: the later record stands.
            archiveNotes.set(path, contents.take());
        }
        // Built key by key so that the large collections are moved in, not copied.
        Map result;
        result.set("status", "COMPLETE");
        result.set("zipPaths", std::move(zipPaths));
        result.set("labels", labels_.take());
        result.set("pinned", std::move(pinned_));
        result.set("archived", std::move(archived_));
        result.set("trashed", std::move(trashed_));
        result.set("other", std::move(other_));
        result.set("notesTotal", notes_);
        result.set("zipFilesTotal", archives_);
        result.set("attachmentIndex", attachments_.take());
        result.set("archiveNotes", std::move(archiveNotes));
        port_.send(Value(std::move(result)));
    }

  private:
    static ReadAhead::Item take(ReadAhead& reader) {
        ReadAhead::Item item = reader.next();
        if (item.fatal) {
            throw std::runtime_error(*item.failure);
        }
        return item;
    }

    void update(const char* status, const std::string& message) const {
        port_.send(Map{{"status", status}, {"message", message}});
    }

    // One note file. True when it was parsed as a JSON object that is a Keep note (its
    // archive then holds notes), also when its labels turned out malformed afterwards.
    // Another product's JSON is passed over with one verbose line and no number.
    bool processNote(const ZipArchive::Entry& entry, ReadAhead::Item content) {
        bool parsed = false;
        try {
            if (content.tooLarge) {
                passOver(entry, "larger than " + std::to_string(kMaxNoteFileBytes) + " bytes");
                return false;
            }
            if (content.failure) {
                throw NoteError(*content.failure);
            }
            NoteFacts facts;
            const auto* begin = reinterpret_cast<const char*>(content.bytes.data());
            if (!nlohmann::json::sax_parse(begin, begin + content.bytes.size(), &facts)) {
                throw NoteError(facts.parseError);
            }
            content.bytes = {};
            if (!facts.rootIsObject) {
                passOver(entry, "it holds no JSON object");
                return false;
            }
            if (!facts.hasEditedTime || !facts.hasContentKey) {
                passOver(entry, "it has none of a Keep note's keys");
                return false;
            }
            if (facts.htmlTooDeep) {
                throw NoteError(*facts.htmlTooDeep);
            }
            parsed = true;
            file(++notes_, facts);
        } catch (const std::exception& e) {
            port_.send(Map{{"status", "ERROR"},
                           {"title", "Error Reading JSON"},
                           {"body", "Failed to read/parse JSON from file: " + baseName(entry.name) +
                                        ". Error: " + errorText(e)}});
        }
        return parsed;
    }

    void passOver(const ZipArchive::Entry& entry, const std::string& reason) const {
        port_.send(Map{
            {"status", scanVerboseStatus},
            {"message", "Passed over " + entry.name + ", which is no Keep note: " + reason + "."}});
    }

    // Files the note under its labels, then its kinds. Malformed labels throw before
    // anything is filed: the note, which no run can copy, is offered under no label and
    // no kind (it keeps its number).
    void file(std::int64_t note, const NoteFacts& facts) {
        if (!facts.labelsKind) {
            labels_.add("", note);
        } else if (*facts.labelsKind != NoteFacts::Kind::list) {
            throw NoteError(std::string("\"labels\" is ") + kindName(*facts.labelsKind) +
                            ", not a list");
        } else {
            const auto named = [](const NoteFacts::Label& label) {
                return label.nameKind && *label.nameKind != NoteFacts::Kind::null;
            };
            for (const NoteFacts::Label& label : facts.labels) {
                if (label.kind != NoteFacts::Kind::object) {
                    throw NoteError(std::string("A label is ") + kindName(label.kind) +
                                    ", not an object");
                }
                if (named(label) && *label.nameKind != NoteFacts::Kind::text) {
                    throw NoteError(std::string("A label's \"name\" is ") +
                                    kindName(*label.nameKind) + ", not a text");
                }
            }
            for (const NoteFacts::Label& label : facts.labels) {
                if (named(label)) {
                    labels_.add(label.name, note);
                }
            }
        }
        if (facts.pinned) {
            pinned_.insert(note);
        }
        if (facts.archived) {
            archived_.insert(note);
        }
        if (facts.trashed) {
            trashed_.insert(note);
        }
        if (!facts.pinned && !facts.archived && !facts.trashed) {
            other_.insert(note);
        }
    }

    const SendPort& port_;
    std::int64_t notes_ = 0;
    std::int64_t archives_ = 0;
    LabelIndex labels_;
    IntSet pinned_;
    IntSet archived_;
    IntSet trashed_;
    IntSet other_;
    AttachmentIndex attachments_;
};

bool isScanRequest(const Value& message) {
    const Map* map = message.getIf<Map>();
    const Value* command = map ? map->find("command") : nullptr;
    const std::string* text = command ? command->getIf<std::string>() : nullptr;
    return text && *text == processPathsCommand;
}

}  // namespace

void metadataExtractorEntry(const SendPort& port) {
    ReceivePort commands;
    port.send(Value(commands.sendPort()));
    while (auto message = commands.receive()) {
        if (!isScanRequest(*message)) {
            continue;
        }
        try {
            std::vector<std::string> paths;
            for (const Value& path : message->as<Map>().at("paths").as<List>()) {
                paths.push_back(path.as<std::string>());
            }
            Scan(port).run(paths);
        } catch (const std::exception& e) {
            port.send(Map{{"status", "ERROR"},
                          {"title", "Scan Error"},
                          {"body", "A fatal error occurred during scanning: " + errorText(e) +
                                       ". Please try again."}});
        }
        return;  // one scan per worker; the port closes with it
    }
}

Map scanRequest(const std::vector<std::string>& paths) {
    List list(paths.begin(), paths.end());
    return Map{{"command", std::string(processPathsCommand)}, {"paths", std::move(list)}};
}

Map scanWorkerExitNotice() {
    return Map{{"status", scanWorkerExitedStatus}};
}

bool isScanWorkerExitNotice(const Value& message) {
    return message == Value(scanWorkerExitNotice());
}

platform::Worker startScanWorker(const SendPort& uiPort) {
    return platform::Worker::spawn<Value>([](SendPort port) { metadataExtractorEntry(port); },
                                          uiPort, Value(scanWorkerExitNotice()));
}

}  // namespace quillbarge
