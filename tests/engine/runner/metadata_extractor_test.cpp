/*
 * Tests the archive scan worker from the user-interface side. A test writes zip archives of note
 * files, sends one scan request over the command port the worker sends first, and collects every
 * message up to the worker's exit notice. A scan reports a processing line and a scanning line per
 * archive, developer lines for entries it passes over, and one error per unreadable note. It ends
 * either in a single COMPLETE result or in a fatal Scan Error. The result numbers readable notes
 * from 1 across archives in request order, files them by label and kind, maps each file entry's
 * name to an archive, and lists each archive's notes with its size and modification time.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/file_stamp.h"
#include "engine/runner/metadata_extractor.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::ZipBuilder;

// One note file as Keep writes it: one line, the three flags always present. The
// fields hold raw JSON so that tests can give them any form.
struct Note {
    // Appended as the last key, as raw JSON text, so a test can give a list, a text, null or a
    // malformed list.
    std::optional<std::string> labels;  // no "labels" key when absent
    // The three flags are raw JSON too, which lets a test give a quoted text, a number or null
    // instead of a boolean.
    std::string pinned = "false";
    std::string archived = "false";
    std::string trashed = "false";
    // Placed between quotes without escaping, so a title must already be valid inside a JSON
    // string.
    std::string title = "Shopping";

    // Designated initializers in the tests must name fields in declaration order: labels, pinned,
    // archived, trashed, title.
    std::string json() const {
        std::string text = R"({"color":"DEFAULT","isTrashed":)" + trashed + R"(,"isPinned":)" +
                           pinned + R"(,"isArchived":)" + archived +
                           R"(,"textContent":"Milk\nEggs\n","title":")" + title +
                           R"(","userEditedTimestampUsec":1711987162330000)";
        if (labels) {
            text += R"(,"labels":)" + *labels;
        }
        return text + "}";
    }
};

std::string notesPath(const std::string& name) {
    // Names are given relative to the notes folder; the scan reports them with the full in-archive
    // path.
    return "Takeout/Keep/" + name;
}

// What "archiveNotes" holds for the archive at `path` whose notes lie in Takeout/Keep/:
// the file's size and modification time are those it has now, untouched by the scan.
Map archiveNotes(const std::vector<std::string>& names, const std::vector<int>& numbers,
                 const std::string& path) {
    List entries;
    for (const std::string& name : names) {
        entries.push_back(notesPath(name));
    }
    // A missing file records a failure and leaves size and modified null, so the comparison with
    // the result fails as well.
    const std::optional<FileStamp> stamp = fileStampOf(path);
    EXPECT_TRUE(stamp) << path;
    return Map{{"entries", std::move(entries)},
               {"numbers", List(numbers.begin(), numbers.end())},
               {"size", stamp ? Value(stamp->size) : Value()},
               {"modified", stamp ? Value(stamp->modified) : Value()}};
}

// i counts from 1 and n is the number of requested paths. base is the part after the last "/", or
// the whole path when it has no slash.
Map processing(int i, int n, const std::string& base) {
    return Map{{"status", "PROCESSING"},
               {"message", "Processing file " + std::to_string(i) + " of " + std::to_string(n) +
                               ": " + base + "..."}};
}
Map scanning(const std::string& base) {
    return Map{{"status", "SCANNING"}, {"message", "Scanning " + base + " for JSON files..."}};
}

// Starts a real scanning worker and plays the user interface's side of the protocol.
class ScanWorker : public ::testing::Test {
  protected:
    // Also used as a reset: the looped tests call it between rows, before starting a fresh worker.
    void TearDown() override {
        worker_.kill();
        EXPECT_TRUE(worker_.waitForExit(2s));
    }

    void start() {
        // Each worker serves a single request and then exits, so every scan starts its own worker.
        worker_ = startScanWorker(ui_.sendPort());
        auto first = ui_.receive(2s);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->is<SendPort>()) << "the first message must be the command port";
        commands_ = first->as<SendPort>();
    }

    // Everything the worker sent after its command port, up to its exit notice (which is
    // left out); fails the test when the worker did not end.
    std::vector<Map> untilExit() {
        std::vector<Map> messages;
        // Generous: a large note file takes seconds to read on a busy machine.
        while (auto m = ui_.receive(30s)) {
            // The exit notice ends the list; every other message is read as a Map.
            if (isScanWorkerExitNotice(*m)) {
                return messages;
            }
            messages.push_back(m->as<Map>());
        }
        // Reached when a receive times out, which means no exit notice came.
        ADD_FAILURE() << "the worker did not end";
        return messages;
    }

    std::vector<Map> scan(const std::vector<std::string>& paths) {
        start();
        // The worker ends after answering this request, and untilExit depends on that to stop.
        commands_.send(scanRequest(paths));
        return untilExit();
    }

    // The result that ends these messages.
    static Map resultOf(const std::vector<Map>& messages) {
        // The last message is the result only when no fatal error ended the scan. On failure an
        // empty Map is returned.
        if (messages.empty() || messages.back().at("status").as<std::string>() != "COMPLETE") {
            ADD_FAILURE() << "the last message is no ScanResult";
            return Map{};
        }
        return messages.back();
    }

    static std::vector<Map> errorsIn(const std::vector<Map>& messages) {
        std::vector<Map> errors;
        for (const Map& m : messages) {
            if (m.at("status").as<std::string>() == "ERROR") {
                errors.push_back(m);
            }
        }
        return errors;
    }

    // The texts of the developers' lines among these messages.
    static std::vector<std::string> verboseIn(const std::vector<Map>& messages) {
        std::vector<std::string> lines;
        for (const Map& m : messages) {
            if (m.at("status").as<std::string>() == "VERBOSE") {
                lines.push_back(m.at("message").as<std::string>());
            }
        }
        return lines;
    }

    std::string write(const std::string& name, const ZipBuilder& zip) {
        // The full path is returned, because the scan reports archives by the path it was given.
        const auto path = dir_ / name;
        zip.write(path);
        return path.string();
    }

    TempDir dir_;
    ReceivePort ui_;
    SendPort commands_;
    platform::Worker worker_;
};

TEST_F(ScanWorker, AnEmptyRequestGivesAnEmptyResultAtOnce) {
    // With no paths there are no progress lines, only one COMPLETE with every set and map empty
    // and both totals zero.
    const auto messages = scan({});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (Map{{"status", "COMPLETE"},
                                {"zipPaths", List{}},
                                {"labels", Map{}},
                                {"pinned", IntSet{}},
                                {"archived", IntSet{}},
                                {"trashed", IntSet{}},
                                {"other", IntSet{}},
                                {"notesTotal", 0},
                                {"zipFilesTotal", 0},
                                {"attachmentIndex", Map{}},
                                {"archiveNotes", Map{}}}));
}

TEST_F(ScanWorker, NumbersRunOnAcrossArchivesAndEveryIndexIsFilled) {
    // a has five entries but only its three JSON entries become notes. The .html and .png entries
    // are still indexed.
    const auto a =
        write("a.zip",
              ZipBuilder()
                  .file(notesPath("one.json"), Note{.pinned = "true"}.json())
                  .file(notesPath("one.html"), "<html></html>")
                  .file(notesPath("two.json"), Note{.archived = "true", .trashed = "true"}.json())
                  .file(notesPath("1575643946253.1371478468.png"), "png")
                  .file(notesPath("three.json"), Note{.labels = R"([{"name":"Home"}])"}.json()));
    const auto b =
        write("b.zip", ZipBuilder()
                           .file(notesPath("four.json"),
                                 Note{.labels = R"([{"name":"Work"},{"name":"Home"}])"}.json())
                           .file(notesPath("five.json"), Note{}.json()));
    const auto messages = scan({a, b});
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], processing(1, 2, "a.zip"));
    EXPECT_EQ(messages[1], scanning("a.zip"));
    EXPECT_EQ(messages[2], processing(2, 2, "b.zip"));
    EXPECT_EQ(messages[3], scanning("b.zip"));
    // a's notes take 1 to 3 and b's take 4 and 5. Notes 1, 2 and 5 lack a labels key and go under
    // the empty name; Home holds 3 and 4, Work only 4. Note 2 is both archived and trashed and
    // stands in both sets. other holds 3, 4 and 5, the notes with none of the three flags.
    // attachmentIndex covers every entry while archiveNotes lists only numbered notes.
    EXPECT_EQ(
        messages[4],
        (Map{{"status", "COMPLETE"},
             {"zipPaths", List{a, b}},
             {"labels", Map{{"", IntSet{1, 2, 5}}, {"Home", IntSet{3, 4}}, {"Work", IntSet{4}}}},
             {"pinned", IntSet{1}},
             {"archived", IntSet{2}},
             {"trashed", IntSet{2}},
             {"other", IntSet{3, 4, 5}},
             {"notesTotal", 5},
             {"zipFilesTotal", 2},
             {"attachmentIndex", Map{{notesPath("one.json"), a},
                                     {notesPath("one.html"), a},
                                     {notesPath("two.json"), a},
                                     {notesPath("1575643946253.1371478468.png"), a},
                                     {notesPath("three.json"), a},
                                     {notesPath("four.json"), b},
                                     {notesPath("five.json"), b}}},
             {"archiveNotes",
              Map{{a, archiveNotes({"one.json", "two.json", "three.json"}, {1, 2, 3}, a)},
                  {b, archiveNotes({"four.json", "five.json"}, {4, 5}, b)}}}}));
}

// One note file per row, scanned alone: how its labels and kinds are filed.
struct FilingCase {
    // Shown by SCOPED_TRACE when the row fails.
    const char* what;
    Note note;
    // The expected "labels" map and kind sets after scanning this note alone.
    Map labels;
    IntSet pinned, archived, trashed, other;
    // When set, every set is expected empty although notesTotal is still 1.
    bool error = false;  // a per-note ScanError; the note still has number 1
};

TEST_F(ScanWorker, LabelsAndKindsAreFiledAsTheirJsonSays) {
    // The rows show several rules. A missing labels key files the note under the empty name, but
    // an empty list files it under nothing. Empty objects and null names are skipped, and a
    // repeated name is filed once. A labels value that is not a list, or holds a bad element,
    // gives one error and keeps the note out of every set, flags included. Only the JSON literal
    // true sets a flag.
    const std::vector<FilingCase> cases{
        {"no labels key", Note{}, Map{{"", IntSet{1}}}, {}, {}, {}, {1}},
        {"empty labels list", Note{.labels = "[]"}, Map{}, {}, {}, {}, {1}},
        {"a name and an empty object",
         Note{.labels = R"([{"name":"Work"},{}])"},
         Map{{"Work", IntSet{1}}},
         {},
         {},
         {},
         {1}},
        {"a null name is skipped",
         Note{.labels = R"([{"name":null},{"name":"Work"}])"},
         Map{{"Work", IntSet{1}}},
         {},
         {},
         {},
         {1}},
        {"keys in first-met order",
         Note{.labels = R"([{"name":"B"},{"name":"A"},{"name":"B"}])"},
         Map{{"B", IntSet{1}}, {"A", IntSet{1}}},
         {},
         {},
         {},
         {1}},
        {"the empty name as a label",
         Note{.labels = R"([{"name":""}])"},
         Map{{"", IntSet{1}}},
         {},
         {},
         {},
         {1}},
        {"labels is a text", Note{.labels = R"("Work")"}, Map{}, {}, {}, {}, {}, true},
        {"labels is null", Note{.labels = "null"}, Map{}, {}, {}, {}, {}, true},
        // A note whose labels are malformed is filed under none of them, not even those
        // before the fault: no label offers a note that cannot be chosen.
        {"an element that is no object, after a good one",
         Note{.labels = R"([{"name":"Work"},"Home"])", .pinned = "true"},
         Map{},
         {},
         {},
         {},
         {},
         true},
        {"a name that is no text", Note{.labels = R"([{"name":7}])"}, Map{}, {}, {}, {}, {}, true},
        {"a name that is no text, after a good one",
         Note{.labels = R"([{"name":"Work"},{"name":7}])"},
         Map{},
         {},
         {},
         {},
         {},
         true},
        {"all three kinds",
         Note{.pinned = "true", .archived = "true", .trashed = "true"},
         Map{{"", IntSet{1}}},
         {1},
         {1},
         {1},
         {}},
        {"only the JSON value true counts",
         Note{.pinned = R"("true")", .archived = "1", .trashed = "null"},
         Map{{"", IntSet{1}}},
         {},
         {},
         {},
         {1}},
    };
    int row = 0;
    for (const FilingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the previous row's worker. The new ReceivePort keeps its leftover messages out of
        // this row.
        TearDown();
        ui_ = ReceivePort();
        // The row index makes every row's archive a distinct file.
        const auto path = write("row" + std::to_string(row++) + ".zip",
                                ZipBuilder().file(notesPath("note.json"), c.note.json()));
        const auto messages = scan({path});
        const Map result = resultOf(messages);
        EXPECT_EQ(errorsIn(messages).size(), c.error ? 1u : 0u);
        EXPECT_EQ(result.at("labels"), Value(c.labels));
        EXPECT_EQ(result.at("pinned"), Value(c.pinned));
        EXPECT_EQ(result.at("archived"), Value(c.archived));
        EXPECT_EQ(result.at("trashed"), Value(c.trashed));
        EXPECT_EQ(result.at("other"), Value(c.other));
        EXPECT_EQ(result.at("notesTotal"), Value(1));
        EXPECT_EQ(result.at("zipPaths"), Value(List{path}));
    }
}

// The malformed note keeps number 1 but is filed nowhere, so next.json gets 2 and alone fills
// other and the empty label.
TEST_F(ScanWorker, AMalformedLabelsValueIsReportedAndTheScanGoesOn) {
    const auto path =
        write("a.zip", ZipBuilder()
                           .file(notesPath("bad labels.json"), Note{.labels = R"("Work")"}.json())
                           .file(notesPath("next.json"), Note{}.json()));
    const auto messages = scan({path});
    const auto errors = errorsIn(messages);
    ASSERT_EQ(errors.size(), 1u);
    // Error messages have exactly these three keys in this order.
    EXPECT_EQ(errors[0].keys(), (std::vector<std::string>{"status", "title", "body"}));
    EXPECT_EQ(errors[0].at("title").as<std::string>(), "Error Reading JSON");
    // The body names the file by its base name, not its in-archive path.
    EXPECT_EQ(errors[0].at("body").as<std::string>(),
              "Failed to read/parse JSON from file: bad labels.json. Error: \"labels\" is a text, "
              "not a list");
    const Map result = resultOf(messages);
    EXPECT_EQ(result.at("notesTotal"), Value(2));
    EXPECT_EQ(result.at("other"), Value(IntSet{2}));
    EXPECT_EQ(result.at("labels"), Value(Map{{"", IntSet{2}}}));
}

// Overwrites the first occurrence of `from` in the file with `to` (same length).
void patchFile(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    // Reads the whole file as bytes so the replacement works on the archive's raw contents.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = bytes.find(from);
    // An ASSERT in a void helper returns from the helper only; the test itself goes on.
    ASSERT_NE(at, std::string::npos);
    // A same-length replacement keeps every offset in the archive valid, so only the entry's
    // checksum stops matching.
    bytes.replace(at, from.size(), to);
    // Truncates and rewrites the file with the patched bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(ScanWorker, UnreadableNoteFilesGetNoNumberAndTheNextNoteTakesIt) {
    struct Bad {
        std::string name;
        std::string content;
    };
    // Each row's name states how its content fails to read. Only the crc row is valid JSON, and it
    // fails only after the patch below.
    const std::vector<Bad> bad{
        {"invalid utf8.json", "{\"title\":\"caf\xC3\x28\"}"},
        {"overlong.json", "{\"title\":\"\xC0\xAF\"}"},
        {"surrogate.json", "{\"title\":\"\xED\xA0\x80\"}"},
        {"latin1 outside a text.json", "{\"title\":\"a\"}\xE9"},
        {"truncated.json", R"({"title":"a")"},
        {"empty.json", ""},
        {"crc.json", Note{.title = "CORRUPTED"}.json()},
    };
    ZipBuilder zip;
    zip.file(notesPath("first.json"), Note{.pinned = "true"}.json());
    for (const Bad& b : bad) {
        // Stored entries keep their bytes verbatim in the archive, which lets patchFile find the
        // title and leaves the malformed bytes as written.
        zip.file(notesPath(b.name), b.content, /*stored=*/true);
    }
    zip.file(notesPath("last.json"), Note{}.json());
    const auto path = write("a.zip", zip);
    // A stored entry whose bytes no longer match its checksum cannot be read.
    patchFile(path, "CORRUPTED", "CORRUPTEX");

    const auto messages = scan({path});
    const auto errors = errorsIn(messages);
    // One error per bad entry, in entry order, so errors[i] belongs to bad[i].
    ASSERT_EQ(errors.size(), bad.size());
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string prefix =
            "Failed to read/parse JSON from file: " + bad[i].name + ". Error: ";
        const std::string body = errors[i].at("body").as<std::string>();
        EXPECT_EQ(body.substr(0, prefix.size()), prefix);
        // Something must follow "Error: ", the reason the read failed.
        EXPECT_GT(body.size(), prefix.size()) << "the failure's text is missing";
        EXPECT_EQ(errors[i].at("title").as<std::string>(), "Error Reading JSON");
    }
    const Map result = resultOf(messages);
    // No unreadable file takes a number, so first.json is 1 and last.json is 2.
    EXPECT_EQ(result.at("notesTotal"), Value(2));
    EXPECT_EQ(result.at("pinned"), Value(IntSet{1}));
    EXPECT_EQ(result.at("other"), Value(IntSet{2}));
    // Only the notes that got a number stand among the archive's notes.
    EXPECT_EQ(result.at("archiveNotes"),
              Value(Map{{path, archiveNotes({"first.json", "last.json"}, {1, 2}, path)}}));
}

