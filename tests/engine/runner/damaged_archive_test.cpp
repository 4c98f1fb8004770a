// Damaged and hostile archives through a real upload run: each crafted fault costs at
// most the note or the attachment it hits, with a line that names it, and the run goes
// on to copy what follows.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/json.h"
#include "tests/support/keep_note.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/upload_run_harness.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

using test::keepNote;

using test::NotionStandIn;
using test::RunLine;
using test::StandInFault;
using test::UploadRunHarness;
using test::ZipBuilder;

// Builds s joined n times, reserving the full length first because callers ask for up to 300000
// copies; for example, repeat("<b>", 3) gives "<b><b><b>", and n of 0 gives an empty string.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Attachment content shared by the tests; ByteUpload checks that the uploaded bytes equal this
// string exactly, and ADamagedAttachmentCostsOnlyItself appends a marker to it so that one entry
// can be found and damaged.
const std::string png = "\x89PNG\r\n\x1a\n-picture-bytes-";

// Each test gets its own stand, a shared page on it as the parent of everything the run makes, and
// a temporary directory; tests write archives into dir, build a bundle from their paths and drive
// an UploadRunHarness against stand.baseUrl().
class DamagedArchive : public ::testing::Test {
  protected:
    // Wraps archive paths into a bundle aimed at stand and parent; tests then change its selection
    // fields (labels, trashed, expected and left-out notes) before running.
    UploadDataBundle bundle(std::vector<std::string> archives) {
        return test::standInBundle(stand, parent, std::move(archives));
    }
    // Writes the archive under dir; the default name means two calls in one test overwrite each
    // other, so the loops pass the case name to keep paths apart.
    std::string write(const ZipBuilder& zip, const std::string& name = "a.zip") {
        const std::string path = (dir / name).string();
        zip.write(path);
        return path;
    }
    // Runs to the end; the run must have completed, not ended with a failure.
    void run(UploadRunHarness& h, const UploadDataBundle& b) {
        h.start(b, stand.baseUrl());
        h.runToEnd();
        const std::vector<RunLine> lines = h.lines();
        // The completion line must be the second to last, so at least one more line follows it;
        // the size check keeps the index from running below zero.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], (RunLine{"info", "Upload complete!", "completed"}));
    }
    // Keeps error and critical lines in their original order, so tests can compare the exact
    // sequence or check the position of each line.
    std::vector<RunLine> errors(const UploadRunHarness& h) {
        std::vector<RunLine> out;
        for (const RunLine& l : h.lines()) {
            if (l.level == "error" || l.level == "critical") {
                out.push_back(l);
            }
        }
        return out;
    }
    // Reads from the last counters the harness saw; at() throws when the name is absent, so a
    // missing counter fails the test instead of reading as zero.
    std::int64_t counter(const UploadRunHarness& h, const char* name) {
        return h.lastCounters().at(name).as<std::int64_t>();
    }
    // A set, so pages with equal titles collapse and order is ignored; stand keeps its pages
    // across loop cases, so this sees every page made in the whole test.
    std::set<std::string> pageTitles() const {
        std::set<std::string> titles;
        for (const auto& p : stand.pages()) {
            titles.insert(p.title);
        }
        return titles;
    }

    NotionStandIn stand;
    // Members are initialized in declaration order, so stand exists before addSharedPage is called
    // on it; moving parent above stand would call it on an unbuilt object.
    std::string parent = stand.addSharedPage();
    test::TempDir dir;
};