TEST_F(ScanWorker, OtherJsonIsPassedOverAndDeepNestingIsAPerNoteError) {
    std::string deepHtml = R"({"title":"a","userEditedTimestampUsec":1,"textContentHtml":")";
    // 300000 opening tags inside a JSON string keep the JSON valid, so only the HTML nesting limit
    // of 512 rejects the note.
    for (int i = 0; i < 300000; ++i) {
        deepHtml += "<div>";
    }
    deepHtml += "\"}";
    std::string deepJson = R"({"title":"a","userEditedTimestampUsec":1,"x":)";
    // 300000 nested arrays go far past the JSON limit of 64 levels.
    deepJson += std::string(300000, '[') + std::string(300000, ']') + "}";
    std::string history = R"({"Browser History":[)";
    // Grows just past 8 * 1024 * 1024 = 8388608 bytes, the size limit named in the developer line.
    while (history.size() <= 8 * 1024 * 1024) {
        history += R"({"title":"Example","url":"https://example.com/"},)";
    }
    history += "{}]}";
    ZipBuilder zip;
    zip.file(notesPath("first.json"), Note{.pinned = "true"}.json());
    zip.file(notesPath("deep html.json"), deepHtml);
    zip.file(notesPath("deep json.json"), deepJson);
    zip.file("Takeout/Chrome/History.json", history);
    // A title and a textContent alone do not make a file a note; it is passed over, not reported
    // as an error.
    zip.file("Takeout/Chrome/Settings.json", R"({"title":"x","textContent":"y"})");
    // A top-level array, and below it a top-level text, are both passed over as holding no JSON
    // object.
    zip.file("Takeout/Fit/Days.json", R"([{"title":"a","userEditedTimestampUsec":1}])");
    zip.file("Takeout/Fit/Name.json", R"("note")");
    zip.file(notesPath("last.json"), Note{}.json());
    const auto a = write("a.zip", zip);
    // A ZIP64 record that claims 2^44 bytes for a note file.
    const auto b = (dir_ / "b.zip").string();
    // The record claims 2^44 bytes, so this entry is passed over on its stated size, just as the
    // oversized file in a.
    test::writeRawZip(b, {{notesPath("huge.json"), Note{}.json(), std::uint64_t{1} << 44}});

    const auto messages = scan({a, b});
    const std::vector<std::string> verbose = verboseIn(messages);
    // The developer lines follow entry order through a and then b. JSON files outside the notes
    // folder are examined too.
    EXPECT_EQ(verbose, (std::vector<std::string>{
                           "Passed over Takeout/Chrome/History.json, which is no Keep note: "
                           "larger than 8388608 bytes.",
                           "Passed over Takeout/Chrome/Settings.json, which is no Keep note: it "
                           "has none of a Keep note's keys.",
                           "Passed over Takeout/Fit/Days.json, which is no Keep note: it holds "
                           "no JSON object.",
                           "Passed over Takeout/Fit/Name.json, which is no Keep note: it holds "
                           "no JSON object.",
                           "Passed over Takeout/Keep/huge.json, which is no Keep note: larger "
                           "than 8388608 bytes."}));
    const auto errors = errorsIn(messages);
    ASSERT_EQ(errors.size(), 2u);
    // The two deep files carry userEditedTimestampUsec, so they are read as notes and each fails
    // with an error, yet neither takes a number.
    EXPECT_EQ(errors[0].at("body").as<std::string>(),
              "Failed to read/parse JSON from file: deep html.json. Error: The HTML of "
              "\"textContentHtml\" nests deeper than 512 elements");
    EXPECT_EQ(errors[1].at("body").as<std::string>(),
              "Failed to read/parse JSON from file: deep json.json. Error: The JSON nests "
              "deeper than 64 levels");
    const Map result = resultOf(messages);
    EXPECT_EQ(result.at("notesTotal"), Value(2));
    EXPECT_EQ(result.at("pinned"), Value(IntSet{1}));
    EXPECT_EQ(result.at("other"), Value(IntSet{2}));
    // The archive with no note but the oversized file holds no notes.
    EXPECT_EQ(result.at("zipPaths"), Value(List{a}));
}