// Three ways of nesting too deep, each in a note that comes before a valid one; the deep note must
// fail to read with a line naming its limit, while the next note is still copied.
TEST_F(DamagedArchive, DeepNestingMakesTheNoteUnreadableAndTheNextOneIsCopied) {
    struct Case {
        const char* name;
        std::string json;
        std::string error;
    };
    // Gives the deep note a title and a timestamp, so its depth is the only fault.
    const std::string head = R"({"title":"Deep","userEditedTimestampUsec":1,)";
    const std::vector<Case> cases = {
        {"HTML body",
         head + R"("textContent":"x","textContentHtml":")" + repeat("<div>", 300000) + "\"}",
         R"(The HTML of "textContentHtml" nests deeper than 512 elements)"},
        {"HTML of a list item",
         head + R"("listContent":[{"text":"x","textHtml":")" + repeat("<b>", 100000) + "\"}]}",
         R"(The HTML of a list item's "textHtml" nests deeper than 512 elements)"},
        {"JSON",
         head + R"("textContent":"x","extra":)" + repeat("[", 300000) + repeat("]", 300000) + "}",
         "The JSON nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only requests are cleared, so the single POST below counts this case's page alone; pages
        // stay, which lets the check after the loop confirm that all three cases made only "Next"
        // pages.
        stand.clearRequests();
        ZipBuilder zip;
        zip.file("Takeout/Keep/deep.json", c.json);
        zip.file("Takeout/Keep/next.json", keepNote("Next").dump());
        UploadRunHarness h;
        run(h, bundle({write(zip, std::string(c.name) + ".zip")}));

        EXPECT_EQ(errors(h),
                  (std::vector<RunLine>{
                      {"error", "Failed to read/parse JSON from file: deep.json. Error: " + c.error,
                       std::nullopt}}));
        // An unreadable note counts as skipped here, unlike the unparsable file in the next test.
        EXPECT_EQ(counter(h, "skippedNotesCount"), 1);
        EXPECT_EQ(counter(h, "notesCount"), 1);
        EXPECT_EQ(stand.requests("POST", "/v1/pages").size(), 1u);
    }
    EXPECT_EQ(pageTitles(), std::set<std::string>{"Next"});
}