TEST_F(ScanWorker, ManyNotesKeepTheirOrderAcrossTheReadAhead) {
    // More note files than the scan reads ahead, so that reading waits for parsing.
    ZipBuilder a;
    ZipBuilder b;
    std::vector<std::string> broken;
    // i % 7 == 3 marks 43 of the 300 files (3, 10, ... 297) as truncated JSON, which leaves 257
    // good notes. Notes 0 to 199 go to a and 200 to 299 to b.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "note " + std::to_string(i) + ".json";
        const bool bad = i % 7 == 3;
        (i < 200 ? a : b).file(notesPath(name), bad ? "{\"title\":" : Note{}.json());
        if (bad) {
            broken.push_back(name);
        }
    }
    const auto messages = scan({write("a.zip", a), write("b.zip", b)});
    const auto errors = errorsIn(messages);
    ASSERT_EQ(errors.size(), broken.size());
    for (std::size_t i = 0; i < broken.size(); ++i) {
        const std::string body = errors[i].at("body").as<std::string>();
        // errors[i] must name broken[i], so errors keep entry order across the archive boundary.
        EXPECT_NE(body.find(": " + broken[i] + ". Error: "), std::string::npos) << body;
    }
    const std::int64_t good = 300 - static_cast<std::int64_t>(broken.size());
    IntSet all;
    // Numbers run from 1 to 257 with no gaps; a failed note leaves no hole.
    for (std::int64_t n = 1; n <= good; ++n) {
        all.insert(n);
    }
    const Map result = resultOf(messages);
    EXPECT_EQ(result.at("notesTotal"), Value(good));
    EXPECT_EQ(result.at("other"), Value(all));
}

TEST_F(ScanWorker, AKilledWorkerEndsInTheMiddleOfAScan) {
    ZipBuilder zip;
    // Three copies of the same archive make 9000 note reads, far more than can finish before the
    // kill.
    for (int i = 0; i < 3000; ++i) {
        zip.file(notesPath(std::to_string(i) + ".json"), Note{}.json());
    }
    const auto path = write("a.zip", zip);
    start();
    commands_.send(scanRequest({path, path, path}));
    // The first message, processing 1 of 3, shows the scan is under way.
    ASSERT_TRUE(ui_.receive(2s).has_value());  // the scan has begun
    worker_.kill();
    // The worker must stop mid-scan; TearDown then kills it again and waits once more.
    EXPECT_TRUE(worker_.waitForExit(2s));
}

TEST_F(ScanWorker, OnlyFileEntriesAreIndexedAndOnlyLowerCaseJsonAreNotes) {
    // Folder entries are not indexed. SHOUT.JSON is indexed but is not a note, because only a
    // lower-case .json name counts.
    const auto a = write("a.zip", ZipBuilder()
                                      .folder("Takeout/")
                                      .folder("Takeout/Keep/")
                                      .file(notesPath("SHOUT.JSON"), Note{}.json())
                                      .file(notesPath("img.png"), "first")
                                      .file(notesPath("note.json"), Note{}.json()));
    // img.png is in both archives, and the index maps it to b, the later one.
    const auto b = write("b.zip", ZipBuilder()
                                      .folder("Takeout/Keep/")
                                      .file(notesPath("img.png"), "second")
                                      .file(notesPath("voice.3gp"), "#!AMR\n"));
    const auto messages = scan({a, b});
    const Map result = resultOf(messages);
    EXPECT_TRUE(errorsIn(messages).empty());
    EXPECT_EQ(result.at("notesTotal"), Value(1));
    EXPECT_EQ(result.at("zipPaths"), Value(List{a})) << "b.zip holds no note";
    // zipFilesTotal counts every requested archive, while zipPaths lists only those holding a
    // note.
    EXPECT_EQ(result.at("zipFilesTotal"), Value(2));
    EXPECT_EQ(result.at("attachmentIndex"), Value(Map{{notesPath("SHOUT.JSON"), a},
                                                      {notesPath("img.png"), b},
                                                      {notesPath("note.json"), a},
                                                      {notesPath("voice.3gp"), b}}));
}