// Non-note JSON files beside the notes must make no page and no line, while one truncated file
// under Keep gives exactly one error line.
TEST_F(DamagedArchive, OtherProductsJsonBesideTheNotesGetsNoPage) {
    // A full Takeout export: browser history far over the note size, location records
    // and settings that are JSON objects without a note's keys, and a list; all pass
    // without a line. A file that does not parse may be a damaged note: it keeps its line.
    const std::string history =
        R"({"Browser History":[)" +
        repeat(R"({"title":"Example","url":"https://example.com/"},)", 200000) + R"({}]})";
    // Each history record is 49 bytes, so 200000 of them come to about 9.8 million bytes, more
    // than 8 MiB (8388608); the assertion keeps the case testing a large file if the record text
    // is ever shortened.
    ASSERT_GT(history.size(), 8u * 1024 * 1024);
    ZipBuilder zip;
    zip.file("Takeout/Chrome/History.json", history);
    zip.file("Takeout/Keep/First.json", keepNote("First").dump());
    zip.file("Takeout/Location History/Records.json",
             R"({"locations":[{"latitudeE7":1,"longitudeE7":2,"timestamp":"2024-01-01"}]})");
    zip.file("Takeout/Chrome/Settings.json", R"({"title":"not a note","textContent":"x"})");
    // A top-level list whose element carries note keys; it still passes without a page or a line.
    zip.file("Takeout/Fit/Days.json", R"([{"userEditedTimestampUsec":1,"title":"x"}])");
    zip.file("Takeout/Keep/Broken.json", R"({"title":"cut off)");
    zip.file("Takeout/Keep/Second.json", keepNote("Second").dump());
    UploadRunHarness h;
    run(h, bundle({write(zip)}));

    EXPECT_EQ(pageTitles(), (std::set<std::string>{"First", "Second"}));
    const std::vector<RunLine> errorLines = errors(h);
    ASSERT_EQ(errorLines.size(), 1u);
    // rfind with position 0 is a starts-with test; only the file name and the fixed opening are
    // checked, not the parser's own wording.
    EXPECT_EQ(errorLines[0].message.rfind("Failed to read/parse JSON from file: Broken.json.", 0),
              0u);
    EXPECT_EQ(counter(h, "notesCount"), 2);
    // The truncated file has an error line yet is not counted as a skipped note.
    EXPECT_EQ(counter(h, "skippedNotesCount"), 0);
}

// Each case adds one field of the wrong kind to an otherwise valid note; that note alone is
// skipped with a line naming the field, and the note after it is copied.
TEST_F(DamagedArchive, AValueOfTheWrongKindSkipsOnlyItsNote) {
    struct Case {
        const char* name;
        Json extra;
        std::string field;  // named in the error line
    };
    const std::vector<Case> cases = {
        {"title as a number", {{"title", 5}}, "\"title\""},
        {"timestamp as text",
         {{"userEditedTimestampUsec", "1700000000000000"}},
         "\"userEditedTimestampUsec\""},
        {"timestamp out of range as a float",
         {{"userEditedTimestampUsec", 1e300}},
         "\"userEditedTimestampUsec\""},
        {"timestamp beyond int64",
         {{"createdTimestampUsec", std::numeric_limits<std::uint64_t>::max()}},
         "\"createdTimestampUsec\""},
        {"attachment without mimetype",
         {{"attachments", Json::array({{{"filePath", "a.png"}}})}},
         "\"mimetype\""},
        {"annotation url as a number",
         {{"annotations", Json::array({{{"url", 5}, {"title", "t"}}})}},
         "\"url\""},
        {"labels not a list", {{"labels", "Work"}}, "\"labels\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipBuilder zip;
        zip.file("Takeout/Keep/bad.json", keepNote("Bad", c.extra).dump());
        // The file named by the attachment case exists, so that case fails on the missing
        // "mimetype" and not on a missing file.
        zip.file("Takeout/Keep/a.png", png);
        zip.file("Takeout/Keep/good.json", keepNote("Good").dump());
        UploadDataBundle b = bundle({write(zip, std::string(c.name) + ".zip")});
        // "Work" is selected too, so a label filter cannot be why the note with "labels":"Work" is
        // left uncopied; the skip must come from the value's kind.
        b.selectedLabels = {{"", true}, {"Work", true}};
        UploadRunHarness h;
        run(h, b);

        const std::vector<RunLine> errorLines = errors(h);
        ASSERT_EQ(errorLines.size(), 1u);
        EXPECT_EQ(errorLines[0].message.rfind("Skipped note in file bad.json: ", 0), 0u)
            << errorLines[0].message;
        // The field must appear somewhere in the line, on top of the fixed opening checked above.
        EXPECT_NE(errorLines[0].message.find(c.field), std::string::npos) << errorLines[0].message;
        EXPECT_EQ(counter(h, "skippedNotesCount"), 1);
        EXPECT_EQ(counter(h, "notesCount"), 1);
    }
    // No page of a malformed note was created, not even in part.
    EXPECT_EQ(pageTitles(), std::set<std::string>{"Good"});
    // The set above collapses the seven "Good" pages into one title, so this count shows that each
    // case made exactly one page and no "Bad" page was made.
    EXPECT_EQ(stand.pages().size(), cases.size());
}

// One note has a damaged attachment and a sound one; only the damaged one is lost, the note's page
// is still made and the following note is copied.
TEST_F(DamagedArchive, ADamagedAttachmentCostsOnlyItself) {
    ZipBuilder zip;
    zip.file(
        "Takeout/Keep/a.json",
        keepNote("Photos", {{"attachments",
                             Json::array({{{"filePath", "broken.png"}, {"mimetype", "image/png"}},
                                          {{"filePath", "fine.png"}, {"mimetype", "image/png"}}})}})
            .dump());
    zip.file("Takeout/Keep/broken.png", png + "DAMAGED-HERE", true);
    zip.file("Takeout/Keep/fine.png", png, true);
    zip.file("Takeout/Keep/b.json", keepNote("Next").dump());
    const std::string path = write(zip);
    // Corrupts the written archive where the marker sits, so only broken.png's stored bytes are
    // hurt and fine.png is read as written.
    test::damageFile(path, "DAMAGED-HERE");
    UploadRunHarness h;
    run(h, bundle({path}));

    const std::vector<RunLine> errorLines = errors(h);
    ASSERT_EQ(errorLines.size(), 1u);
    EXPECT_EQ(
        errorLines[0].message.rfind("Failed to read attachment file Takeout/Keep/broken.png: ", 0),
        0u)
        << errorLines[0].message;
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    EXPECT_EQ(counter(h, "attachmentsCount"), 1);
    EXPECT_EQ(pageTitles(), (std::set<std::string>{"Photos", "Next"}));
}

TEST_F(DamagedArchive, DeclaredSizesAreNeverTrusted) {
    // ZIP64 records that claim 2^44 bytes for a note file and for an attachment.
    const std::uint64_t huge = std::uint64_t{1} << 44;
    const std::string path = (dir / "zip64.zip").string();
    // Each entry is a name, its real content and the size its ZIP64 record declares, or nullopt to
    // declare the true size.
    test::writeRawZip(
        path,
        {{"Takeout/Keep/huge.json", keepNote("Huge").dump(), huge},
         {"Takeout/Keep/a.json",
          keepNote("Photo", {{"attachments",
                              Json::array({{{"filePath", "big.png"}, {"mimetype", "image/png"}}})}})
              .dump(),
          std::nullopt},
         {"Takeout/Keep/big.png", png, huge},
         // Holds more than it declares.
         {"Takeout/Keep/small.png", png, 4},
         {"Takeout/Keep/b.json",
          keepNote("Next", {{"attachments", Json::array({{{"filePath", "small.png"},
                                                          {"mimetype", "image/png"}}})}})
              .dump(),
          std::nullopt}});
    UploadRunHarness h;
    run(h, bundle({path}));

    // The note file over the size of any note is passed over unread; each attachment
    // costs only itself.
    EXPECT_EQ(pageTitles(), (std::set<std::string>{"Photo", "Next"}));
    const std::vector<RunLine> errorLines = errors(h);
    // Lines come in archive order: Photo's big.png before Next's small.png.
    ASSERT_EQ(errorLines.size(), 2u);
    EXPECT_EQ(
        errorLines[0].message.rfind("Failed to read attachment file Takeout/Keep/big.png: ", 0), 0u)
        << errorLines[0].message;
    EXPECT_EQ(
        errorLines[1].message.rfind("Failed to read attachment file Takeout/Keep/small.png: ", 0),
        0u)
        << errorLines[1].message;
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 2);
    // The oversized note file is neither logged nor counted as skipped.
    EXPECT_EQ(counter(h, "skippedNotesCount"), 0);
}

// With the notes that the user chose at hand, the run copies exactly those, and every
// chosen note of an archive ends the run copied or counted as skipped once, whatever became
// of the archive since the scan; a note that was not chosen is never copied and never
// counts. When no archive can be opened, nothing is made in Notion.
TEST_F(DamagedArchive, EveryChosenNoteIsCopiedOrCountedAsSkippedOnce) {
    // zip builds a real archive, missing writes nothing at the path, and notZip writes plain text
    // there.
    enum class Kind { zip, missing, notZip };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<std::pair<std::string, std::string>> files;  // name in Takeout/Keep/
        std::vector<std::string> chosen;
        std::int64_t copied;
        std::int64_t skipped;
        // The start of each error line, in order; "<path>" stands for the archive's path.
        std::vector<std::string> errors;
        // The scan's other notes of the archive, which the choice leaves out.
        std::vector<std::string> leftOut = {};
    };
    const std::string a = keepNote("A").dump();
    // Used as note content that must not read; the case name says why.
    const std::string badUtf8 = "{\"title\": \"\xC3\x28\"}";
    // 100 levels of brackets, more than the 64 named in the first test's message.
    const std::string deep = R"({"title":"Deep","userEditedTimestampUsec":1,"textContent":"x",)"
                             R"("extra":)" +
                             repeat("[", 100) + repeat("]", 100) + "}";
    const std::string unreadable = "Failed to read/parse JSON from file: ";
    const std::string noArchive =
        "Nothing was copied: none of the picked archives could be opened, so no Notion "
        "database was created.";
    // The inner braces make "attachments" a single object rather than a list, which the matching
    // case expects to skip the note.
    const std::string pictured =
        keepNote("P", {{"attachments", {{"filePath", "p.png"}, {"mimetype", "image/png"}}}}).dump();
    // Each case lists the files, the chosen notes, the counters and the opening of each error
    // line; chosen names without a file ("gone", "lost") model notes that left the archive after
    // the scan.
    const std::vector<Case> cases = {
        {"every chosen note copied",
         Kind::zip,
         {{"a.json", a}, {"b.json", a}},
         {"a", "b"},
         2,
         0,
         {}},
        {"missing archive",
         Kind::missing,
         {},
         {"a", "b"},
         0,
         2,
         {"Archive not found: <path>", noArchive}},
        {"no ZIP archive",
         Kind::notZip,
         {},
         {"a", "b"},
         0,
         2,
         {"Failed to load archive <path>: ", noArchive}},
        {"unreadable chosen note",
         Kind::zip,
         {{"a.json", a}, {"bad.json", badUtf8}},
         {"a", "bad"},
         1,
         1,
         {unreadable + "bad.json. Error: "}},
        {"unreadable note not chosen",
         Kind::zip,
         {{"a.json", a}, {"bad.json", badUtf8}},
         {"a"},
         1,
         0,
         {unreadable + "bad.json. Error: "}},
        {"deep chosen note counted once",
         Kind::zip,
         {{"a.json", a}, {"deep.json", deep}},
         {"a", "deep"},
         1,
         1,
         {unreadable + "deep.json. Error: The JSON nests deeper"}},
        {"deep note not chosen",
         Kind::zip,
         {{"a.json", a}, {"deep.json", deep}},
         {"a"},
         1,
         0,
         {unreadable + "deep.json. Error: The JSON nests deeper"}},
        {"one chosen note gone from the archive",
         Kind::zip,
         {{"a.json", a}},
         {"a", "gone"},
         1,
         1,
         {"1 selected note was not found in archive <path>; it changed since the scan."}},
        {"two chosen notes gone from the archive",
         Kind::zip,
         {{"a.json", a}},
         {"a", "gone", "lost"},
         1,
         2,
         {"2 selected notes were not found in archive <path>; it changed since the scan."}},
        {"chosen note that is no note now",
         Kind::zip,
         {{"a.json", a}, {"x.json", "[1, 2]"}},
         {"a", "x"},
         1,
         1,
         {"Skipped note in file x.json: it is no Keep note any more; the archive changed since "
          "the scan."}},
        {"chosen note copied whatever the filters say now",
         Kind::zip,
         {{"a.json", a}, {"t.json", keepNote("T", {{"isTrashed", true}}).dump()}},
         {"a", "t"},
         2,
         0,
         {}},
        {"notes the choice leaves out, malformed ones too",
         Kind::zip,
         {{"a.json", a},
          {"n.json", keepNote("N", {{"labels", nullptr}}).dump()},
          {"s.json", keepNote("S", {{"labels", Json::array({"Work"})}}).dump()}},
         {"a"},
         1,
         0,
         {},
         {"n", "s"}},
        {"a note that the scan did not see",
         Kind::zip,
         {{"a.json", a}, {"new.json", a}, {"newer.json", a}},
         {"a"},
         1,
         0,
         {"2 notes were found in archive <path> that the scan did not see, and not copied; it "
          "changed since the scan."}},
        {"other JSON that the scan passed over",
         Kind::zip,
         {{"a.json", a}, {"watched.json", R"({"watched":[]})"}},
         {"a"},
         1,
         0,
         {}},
        {"attachments that are no list",
         Kind::zip,
         {{"a.json", a}, {"p.json", pictured}, {"p.png", png}},
         {"a", "p"},
         1,
         1,
         {"Skipped note in file p.json: TypeError: \"attachments\" is object, not a list"}},
        {"a chosen note's name held twice",
         Kind::zip,
         {{"a.json", a}, {"b.json", a}, {"a.json", keepNote("Again").dump()}},
         {"a", "b"},
         2,
         0,
         {"Skipped a further entry named Takeout/Keep/a.json in archive <path>: only the first "
          "entry of a name is read."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / (std::string(c.name) + ".zip")).string();
        if (c.kind == Kind::zip) {
            ZipBuilder zip;
            // Every built archive also holds an entry outside Keep; since error lines are matched
            // exactly, it must add none.
            zip.file("Takeout/archive_browser.html", "<html></html>");
            for (const auto& [name, content] : c.files) {
                zip.file("Takeout/Keep/" + name, content);
            }
            zip.write(path);
        } else if (c.kind == Kind::notZip) {
            // The path then exists but holds no archive, unlike the missing case, where no file is
            // written.
            std::ofstream(path) << "this is no zip archive";
        }
        UploadDataBundle b = bundle({path});
        // Trashed notes are not selected and only the empty label is, so the trashed case shows
        // that a chosen note is copied despite the filters.
        b.selectedTrashed = false;
        b.selectedLabels = {{"", true}};
        for (const std::string& name : c.chosen) {
            // Chosen notes are keyed by the archive's own path, in the same
            // Takeout/Keep/<name>.json form the archive uses.
            b.expectedNotes[path].insert("Takeout/Keep/" + name + ".json");
        }
        for (const std::string& name : c.leftOut) {
            b.leftOutNotes[path].insert("Takeout/Keep/" + name + ".json");
        }
        // stand keeps what earlier cases made, so the checks below compare growth, not totals.
        const std::size_t pagesBefore = stand.pages().size();
        const std::size_t databasesBefore = stand.databases().size();
        UploadRunHarness h;
        // A run over archives that cannot be opened does not complete, so run()'s completion check
        // does not apply; it must end idle and send no usage events.
        if (c.kind == Kind::zip) {
            run(h, b);
        } else {
            h.start(b, stand.baseUrl());
            h.runToEnd();
            EXPECT_EQ(h.lines().back(), (RunLine{"info", "Work process ended.", "idle"}));
            EXPECT_TRUE(h.usageEvents().empty());
        }
        // Each openable archive makes one database; otherwise none is made.
        EXPECT_EQ(stand.databases().size(), databasesBefore + (c.kind == Kind::zip ? 1 : 0));
        EXPECT_EQ(stand.pages().size(), pagesBefore + static_cast<std::size_t>(c.copied));

        std::vector<std::string> errorLines;
        for (const RunLine& l : errors(h)) {
            errorLines.push_back(l.message);
        }
        ASSERT_EQ(errorLines.size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            std::string expected = c.errors[i];
            if (auto at = expected.find("<path>"); at != std::string::npos) {
                // Puts the case's archive path in place of the first "<path>"; 6 is that marker's
                // length.
                expected.replace(at, 6, path);
            }
            EXPECT_EQ(errorLines[i].rfind(expected, 0), 0u) << errorLines[i];
        }
        EXPECT_EQ(counter(h, "notesCount"), c.copied);
        EXPECT_EQ(counter(h, "skippedNotesCount"), c.skipped);
        // The run's end: copied and skipped together are the notes that were chosen.
        EXPECT_EQ(counter(h, "notesCount") + counter(h, "skippedNotesCount"),
                  static_cast<std::int64_t>(c.chosen.size()));
    }
}

// Upload tests share one archive: note "Photo" with the single attachment p.png.
class ByteUpload : public DamagedArchive {
  protected:
    std::string photoArchive() {
        ZipBuilder zip;
        zip.file(
            "Takeout/Keep/a.json",
            keepNote("Photo", {{"attachments",
                                Json::array({{{"filePath", "p.png"}, {"mimetype", "image/png"}}})}})
                .dump());
        zip.file("Takeout/Keep/p.png", png);
        // Written as a.zip, so each test calls this only once.
        return write(zip);
    }
};

TEST_F(ByteUpload, ADroppedConnectionIsAFailedTryAndTheNextTrySucceeds) {
    // Every byte send to any upload slot is subject to a dropped connection; the run must log a
    // retry at verbose level and still finish without an error line.
    stand.injectFault("POST", "/v1/file_uploads/*/send", StandInFault::drop());
    UploadRunHarness h;
    run(h, bundle({photoArchive()}));

    EXPECT_TRUE(errors(h).empty());
    bool retried = false;
    for (const RunLine& l : h.lines()) {
        retried = retried ||
                  (l.level == "verbose" && l.message ==
                                               "Failed to upload bytes for \"p.png\" with status "
                                               "null. Retrying (attempt 1 of 3)...");
    }
    EXPECT_TRUE(retried);
    EXPECT_EQ(counter(h, "attachmentsCount"), 1);
    // One stored upload with exactly the original bytes shows the retry sent the whole content
    // once more and nothing was doubled.
    ASSERT_EQ(stand.uploads().size(), 1u);
    EXPECT_EQ(stand.uploads()[0].bytes, png);
}

TEST_F(ByteUpload, APageAnswerWithoutAnIdCountsTheAttachmentsAsSkipped) {
    // The page answer has no id, so no attachment can be tied to it; the note still counts as
    // copied and its attachment as skipped.
    stand.injectFault("POST", "/v1/pages", StandInFault::respond(200, R"({"object":"page"})"));
    UploadRunHarness h;
    run(h, bundle({photoArchive()}));

    EXPECT_EQ(errors(h),
              (std::vector<RunLine>{{"error",
                                     "Notion's answer for note \"Photo\" holds no page id, so its "
                                     "attachment was not copied.",
                                     std::nullopt}}));
    const std::vector<std::string> texts = h.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Finished uploading note \"Photo\"!"),
              texts.end());
    EXPECT_EQ(counter(h, "notesCount"), 1);
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    // No byte upload happens once the page id is missing.
    EXPECT_TRUE(stand.uploads().empty());
}