TEST_F(ScanWorker, TheSamePathTwiceIsScannedTwice) {
    const auto a = write("a.zip", ZipBuilder()
                                      .file(notesPath("x.json"), Note{}.json())
                                      .file(notesPath("y.json"), Note{.trashed = "true"}.json()));
    // x is 1 and 3, and the trashed y is 2 and 4, because the second pass numbers on from the
    // first.
    const Map result = resultOf(scan({a, a}));
    EXPECT_EQ(result.at("zipPaths"), Value(List{a, a}));
    EXPECT_EQ(result.at("trashed"), Value(IntSet{2, 4}));
    EXPECT_EQ(result.at("other"), Value(IntSet{1, 3}));
    EXPECT_EQ(result.at("notesTotal"), Value(4));
    // Both passes index the same two names, so the index has two keys.
    EXPECT_EQ(result.at("attachmentIndex").as<Map>().size(), 2u);
}

// A name that occurs twice in one archive is read once, at its first entry, as a lookup
// by name finds it; the later entry gets no number, whatever it holds.
TEST_F(ScanWorker, ANameHeldTwiceIsReadAtItsFirstEntryOnly) {
    // The second x.json would be trashed and the second y.json is not a note. Neither is read, so
    // neither changes the result or raises an error.
    const auto a = write("a.zip", ZipBuilder()
                                      .file(notesPath("x.json"), Note{.pinned = "true"}.json())
                                      .file(notesPath("y.json"), Note{}.json())
                                      .file(notesPath("x.json"), Note{.trashed = "true"}.json())
                                      .file(notesPath("y.json"), R"({"watched":[]})"));
    const auto messages = scan({a});
    EXPECT_TRUE(errorsIn(messages).empty());
    const std::vector<std::string> verbose = verboseIn(messages);
    EXPECT_EQ(verbose, (std::vector<std::string>{
                           "Passed over a further entry named Takeout/Keep/x.json: only the "
                           "first entry of a name is read.",
                           "Passed over a further entry named Takeout/Keep/y.json: only the "
                           "first entry of a name is read."}));
    const Map result = resultOf(messages);
    EXPECT_EQ(result.at("notesTotal"), Value(2));
    EXPECT_EQ(result.at("pinned"), Value(IntSet{1}));
    EXPECT_EQ(result.at("trashed"), Value(IntSet{}));
    EXPECT_EQ(result.at("other"), Value(IntSet{2}));
    EXPECT_EQ(result.at("archiveNotes"),
              Value(Map{{a, archiveNotes({"x.json", "y.json"}, {1, 2}, a)}}));
}