TEST_F(ByteUpload, TheSecretGoesToNoOtherHost) {
    // A second server with its own base URL; it must receive no request at all.
    NotionStandIn other;
    const std::string slot =
        Json{{"object", "file_upload"},
             {"id", "b52b8ed6-e029-4707-a671-832549c09de3"},
             {"status", "pending"},
             {"upload_url",
              other.baseUrl() + "/v1/file_uploads/b52b8ed6-e029-4707-a671-832549c09de3/send"}}
            .dump();
    // The answer that opens an upload slot points upload_url at the other server, so the run must
    // refuse the send and skip only that attachment.
    stand.injectFault("POST", "/v1/file_uploads", StandInFault::respond(200, slot));
    UploadRunHarness h;
    run(h, bundle({photoArchive()}));

    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(errors(h), (std::vector<RunLine>{{"error",
                                                "Refused to send \"p.png\" to " + other.baseUrl() +
                                                    ", which is not the Notion API's address",
                                                std::nullopt}}));
    EXPECT_EQ(counter(h, "skippedAttachmentsCount"), 1);
    EXPECT_EQ(counter(h, "attachmentsCount"), 0);
    // The note itself is still copied when its attachment is refused.
    EXPECT_EQ(counter(h, "notesCount"), 1);
}

}  // namespace
}  // namespace quillbarge