TEST_F(ScanWorker, AFatalErrorEndsTheScanWithoutAResult) {
    // third.zip is never reached, since the broken archive ends the scan.
    const auto good = write("good.zip", ZipBuilder().file(notesPath("n.json"), Note{}.json()));
    const auto third = write("third.zip", ZipBuilder().file(notesPath("m.json"), Note{}.json()));
    const auto notZip = (dir_ / "not a zip.zip").string();
    std::ofstream(notZip) << "plain text, no archive";
    const auto missing = (dir_ / "missing.zip").string();
    // A file that is not an archive and a path with no file both end the scan in the same way.
    for (const auto& broken : {notZip, missing}) {
        SCOPED_TRACE(broken);
        TearDown();
        ui_ = ReceivePort();
        const auto messages = scan({good, broken, third});
        // The four messages are progress lines for good.zip, a processing line for the broken path
        // with no scanning line, then the fatal error with no COMPLETE after it.
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0], processing(1, 3, "good.zip"));
        EXPECT_EQ(messages[1], scanning("good.zip"));
        EXPECT_EQ(messages[2], processing(2, 3, std::filesystem::path(broken).filename().string()));
        EXPECT_EQ(messages[3].keys(), (std::vector<std::string>{"status", "title", "body"}));
        EXPECT_EQ(messages[3].at("status").as<std::string>(), "ERROR");
        EXPECT_EQ(messages[3].at("title").as<std::string>(), "Scan Error");
        const std::string body = messages[3].at("body").as<std::string>();
        const std::string prefix = "A fatal error occurred during scanning: ";
        const std::string suffix = ". Please try again.";
        // Requires some reason text between the fixed prefix and suffix.
        ASSERT_GT(body.size(), prefix.size() + suffix.size());
        EXPECT_EQ(body.substr(0, prefix.size()), prefix);
        EXPECT_EQ(body.substr(body.size() - suffix.size()), suffix);
    }
}

TEST_F(ScanWorker, PathsThatAreNoListOfTextsAreAFatalError) {
    // A text, a list holding a number, and a null are each rejected before any archive is opened.
    for (const Value& paths : {Value("a.zip"), Value(List{Value(3)}), Value()}) {
        TearDown();
        ui_ = ReceivePort();
        start();
        commands_.send(Map{{"command", "PROCESS_PATHS"}, {"paths", paths}});
        const auto messages = untilExit();
        // The single message is the fatal error; no progress line precedes it.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].at("title").as<std::string>(), "Scan Error");
    }
}

TEST_F(ScanWorker, APathWithoutSlashesShowsWhole) {
    // As Windows writes paths: no "/" at all, so the whole path is the archive's name.
    const std::string windowsPath = R"(C:\Users\me\Downloads\takeout-001.zip)";
    // The backslashes are not separators here, so this is one file directly inside dir_.
    ZipBuilder().file("Takeout/Keep/n.json", Note{}.json()).write(dir_ / windowsPath);
    const auto previous = std::filesystem::current_path();
    // The scan gets the name as a relative path, so the working directory must be dir_ while it
    // runs.
    std::filesystem::current_path(dir_.path());
    const auto messages = scan({windowsPath});
    // Restored before any ASSERT can return, so a failing check never leaves the process in dir_.
    std::filesystem::current_path(previous);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], processing(1, 1, windowsPath));
    EXPECT_EQ(messages[1], scanning(windowsPath));
    EXPECT_EQ(resultOf(messages).at("zipPaths"), Value(List{windowsPath}));
}

TEST_F(ScanWorker, MessagesOtherThanTheRequestAreIgnored) {
    const auto a = write("a.zip", ZipBuilder().file(notesPath("n.json"), Note{}.json()));
    start();
    // Four messages that are not a request: bare text, a lower-case command, a numeric command,
    // and paths without a command.
    commands_.send(Value("PROCESS_PATHS"));
    commands_.send(Map{{"command", "process_paths"}, {"paths", List{a}}});
    commands_.send(Map{{"command", 1}});
    commands_.send(Map{{"paths", List{a}}});
    EXPECT_FALSE(ui_.receive(100ms).has_value()) << "no reply to a message that is no request";
    // The worker still takes a proper request after ignoring the others.
    commands_.send(scanRequest({a}));
    const auto messages = untilExit();
    // One archive gives a processing line, a scanning line and the result.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(resultOf(messages).at("notesTotal"), Value(1));
}

}  // namespace
}  // namespace quillbarge
