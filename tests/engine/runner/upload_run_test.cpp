// The upload run end to end: a real upload worker, archives written by the test and the
// Notion stand-in, checked through the worker's messages and what the stand-in recorded.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/runner/upload_run.h"
#include "engine/runner/upload_run_state.h"
#include "platform/image_codec.h"
#include "tests/support/keep_note.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/upload_run_harness.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

using test::keepNote;

using namespace std::chrono_literals;
using test::NotionStandIn;
using test::RunLine;
using test::StandInFault;
using test::UploadRunHarness;
using test::ZipBuilder;

class UploadRun : public ::testing::Test {
  protected:
    UploadDataBundle bundle(std::vector<std::string> archives) {
        return test::standInBundle(stand, parent, std::move(archives));
    }
    // Writes a zip under the temporary folder with one JSON file per note, named note0, note1 and
    // so on in list order inside `folder`, and returns its full path for the bundle's archive
    // list.
    std::string archive(const std::string& name, const std::vector<Json>& notes,
                        const std::string& folder = "Takeout/Keep/") {
        ZipBuilder zip;
        int i = 0;
        for (const Json& n : notes) {
            // The post-increment numbers the files from 0, so two notes give note0.json and
            // note1.json, and no two notes share a name.
            zip.file(folder + "note" + std::to_string(i++) + ".json", n.dump());
        }
        // The archive name is joined to the fixture's folder, so tests that reuse a name such as
        // "a.zip" in separate tests never collide.
        std::string path = (dir / name).string();
        zip.write(path);
        return path;
    }
    // The run's lines without the per-note ones, for checking a way out.
    static std::vector<RunLine> framing(const UploadRunHarness& h) {
        // A line is kept only if it starts with none of the three per-note prefixes;
        // `rfind(prefix, 0) == 0` is a starts-with test, because the search can only match at
        // position 0.
        std::vector<RunLine> out;
        for (const RunLine& l : h.lines()) {
            if (l.message.rfind("Uploading note", 0) != 0 &&
                l.message.rfind("Successfully uploaded text", 0) != 0 &&
                l.message.rfind("Finished uploading", 0) != 0) {
                out.push_back(l);
            }
        }
        return out;
    }
    std::set<std::string> pageTitles() const {
        std::set<std::string> titles;
        for (const auto& p : stand.pages()) {
            titles.insert(p.title);
        }
        return titles;
    }

    // Declared before `parent` because the initializer of `parent` calls into it.
    NotionStandIn stand;
    // The id of the shared page that the run must create its database under, checked against the
    // database's parent in the first test.
    std::string parent = stand.addSharedPage("Keep imports");
    test::TempDir dir;
};

TEST_F(UploadRun, CompletedRunSendsItsLinesInOrderAndCreatesOnePagePerNote) {
    std::string path = archive("takeout-001.zip", {keepNote("First"), keepNote("Second")});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();

    const std::string base = "takeout-001.zip";
    std::vector<RunLine> lines = h.lines();
    // Twelve is the least for this run: two database lines, the processing and scanning lines,
    // three lines for each of the two notes, then the completion and end lines (2 + 2 + 3 × 2 + 2
    // = 12).
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], (RunLine{"verbose", "Creating new Notion database...", std::nullopt}));
    EXPECT_EQ(lines[1].level, "info");
    // The database title ends in the time of the run, so only its fixed start is compared.
    EXPECT_EQ(lines[1].message.rfind("Created new Notion database \"Keep Notes Import - ", 0), 0u);
    EXPECT_EQ(lines[2], (RunLine{"info", "Processing notes in archive " + path, std::nullopt}));
    EXPECT_EQ(lines[3],
              (RunLine{"verbose", "Scanning " + base + " for JSON files...", std::nullopt}));
    EXPECT_EQ(lines[4], (RunLine{"verbose", "Uploading note \"First\"...", std::nullopt}));
    EXPECT_EQ(lines[5],
              (RunLine{"verbose", "Successfully uploaded text for note \"First\".", std::nullopt}));
    EXPECT_EQ(lines[6], (RunLine{"info", "Finished uploading note \"First\"!", std::nullopt}));
    // The completion line carries the runner status "completed", and the last line returns it to
    // "idle"; these are the only two lines here that carry a status.
    EXPECT_EQ(lines[lines.size() - 2], (RunLine{"info", "Upload complete!", "completed"}));
    EXPECT_EQ(lines.back(), (RunLine{"info", "Work process ended.", "idle"}));

    // The usage event comes before the final status.
    std::size_t eventAt = 0;
    std::size_t completeAt = 0;
    // Messages that are usage events carry a "type" key; the loop keeps the last such index and
    // the index of the completion line, so the event must be sent before the final status.
    for (std::size_t i = 0; i < h.messages().size(); ++i) {
        if (h.messages()[i].contains("type")) {
            eventAt = i;
        }
        if (test::lineIs("Upload complete!")(h.messages()[i])) {
            completeAt = i;
        }
    }
    EXPECT_LT(eventAt, completeAt);
    ASSERT_EQ(h.usageEvents().size(), 1u);
    EXPECT_EQ(h.usageEvents()[0].at("name").as<std::string>(), "notes_batch_uploaded");
    // One archive and two notes counted, and every skip and attachment counter still at zero.
    EXPECT_EQ(h.lastCounters(), (Map{{"archivesCount", 1},
                                     {"notesCount", 2},
                                     {"skippedNotesCount", 0},
                                     {"attachmentsCount", 0},
                                     {"skippedAttachmentsCount", 0},
                                     {"skippedOverLimitAttachmentsCount", 0}}));

    ASSERT_EQ(stand.databases().size(), 1u);
    const auto db = stand.databases()[0];
    EXPECT_EQ(db.parentPageId, parent);
    EXPECT_EQ(db.title.rfind("Keep Notes Import - ", 0), 0u);
    // Comparing lengths with a title of the same shape accepts any run time written in that form,
    // while still rejecting a title with a missing or extra part.
    EXPECT_EQ(db.title.size(), std::string("Keep Notes Import - 2026-12-16 12:00:00").size());
    const auto pages = stand.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "First");
    EXPECT_EQ(pages[0].databaseId, db.id);
    // The page properties the run builds from a default note: title, both flags false, created and
    // edited times with millisecond precision, and the "DEFAULT" colour given Notion's "default"
    // colour.
    EXPECT_EQ(pages[0].properties, Json::parse(R"({"Name":{"title":[{"text":{"content":"First"}}]},
                 "Pinned":{"checkbox":false},"Archived":{"checkbox":false},
                 "Created":{"date":{"start":"2023-07-22T04:26:40.000Z"}},
                 "Edited":{"date":{"start":"2023-11-14T22:13:20.123Z"}},
                 "Color":{"select":{"name":"DEFAULT","color":"default"}}})"));
    // The note's text becomes one paragraph block, and the block also carries the note's trash
    // flag and its two times.
    EXPECT_EQ(pages[0].children, Json::parse(R"([{"object":"block","type":"paragraph",
                  "paragraph":{"rich_text":[{"text":{"content":"Text of First"}}]},
                  "in_trash":false,"created_time":"2023-07-22T04:26:40.000Z",
                  "last_edited_time":"2023-11-14T22:13:20.123Z"}])"));
}

// With no archives at all, the database is still made, the usage event is still sent and the notes
// count stays at 0.
TEST_F(UploadRun, AnEmptyListOfArchivesStillCreatesTheDatabaseAndCompletes) {
    UploadRunHarness h;
    h.start(bundle({}), stand.baseUrl());
    h.runToEnd();
    EXPECT_EQ(stand.databases().size(), 1u);
    EXPECT_EQ(h.texts().back(), "Work process ended.");
    ASSERT_EQ(h.usageEvents().size(), 1u);
    EXPECT_EQ(h.lastCounters().at("notesCount").as<std::int64_t>(), 0);
}

// One archive path does not exist, one holds text that is no zip, and one is good; the run reports
// the first two and still copies the third.
TEST_F(UploadRun, MissingAndBrokenArchivesAreReportedAndTheWalkGoesOn) {
    std::string good = archive("good.zip", {keepNote("Kept")});
    std::string missing = (dir / "missing.zip").string();
    std::string broken = (dir / "broken.zip").string();
    { std::ofstream(broken) << "this is no zip archive"; }
    UploadRunHarness h;
    h.start(bundle({missing, broken, good}), stand.baseUrl());
    h.runToEnd();
    std::vector<std::string> t = h.texts();
    auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
    EXPECT_TRUE(has("Archive not found: " + missing));
    bool brokenLine = false;
    // The error detail after the colon depends on the zip reader, so only the level and the start
    // of the line are checked.
    for (const RunLine& l : h.lines()) {
        brokenLine |= l.level == "error" &&
                      l.message.rfind("Failed to load archive " + broken + ": ", 0) == 0;
    }
    EXPECT_TRUE(brokenLine);
    // Only the archive that opened is counted, so the two failures add nothing to the archives
    // count.
    EXPECT_EQ(h.lastCounters().at("archivesCount").as<std::int64_t>(), 1);
    EXPECT_EQ(pageTitles(), (std::set<std::string>{"Kept"}));
}

struct DatabaseRefusal {
    const char* name;
    StandInFault fault;
    int timeoutSeconds;
    std::vector<RunLine> expected;
};
// GoogleTest uses this to print a row by its name in test output instead of dumping its bytes.
void PrintTo(const DatabaseRefusal& c, std::ostream* os) {
    *os << c.name;
}

// Runs the fixture once for each database refusal row.
class DatabaseRefused : public UploadRun, public ::testing::WithParamInterface<DatabaseRefusal> {};

TEST_P(DatabaseRefused, EndsTheRunWithOneCriticalLineAndNoUsageEvent) {
    // The fault is placed on the database request before the run starts, so the very first request
    // the run makes is the refused one.
    const DatabaseRefusal& row = GetParam();
    stand.injectFault("POST", "/v1/databases", row.fault);
    UploadDataBundle b = bundle({archive("a.zip", {keepNote("Never")})});
    b.httpTimeoutSeconds = row.timeoutSeconds;
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> lines = h.lines();
    // The `+ 1` is the opening "Creating new Notion database..." line, which is checked on its own
    // below.
    ASSERT_EQ(lines.size(), row.expected.size() + 1);
    EXPECT_EQ(lines[0].message, "Creating new Notion database...");
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
        // An expected message that ends in '*' is a prefix: the rest holds reader or parser detail
        // that the test does not fix.
        if (row.expected[i].message.back() == '*') {
            const std::string prefix =
                row.expected[i].message.substr(0, row.expected[i].message.size() - 1);
            EXPECT_EQ(lines[i + 1].message.rfind(prefix, 0), 0u) << lines[i + 1].message;
            EXPECT_EQ(lines[i + 1].level, row.expected[i].level);
        } else {
            EXPECT_EQ(lines[i + 1], row.expected[i]);
        }
    }
    // A run that never got a database sends no usage event and creates no page.
    EXPECT_TRUE(h.usageEvents().empty());
    EXPECT_TRUE(stand.pages().empty());
}

// Five refusals: an error body with a message, an error body without one (the message shows as
// "null"), a page that is not JSON, a reply held past the one-second timeout, and a success reply
// that holds no id.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DatabaseRefused,
    ::testing::Values(
        DatabaseRefusal{
            "JsonBody",
            StandInFault::notionError(400, "validation_error", "x"),
            5,
            {{"critical", "Failed to create database: x. Status code: 400.", std::nullopt},
             {"info", "Work process ended.", "idle"}}},
        DatabaseRefusal{
            "JsonBodyWithoutMessage",
            StandInFault::respond(404, R"({"object":"error"})"),
            5,
            {{"critical", "Failed to create database: null. Status code: 404.", std::nullopt},
             {"info", "Work process ended.", "idle"}}},
        DatabaseRefusal{"NonJsonBody",
                        StandInFault::respond(502, "<html>Bad Gateway</html>", "text/html"),
                        5,
                        {{"critical", "Error creating database: *", std::nullopt},
                         {"info", "Work process ended.", "idle"}}},
        DatabaseRefusal{"TimeOut",
                        StandInFault::delayHead(3s),
                        1,
                        {{"critical", "Failed to create database. Status code: 200", std::nullopt},
                         {"info", "Work process ended.", "idle"}}},
        DatabaseRefusal{"ReplyWithoutId",
                        StandInFault::respond(200, R"({"object":"database"})"),
                        5,
                        {{"critical", "Error creating database: *", std::nullopt},
                         {"info", "Work process ended.", "idle"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three notes in one archive. The first page request succeeds and every later one loses its
// connection, so the walk fails while copying the second note.
TEST_F(UploadRun, AnUnexpectedFailureInTheWalkEndsTheRunWithTheFailureEvent) {
    std::string path = archive("a.zip", {keepNote("One"), keepNote("Two"), keepNote("Three")});
    // A lost connection is no refusal by Notion: the run cannot tell what became of it.
    stand.injectFault("POST", "/v1/pages", StandInFault::respond(200, R"({"id":"x"})"), 1);
    // Placed after the one-time fault and given -1, this drop meets the page requests that follow
    // the first one.
    stand.injectFault("POST", "/v1/pages", StandInFault::drop(), -1);
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    // Without the per-note lines, the last two lines are the failure line and the end line.
    std::vector<RunLine> f = framing(h);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[f.size() - 2].level, "critical");
    EXPECT_EQ(f[f.size() - 2].runnerStatus, "idle");
    EXPECT_EQ(
        f[f.size() - 2].message.rfind("An unexpected error occurred during Notion upload: ", 0),
        0u);
    EXPECT_EQ(f.back(), (RunLine{"info", "Work process ended.", "idle"}));
    ASSERT_EQ(h.usageEvents().size(), 1u);
    EXPECT_EQ(h.usageEvents()[0].at("name").as<std::string>(), "notes_batch_failed");
    // The failure event counts one note, the one whose page was made before the connection
    // dropped.
    EXPECT_EQ(h.usageEvents()[0].at("parameters").as<Map>().at("notes_count").as<std::int64_t>(),
              1);
    std::vector<std::string> t = h.texts();
    // The walk stops at the failure, so the third note is never started.
    EXPECT_EQ(std::find(t.begin(), t.end(), "Uploading note \"Three\"..."), t.end());
}

// The database request is delayed by 700 ms, so the cancel is sent while the run waits for that
// answer, before any note is reached.
TEST_F(UploadRun, CancelBeforeAnEntryEndsTheRunWithoutAPage) {
    std::string path = archive("a.zip", {keepNote("Never")});
    stand.injectFault("POST", "/v1/databases", StandInFault::delayHead(700ms));
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    // Waits until a message reports the runner as running, so the cancel reaches a run that has
    // already started.
    ASSERT_TRUE(h.runUntil([](const Map& m) {
        return m.contains("runnerStatus") && m.at("runnerStatus") == Value("running");
    }));
    h.send(RunnerCommand::cancel);
    h.runToEnd();
    std::vector<RunLine> lines = h.lines();
    ASSERT_FALSE(lines.empty());
    // A canceled run still ends with the end line, but sends no usage event, creates no page and
    // never reports completion.
    EXPECT_EQ(lines.back(), (RunLine{"info", "Work process ended.", "idle"}));
    EXPECT_TRUE(h.usageEvents().empty());
    EXPECT_TRUE(stand.pages().empty());
    for (const RunLine& l : lines) {
        EXPECT_NE(l.message, "Upload complete!");
    }
}

// Page requests are delayed by 500 ms, so the pause arrives while the first note's page request is
// still in flight.
TEST_F(UploadRun, APauseHoldsTheWalkAndAResumeContinuesIt) {
    std::string path = archive("a.zip", {keepNote("One"), keepNote("Two"), keepNote("Three")});
    stand.injectFault("POST", "/v1/pages", StandInFault::delayHead(500ms));
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Uploading note \"One\"...")));
    // The pause does not break off the request in flight: the first note still finishes before the
    // walk holds.
    h.send(RunnerCommand::pause);
    ASSERT_TRUE(h.runUntil(test::lineIs("Finished uploading note \"One\"!")));
    // The note that finished after the pause shows as copied while the walk holds.
    EXPECT_EQ(h.messages().back().at("notesCount").as<std::int64_t>(), 1);
    // The walk holds while paused: nothing more arrives and no page is made.
    std::this_thread::sleep_for(1200ms);
    // After 1200 ms, more than two page delays, still only one page exists, so the walk did not go
    // on to the second note while paused.
    EXPECT_EQ(stand.pages().size(), 1u);
    h.send(RunnerCommand::resume);
    h.runToEnd();
    // After the resume, the two remaining notes are copied, for three pages in all.
    EXPECT_EQ(stand.pages().size(), 3u);
    std::vector<std::string> t = h.texts();
    // Index of the first text equal to `s`, so the checks below fix the order of the pause, resume
    // and next note lines.
    auto at = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
    EXPECT_LT(at("Upload paused by user."), at("Upload resuming..."));
    EXPECT_LT(at("Upload resuming..."), at("Uploading note \"Two\"..."));
    EXPECT_EQ(t.back(), "Work process ended.");
}

// A cancel sent while the run holds on a pause must end it after one wait, not leave it paused.
TEST_F(UploadRun, ACancelDuringAPauseEndsTheRunAfterOneWait) {
    std::string path = archive("a.zip", {keepNote("One"), keepNote("Two")});
    stand.injectFault("POST", "/v1/pages", StandInFault::delayHead(300ms));
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Uploading note \"One\"...")));
    h.send(RunnerCommand::pause);
    ASSERT_TRUE(h.runUntil(test::lineIs("Finished uploading note \"One\"!")));
    h.send(RunnerCommand::cancel);
    // Bounded at three seconds, so a run that stayed paused would fail the `ended()` check instead
    // of hanging the test.
    h.runToEnd(3s);
    EXPECT_TRUE(h.ended());
    // Only the note finished before the cancel has a page.
    EXPECT_EQ(stand.pages().size(), 1u);
    std::vector<std::string> t = h.texts();
    // The cancel line is the last line before the end line.
    EXPECT_EQ(t[t.size() - 2], "Upload canceled by user.");
    EXPECT_EQ(t.back(), "Work process ended.");
}

// The same path is listed twice, and page requests are delayed by 300 ms so the file can be
// removed while the first walk is still under way.
TEST_F(UploadRun, AnArchiveReachedTwiceIsOpenedOnce) {
    std::string path = archive("a.zip", {keepNote("One")});
    stand.injectFault("POST", "/v1/pages", StandInFault::delayHead(300ms));
    UploadRunHarness h;
    h.start(bundle({path, path}), stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Uploading note \"One\"...")));
    // Gone from the disk: only the archive opened the first time can serve the second walk.
    std::filesystem::remove(path);
    h.runToEnd();
    // Both walks made a page and both count as an archive, though the second had no file left to
    // open.
    EXPECT_EQ(stand.pages().size(), 2u);
    EXPECT_EQ(h.lastCounters().at("archivesCount").as<std::int64_t>(), 2);
}

// An archive is whole, and may be offered for deletion, only when the run accounted for
// every file in it: its notes copied, their ".html" twins, "Labels.txt" beside them, the
// export's index page above their folder and the attachments that were attached.
TEST_F(UploadRun, OnlyAnArchiveWhoseEveryFileTheRunAccountedForIsWhole) {
    // Picture bytes used as the content of every attachment in the rows below.
    const std::string png = "\x89PNG\r\n\x1a\n-picture-bytes-";
    // Returns the JSON of a note titled "Pictured" with one PNG attachment at the given path. In
    // the whole rows, the path names a file in the same folder as the note.
    const auto attaching = [](const char* picture) {
        return keepNote("Pictured",
                        {{"attachments",
                          Json::array({{{"filePath", picture}, {"mimetype", "image/png"}}})}})
            .dump();
    };
    // One archive layout: its files, whether the run should report it as whole, its folder
    // entries, the note files left out of the choice, and whether a name repeats.
    struct Row {
        const char* name;
        // Name to content; a name ending in ".json" is a note the user chose, unless it is
        // listed in leftOut.
        std::vector<std::pair<std::string, std::string>> files;
        // Whether the completion line lists this archive among the whole ones.
        bool whole;
        // Folder entries written to the zip before the files, as some exports hold them.
        std::vector<std::string> folders = {};
        // Names of note files that are passed to the run as left out rather than chosen.
        std::vector<std::string> leftOut = {};
        // A name occurs more than once in the archive.
        bool repeatedName = false;
    };
    const std::string plain = keepNote("Plain").dump();
    // The first four rows are whole exports of different shapes. Every later row adds one file,
    // name or entry the run did not account for, or changes a note so it cannot be matched, and
    // must not be whole.
    const std::vector<Row> rows = {
        {"the Keep export",
         {{"Takeout/archive_browser.html", "<html></html>"},
          {"Takeout/Keep/a.json", attaching("1575643946253.1371478468.png")},
          {"Takeout/Keep/a.html", "<html></html>"},
          {"Takeout/Keep/1575643946253.1371478468.png", png},
          {"Takeout/Keep/Labels.txt", "Work\n"}},
         true},
        {"a localised export with folder entries",
         {{"Takeout/Archiv_\xC3\x9C"
           "bersicht.html",
           "<html></html>"},
          {"Takeout/Google Notizen/a.json", plain}},
         true,
         {"Takeout/", "Takeout/Google Notizen/", "Takeout/YouTube/"}},
        {"notes at the top of the archive", {{"a.json", attaching("1.png")}, {"1.png", png}}, true},
        {"a repacked Keep folder",
         {{"Keep/a.json", attaching("1.png")}, {"Keep/1.png", png}},
         true,
         {"Keep/"}},
        {"another product's folder",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/YouTube/history.json", R"({"watched":[]})"}},
         false},
        {"another product's file without JSON",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/Drive/report.pdf", "pdf"}},
         false},
        {"a file at the top above the export",
         {{"readme.txt", "text"}, {"Takeout/Keep/a.json", plain}},
         false},
        {"a tax return beside notes at the top",
         {{"a.json", plain}, {"tax-return.pdf", "pdf"}},
         false},
        {"a password file in the Keep folder",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/Keep/passwords.kdbx", "secret"}},
         false},
        {"a picture that no copied note attaches",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/Keep/1.png", png}},
         false},
        {"the attachment of a note left out",
         {{"Takeout/Keep/a.json", plain},
          {"Takeout/Keep/b.json", attaching("2.png")},
          {"Takeout/Keep/2.png", png}},
         false,
         {},
         {"Takeout/Keep/b.json"}},
        {"a page beside the notes that is no note's twin",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/Keep/other.html", "<html></html>"}},
         false},
        {"names written with backslashes",
         {{"Takeout/Keep/a.json", plain}, {"Takeout\\YouTube\\video.mp4", "mp4"}},
         false},
        {"a note written with backslashes", {{"Takeout\\Keep\\a.json", plain}}, false},
        {"attachments without notes", {{"Takeout/Keep/1.png", png}}, false},
        {"a note's name held twice",
         {{"Takeout/Keep/a.json", plain},
          {"Takeout/Keep/b.json", plain},
          {"Takeout/Keep/a.json", "other data"}},
         false,
         {},
         {},
         true},
        {"an attachment's name held twice",
         {{"Takeout/Keep/a.json", attaching("1.png")},
          {"Takeout/Keep/1.png", png},
          {"Takeout/Keep/1.png", "other data"}},
         false,
         {},
         {},
         true},
        {"a folder entry that holds data",
         {{"Takeout/Keep/a.json", plain}, {"Takeout/Keep/hidden/", "data"}},
         false},
        {"a second page beside the export's index page",
         {{"Takeout/archive_browser.html", "<html></html>"},
          {"Takeout/bank-statement.html", "<html></html>"},
          {"Takeout/Keep/a.json", plain}},
         false},
    };
    int i = 0;
    for (const Row& row : rows) {
        // Names the row in any failure inside this pass of the loop.
        SCOPED_TRACE(row.name);
        ZipBuilder zip;
        for (const std::string& folder : row.folders) {
            zip.folder(folder);
        }
        for (const auto& [name, content] : row.files) {
            zip.file(name, content);
        }
        // Each row gets its own archive, row0.zip, row1.zip and so on, so no row reads another's
        // file.
        const std::string path = (dir / ("row" + std::to_string(i++) + ".zip")).string();
        zip.write(path);
        UploadDataBundle b = bundle({path});
        // Creates an empty choice for the archive, so it has an entry even in a row where no note
        // file qualifies.
        b.expectedNotes[path];
        for (const auto& [name, content] : row.files) {
            const bool leftOut =
                std::find(row.leftOut.begin(), row.leftOut.end(), name) != row.leftOut.end();
            // A file is counted as a note only if it ends in ".json" and holds the key
            // "userEditedTimestampUsec". So the YouTube history file and the repeated "other data"
            // entry are never chosen.
            if (name.ends_with(".json") &&
                content.find("userEditedTimestampUsec") != std::string::npos) {
                (leftOut ? b.leftOutNotes : b.expectedNotes)[path].insert(name);
            }
        }
        UploadRunHarness h;
        h.start(b, stand.baseUrl());
        h.runToEnd();
        // Keeps a pointer to the last completion message; the two lists of archives are read from
        // it.
        const Map* complete = nullptr;
        for (const Map& m : h.messages()) {
            complete = test::lineIs("Upload complete!")(m) ? &m : complete;
        }
        ASSERT_NE(complete, nullptr);
        // No attachment was skipped in any row, so the whole-or-not result cannot come from a
        // failed attachment.
        EXPECT_EQ(h.lastCounters().at("skippedAttachmentsCount").as<std::int64_t>(), 0);
        // Whole archives and archives with repeated names come as lists of paths on the completion
        // message; here each list holds this row's path or nothing.
        EXPECT_EQ(complete->at(kWholeArchivesKey), Value(row.whole ? List{Value(path)} : List{}));
        EXPECT_EQ(complete->at(kRepeatedNameArchivesKey),
                  Value(row.repeatedName ? List{Value(path)} : List{}));
    }
}

// One combination of kind choices and labels, with the titles of the notes that must be uploaded.
struct FilterCase {
    const char* name;
    bool pinned, archived, trashed, other;
    std::vector<std::string> labels;
    std::set<std::string> expected;
};
// GoogleTest uses this to print a row by its name in test output.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the fixture once for each filter row.
class KindAndLabelFilters : public UploadRun, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(KindAndLabelFilters, CopyExactlyTheSelectedNotes) {
    const FilterCase& c = GetParam();
    // Six notes that cover each kind: pinned with a label, archived, pinned and trashed, two
    // labels one of which holds a comma, an empty label list, and flags written as text and number
    // instead of booleans.
    std::string path = archive(
        "a.zip",
        {keepNote("pinned", {{"isPinned", true}, {"labels", Json::array({{{"name", "Work"}}})}}),
         keepNote("archived", {{"isArchived", true}}),
         keepNote("pinned and trashed", {{"isPinned", true}, {"isTrashed", true}}),
         keepNote("other", {{"labels", Json::array({{{"name", "Home"}}, {{"name", "A,B"}}})}}),
         keepNote("empty labels", {{"labels", Json::array()}}),
         keepNote("text flags", {{"isPinned", "true"}, {"isArchived", 1}})});
    UploadDataBundle b = bundle({path});
    b.selectedPinned = c.pinned;
    b.selectedArchived = c.archived;
    b.selectedTrashed = c.trashed;
    b.selectedOther = c.other;
    for (const auto& l : c.labels) {
        // A label is chosen by making it a key of the map with the value true.
        b.selectedLabels[l] = true;
    }
    UploadRunHarness h;
    h.start(b, stand.baseUrl());
    h.runToEnd();
    std::set<std::string> uploaded;
    // The titles are read from the run's "Uploading note" lines, so a note counts as copied only
    // if it reached its upload.
    for (const std::string& t : h.texts()) {
        const std::string prefix = "Uploading note \"";
        if (t.rfind(prefix, 0) == 0) {
            // Removes the prefix and the last four characters (the closing quote and "..."), so
            // `Uploading note "other"...` gives "other".
            uploaded.insert(t.substr(prefix.size(), t.size() - prefix.size() - 4));
        }
    }
    EXPECT_EQ(uploaded, c.expected);
}

// Worth noting among the rows: pinned alone also takes the pinned note that is trashed; flags
// written as text or numbers count as unset, so that note falls under "other"; the empty label ""
// takes only notes with no "labels" key, not the one whose list is empty; and a label with a comma
// is chosen by its full name.
INSTANTIATE_TEST_SUITE_P(
    Cases, KindAndLabelFilters,
    ::testing::Values(FilterCase{"AllKindsNoLabels",
                                 true,
                                 true,
                                 true,
                                 true,
                                 {},
                                 {"pinned", "archived", "pinned and trashed", "other",
                                  "empty labels", "text flags"}},
                      FilterCase{"PinnedOnlyTakesAPinnedTrashedNote",
                                 true,
                                 false,
                                 false,
                                 false,
                                 {},
                                 {"pinned", "pinned and trashed"}},
                      FilterCase{
                          "TrashedOnly", false, false, true, false, {}, {"pinned and trashed"}},
                      FilterCase{"OtherCountsTextFlagsAsUnset",
                                 false,
                                 false,
                                 false,
                                 true,
                                 {},
                                 {"other", "empty labels", "text flags"}},
                      FilterCase{"NoLabelsSelectsNotesWithoutTheKey",
                                 true,
                                 true,
                                 true,
                                 true,
                                 {""},
                                 {"archived", "pinned and trashed", "text flags"}},
                      FilterCase{"OneLabel", true, true, true, true, {"Home"}, {"other"}},
                      FilterCase{"CommaLabelByItsRealName",
                                 true,
                                 true,
                                 true,
                                 true,
                                 {"A,B", "Work"},
                                 {"pinned", "other"}},
                      FilterCase{"NothingSelected", false, false, false, false, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The comma in a label's name is written as a full-width comma on the page, a label entry with no
// "name" is dropped, and the colour "CERULEAN" gets Notion's colour "blue".
TEST_F(UploadRun, LabelsCarryTheirNamesWithCommasWrittenFullWidth) {
    std::string path = archive(
        "a.zip",
        {keepNote("labelled",
                  {{"labels", Json::array({{{"name", "A,B"}}, {{"x", 1}}, {{"name", "C"}}})},
                   {"color", "CERULEAN"}})});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    ASSERT_EQ(stand.pages().size(), 1u);
    const Json props = stand.pages()[0].properties;
    EXPECT_EQ(props["Labels"], Json::parse(R"({"multi_select":[{"name":"A，B"},{"name":"C"}]})"));
    EXPECT_EQ(props["Color"], Json::parse(R"({"select":{"name":"CERULEAN","color":"blue"}})"));
}

// A note with only a title, text and edit time must still give a page Notion takes.
TEST_F(UploadRun, MissingFlagsAndColourGetDefaultsNotionAccepts) {
    Json bare{{"title", "bare"}, {"textContent", "x"}, {"userEditedTimestampUsec", 0}};
    std::string path = archive("a.zip", {bare});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    ASSERT_EQ(stand.pages().size(), 1u);
    const Json props = stand.pages()[0].properties;
    // Missing flags become false checkboxes and a missing colour becomes the "DEFAULT" option.
    EXPECT_EQ(props["Pinned"], Json::parse(R"({"checkbox":false})"));
    EXPECT_EQ(props["Archived"], Json::parse(R"({"checkbox":false})"));
    EXPECT_EQ(props["Color"], Json::parse(R"({"select":{"name":"DEFAULT","color":"default"}})"));
    // With no creation time in the note, the page has no "Created" property and its blocks carry
    // no "created_time".
    EXPECT_FALSE(props.contains("Created"));
    EXPECT_EQ(stand.pages()[0].children[0]["in_trash"], false);
    EXPECT_FALSE(stand.pages()[0].children[0].contains("created_time"));
}

// Notion's validation may refuse the keys that every block carries from its note.
TEST(UploadRunBlockMetadata, RefusedOnceThenLeftOutForTheRestOfTheRun) {
    const std::string warning =
        "Notion refused the blocks' keys \"in_trash\", \"created_time\" and "
        "\"last_edited_time\"; blocks are sent without them from now on.";
    // 150 lines, one block each, so this note needs two pages: 100 blocks and then 50.
    std::string longText;
    for (int i = 1; i <= 150; ++i) {
        longText += "line " + std::to_string(i) + "\n";
    }
    // A note whose text key is removed, to check that a note without a body still gets a page.
    Json bodiless = keepNote("bodiless");
    bodiless.erase("textContent");
    // Five notes of different body kinds: none, plain text, HTML, long text and a checklist. Every
    // kind must lose the keys once they are refused.
    const std::vector<Json> notes = {
        bodiless,
        keepNote("plain"),
        keepNote("html", {{"textContentHtml", "<p>a</p><h1>b</h1>"}}),
        keepNote("long", {{"textContent", longText}}),
        keepNote("list", {{"listContent", Json::array({{{"text", "milk"}, {"isChecked", true}}})}}),
    };
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        NotionStandIn::Options options;
        options.rejectCommonBlockKeys = refuse;
        NotionStandIn strict(options);
        test::TempDir dir;
        ZipBuilder zip;
        // The notes are stored under "Keep/" and named by their index.
        for (std::size_t i = 0; i < notes.size(); ++i) {
            zip.file("Keep/" + std::to_string(i) + ".json", notes[i].dump());
        }
        const std::string path = (dir.path() / "a.zip").string();
        zip.write(path);
        UploadRunHarness h;
        h.start(test::standInBundle(strict, strict.addSharedPage(), {path}), strict.baseUrl());
        h.runToEnd();

        const std::vector<std::string> t = h.texts();
        // The warning appears exactly once when the keys are refused, and never when they are
        // accepted.
        EXPECT_EQ(std::count(t.begin(), t.end(), warning), refuse ? 1 : 0);
        const auto requests = strict.requests("POST", "/v1/pages");
        // Six page requests make the six pages. When the keys are refused, the first request fails
        // and is sent again without them, for seven requests.
        EXPECT_EQ(requests.size(), refuse ? 7u : 6u);
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                                [](const auto& r) { return r.status != 200; }),
                  refuse ? 1 : 0);
        const auto pages = strict.pages();
        ASSERT_EQ(pages.size(), 6u);
        for (const auto& page : pages) {
            for (const Json& block : page.children) {
                // When the keys are refused, no block on any page carries them, including the
                // first page, which was sent again.
                EXPECT_EQ(block.contains("in_trash"), !refuse) << page.title;
                EXPECT_EQ(block.contains("created_time"), !refuse) << page.title;
                EXPECT_EQ(block.contains("last_edited_time"), !refuse) << page.title;
            }
        }
        // The pages come in note order: bodiless, plain, html, long part 1, long part 2, list.
        // Index 1 is the plain note with one block, and index 3 is the first part of the long note
        // with 100 blocks.
        EXPECT_EQ(pages[1].children.size(), 1u);
        EXPECT_EQ(pages[3].children.size(), 100u);
        // The long note counts once though it made two pages, for five notes and no skips.
        EXPECT_EQ(h.lastCounters().at("notesCount").as<std::int64_t>(), 5);
        EXPECT_EQ(h.lastCounters().at("skippedNotesCount").as<std::int64_t>(), 0);
    }
}

// One HTML paragraph holding 150 runs, bold and plain in turn, must be split into blocks of at
// most 100 rich-text items.
TEST_F(UploadRun, AParagraphOfManyStyledRunsBecomesBlocksOfAtMostAHundredItems) {
    std::string html = "<p>";
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        const std::string word = "w" + std::to_string(i) + " ";
        // Even indexes are bold, so runs 0, 2, 4 and so on carry the bold annotation.
        html += i % 2 == 0 ? "<b>" + word + "</b>" : word;
        expected += word;
    }
    html += "</p>";
    std::string path = archive("a.zip", {keepNote("Styled", {{"textContentHtml", html}})});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    ASSERT_EQ(stand.pages().size(), 1u);
    const Json children = stand.pages()[0].children;
    ASSERT_EQ(children.size(), 2u);
    // 150 items give a block of 100 and a block of 50.
    EXPECT_EQ(children[0]["paragraph"]["rich_text"].size(), 100u);
    EXPECT_EQ(children[1]["paragraph"]["rich_text"].size(), 50u);
    std::string copied;
    for (const Json& block : children) {
        for (const Json& item : block["paragraph"]["rich_text"]) {
            copied += item["text"]["content"].get<std::string>();
        }
    }
    // Joining every item's text gives back the paragraph, so the split neither loses nor repeats a
    // word.
    EXPECT_EQ(copied, expected);
    // The second block starts at run 100, an even index, so its first item must still be bold.
    EXPECT_EQ(children[1]["paragraph"]["rich_text"][0]["annotations"]["bold"], true);
}

std::string lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// A note's block count and the title and block count expected for each page it makes.
struct SplitCase {
    int blocks;
    std::vector<std::pair<std::string, std::size_t>> pages;
};
// Prints a row by its block count in test output.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.blocks << " blocks";
}

// Runs the fixture once for each split size.
class LongNotes : public UploadRun, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LongNotes, AreSplitIntoPartsOfAHundredBlocks) {
    const SplitCase& c = GetParam();
    std::string path = archive("a.zip", {keepNote("Long", {{"textContent", lines(c.blocks)}})});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    auto pages = stand.pages();
    ASSERT_EQ(pages.size(), c.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].title, c.pages[i].first);
        EXPECT_EQ(pages[i].children.size(), c.pages[i].second);
        // Every part carries the note's properties, not only the first.
        EXPECT_EQ(pages[i].properties["Pinned"], Json::parse(R"({"checkbox":false})"));
    }
    // The last block of the last part holds the last line, so no block is dropped at a part
    // boundary.
    EXPECT_EQ(pages.back().children.back()["paragraph"]["rich_text"][0]["text"]["content"],
              "line " + std::to_string(c.blocks));
    // However many parts it makes, the note counts once.
    EXPECT_EQ(h.lastCounters().at("notesCount").as<std::int64_t>(), 1);
}

// 100 blocks fit one page under the note's own title. 101 blocks give two parts, of 100 and 1. 250
// blocks give three parts, of 100, 100 and 50, each titled with its number and the part count.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LongNotes,
    ::testing::Values(SplitCase{100, {{"Long", 100}}},
                      SplitCase{101, {{"Long [part 1 of 2]", 100}, {"Long [part 2 of 2]", 1}}},
                      SplitCase{250,
                                {{"Long [part 1 of 3]", 100},
                                 {"Long [part 2 of 3]", 100},
                                 {"Long [part 3 of 3]", 50}}}),
    [](const auto& info) { return "Blocks" + std::to_string(info.param.blocks); });

TEST_F(UploadRun, ARefusedLaterPartStillLetsTheNextPartBeCreated) {
    std::string path = archive("a.zip", {keepNote("Long", {{"textContent", lines(250)}})});
    // Part 1 is answered late; meanwhile the refusal is set up for the next page, part 2.
    stand.injectFault("POST", "/v1/pages", StandInFault::delayHead(300ms));
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    ASSERT_TRUE(h.runUntil(test::lineIs("Uploading note \"Long\"...")));
    // Waits until the request for part 1 is recorded, so the refusal below applies to part 2 and
    // not to part 1.
    while (stand.requests("POST", "/v1/pages").empty()) {
        std::this_thread::sleep_for(1ms);
    }
    stand.injectFault("POST", "/v1/pages",
                      StandInFault::notionError(400, "validation_error", "refused"));
    h.runToEnd();
    auto pages = stand.pages();
    // Part 2 was refused, but part 3 is still created.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].title, "Long [part 1 of 3]");
    EXPECT_EQ(pages[1].title, "Long [part 3 of 3]");
    bool refusedLine = false;
    for (const RunLine& l : h.lines()) {
        refusedLine |=
            l.level == "error" && l.message.rfind(
                                      "Failed to create page for note: \"Long [part 2 of 3]\". "
                                      "Status: 400, Body: {",
                                      0) == 0;
    }
    EXPECT_TRUE(refusedLine);
    // A later part's refusal does not skip the note: it counts as copied and not as skipped.
    EXPECT_EQ(h.lastCounters().at("notesCount").as<std::int64_t>(), 1);
    EXPECT_EQ(h.lastCounters().at("skippedNotesCount").as<std::int64_t>(), 0);
}

// The fault is given the count 2, so it refuses the first two page requests: the initial page of
// "Refused" and part 1 of "Long".
TEST_F(UploadRun, ARefusedFirstPageSkipsTheNote) {
    std::string path = archive(
        "a.zip",
        {keepNote("Refused"), keepNote("Long", {{"textContent", lines(150)}}), keepNote("Fine")});
    stand.injectFault("POST", "/v1/pages",
                      StandInFault::notionError(400, "validation_error", "refused"), 2);
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    std::vector<RunLine> errors;
    for (const RunLine& l : h.lines()) {
        if (l.level == "error") {
            errors.push_back(l);
        }
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message.rfind(
                  "Failed to create initial page for note: \"Refused\". Status: 400, Body: {", 0),
              0u);
    EXPECT_EQ(
        errors[1].message.rfind(
            "Failed to create page for note: \"Long [part 1 of 2]\". Status: 400, Body: {", 0),
        0u);
    // Refusing the first part skips the whole long note, so its second part is never created and
    // only "Fine" has a page.
    EXPECT_EQ(pageTitles(), (std::set<std::string>{"Fine"}));
    // Both refused notes are counted as skipped, and the one copied note as copied.
    EXPECT_EQ(h.lastCounters().at("skippedNotesCount").as<std::int64_t>(), 2);
    EXPECT_EQ(h.lastCounters().at("notesCount").as<std::int64_t>(), 1);
}

TEST_F(UploadRun, TheHtmlBodyBecomesParagraphsAndHeadings) {
    // A paragraph, loose text followed by bold text, a heading and an HTML comment. The loose and
    // bold text make one paragraph, and the comment makes no block.
    std::string html = "<p>a</p>b<b>c</b><h1>d</h1><!-- note -->";
    std::string path = archive("a.zip", {keepNote("Html", {{"textContentHtml", html}})});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    ASSERT_EQ(stand.pages().size(), 1u);
    Json children = stand.pages()[0].children;
    ASSERT_EQ(children.size(), 3u);
    // Reads the text and bold flag of each item under the block's own type key, so one helper
    // serves both paragraphs and headings.
    auto texts = [](const Json& block) {
        std::vector<std::pair<std::string, bool>> out;
        for (const Json& item : block[block["type"].get<std::string>()]["rich_text"]) {
            out.emplace_back(item["text"]["content"], item["annotations"]["bold"]);
        }
        return out;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(children[0]["type"], "paragraph");
    EXPECT_EQ(texts(children[0]), (Items{{"a", false}}));
    EXPECT_EQ(children[1]["type"], "paragraph");
    EXPECT_EQ(texts(children[1]), (Items{{"b", false}, {"c", true}}));
    EXPECT_EQ(children[2]["type"], "heading_1");
    EXPECT_EQ(texts(children[2]), (Items{{"d", false}}));
}

TEST_F(UploadRun, ListsAndLinksBecomeToDosAndBookmarks) {
    // The second item's text is only spaces. Though it has HTML, it is dropped. The third item
    // takes its bold run from its HTML.
    Json list =
        Json::array({{{"text", "milk"}, {"isChecked", true}},
                     {{"text", "  "}, {"textHtml", "<p>ignored</p>"}, {"isChecked", false}},
                     {{"text", "eggs"}, {"textHtml", "<p><b>eggs</b></p>"}, {"isChecked", false}}});
    // Three links: one with a title and an empty description, one with no URL, which gives no
    // block, and one with a description and an empty title.
    Json links =
        Json::array({{{"url", "https://example.org"}, {"title", "Example"}, {"description", ""}},
                     {{"url", ""}, {"title", "no url"}},
                     {{"url", "https://example.com"}, {"title", ""}, {"description", "About"}}});
    Json n = keepNote("Shopping", {{"listContent", list}, {"annotations", links}});
    // With the text removed, the page holds only the two to-dos and the two bookmarks.
    n.erase("textContent");
    std::string path = archive("a.zip", {n});
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    ASSERT_EQ(stand.pages().size(), 1u);
    Json children = stand.pages()[0].children;
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0]["to_do"]["checked"], true);
    EXPECT_EQ(children[0]["to_do"]["rich_text"][0]["text"]["content"], "milk");
    EXPECT_EQ(children[1]["to_do"]["checked"], false);
    EXPECT_EQ(children[1]["to_do"]["rich_text"][0]["annotations"]["bold"], true);
    // A title goes into the caption in bold, followed by a newline; the empty description adds
    // nothing.
    EXPECT_EQ(children[2]["bookmark"],
              Json::parse(R"({"url":"https://example.org","caption":[{"type":"text",
                 "text":{"content":"Example\n"},"annotations":{"bold":true}}]})"));
    // A description with no title makes a plain caption item whose annotations are empty.
    EXPECT_EQ(children[3]["bookmark"]["caption"],
              Json::parse(R"([{"type":"text","text":{"content":"About"},"annotations":{}}])"));
}

TEST_F(UploadRun, UnreadableNotesAreReportedAndSkippedWithoutCounting) {
    ZipBuilder zip;
    // Bytes the JSON reader rejects, to produce a read error for this file.
    zip.file("Takeout/Keep/bad.json", std::string("{\"title\": \"\xC3\x28\"}"));
    // Text cut off in the middle of an object.
    zip.file("Takeout/Keep/cut.json", "{\"title\": ");
    // JSON that is no note object, as other products export, passes without a line.
    zip.file("Takeout/Keep/array.json", "[1, 2]");
    zip.file("Takeout/Keep/good.json", keepNote("good").dump());
    // Only a lower-case ".json" ending is read, so the "capitals" note does not become a page.
    zip.file("Takeout/Keep/good.JSON", keepNote("capitals").dump());
    // A folder entry whose name ends in ".json" is not read as a note.
    zip.folder("Takeout/Keep/folder.json/");
    const std::string path = (dir / "a.zip").string();
    zip.write(path);
    UploadRunHarness h;
    h.start(bundle({path}), stand.baseUrl());
    h.runToEnd();
    int failures = 0;
    for (const RunLine& l : h.lines()) {
        if (l.level == "error") {
            ++failures;
            // Errors name only the file's base name, not its folder in the archive.
            EXPECT_TRUE(
                l.message.rfind("Failed to read/parse JSON from file: bad.json. Error: ", 0) == 0 ||
                l.message.rfind("Failed to read/parse JSON from file: cut.json. Error: ", 0) == 0)
                << l.message;
        }
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(pageTitles(), (std::set<std::string>{"good"}));
    // These broken files were not chosen as notes, so they add nothing to the skip count.
    EXPECT_EQ(h.lastCounters().at("skippedNotesCount").as<std::int64_t>(), 0);
}

// A line that reports a counted outcome carries the counters with that outcome counted:
// a paused run shows what it has done, and the log never lags behind the counters.
TEST_F(UploadRun, EachLineCarriesTheCountItReports) {
    using Counts = std::vector<std::pair<std::string, std::int64_t>>;
    // One outcome to provoke: the files in "Takeout/Keep/", the start of the line that reports it,
    // the counter changes that line must carry, and any further set-up.
    struct Row {
        const char* name;
        // Name in "Takeout/Keep/" to content, all stored; "DAMAGED-HERE" marks a byte that
        // is damaged after the archive is written.
        std::vector<std::pair<std::string, std::string>> files;
        std::string line;  // the start of the reporting line
        Counts counts;     // what that line reports, in the counters' order
        // Further set-up: the bundle's choice and settings, faults of the stand-in.
        std::function<void(UploadDataBundle&, NotionStandIn&, const std::string& path)> prepare =
            {};
    };
    // Picture bytes used as the content of the attachment files below.
    const std::string png = "\x89PNG\r\n\x1a\n-picture-bytes-";
    // Returns the JSON of a note with the given title whose attachments are the given files, all
    // of one mimetype.
    const auto attaching = [](const std::string& title, const std::vector<std::string>& files,
                              const std::string& mime) {
        Json attachments = Json::array();
        for (const std::string& file : files) {
            attachments.push_back({{"filePath", file}, {"mimetype", mime}});
        }
        return keepNote(title, {{"attachments", attachments}}).dump();
    };
    // Returns a set-up step that marks the named notes in "Takeout/Keep/" as chosen. Some outcomes
    // are only counted, or only occur, for chosen notes.
    const auto choose = [](std::vector<std::string> names) {
        return [names](UploadDataBundle& b, NotionStandIn&, const std::string& path) {
            for (const std::string& name : names) {
                b.expectedNotes[path].insert("Takeout/Keep/" + name + ".json");
            }
        };
    };
    // With one attempt, a failed request is reported at once instead of being tried again; the
    // "after 1 attempts" row depends on it.
    const auto oneAttempt = [](UploadDataBundle& b, NotionStandIn&, const std::string&) {
        b.maxAttempts = 1;
    };
    const std::string a = keepNote("A").dump();
    const std::string pictured = attaching("P", {"p.png"}, "image/png");
    // One byte more than 5 × 1024 × 1024, so the file is just over the size limit.
    const std::string overLimit(5 * 1024 * 1024 + 1, 'x');
    // Each row provokes one outcome, and its expected counts name only the counters that the
    // reporting line changes.
    const std::vector<Row> rows = {
        {"note copied", {{"a.json", a}}, "Finished uploading note \"A\"!", {{"notesCount", 1}}},
        {"note copied with its attachments",
         {{"p.json", pictured}, {"p.png", png}},
         "Finished uploading note \"P\" and its attachments!",
         {{"notesCount", 1}}},
        {"attachment copied",
         {{"p.json", pictured}, {"p.png", png}},
         "Successfully added attachment \"p.png\"",
         {{"attachmentsCount", 1}}},
        {"attachment not in the archive",
         {{"p.json", pictured}},
         "Attachment file not found in archive: Takeout/Keep/p.png",
         {{"skippedAttachmentsCount", 1}}},
        {"attachment that cannot be read",
         {{"p.json", pictured}, {"p.png", png + "DAMAGED-HERE"}},
         "Failed to read attachment file Takeout/Keep/p.png: ",
         {{"skippedAttachmentsCount", 1}}},
        {"squash failed",
         {{"j.json", attaching("J", {"j.jpg"}, "image/jpeg")}, {"j.jpg", overLimit}},
         "Could not squash JPEG attachment to under the 5MB size limit: ",
         {{"skippedAttachmentsCount", 1}, {"skippedOverLimitAttachmentsCount", 1}},
         [](UploadDataBundle& b, NotionStandIn&, const std::string&) {
             // With squashing on, the run tries to shrink the too-large JPEG. These bytes are no
             // picture, so squashing fails and the attachment is counted as skipped and as over
             // the limit.
             b.squashAttachments = true;
         }},
        {"conversion failed",
         {{"v.json", attaching("V", {"v.3gp"}, "audio/3gpp")}, {"v.3gp", "no recording"}},
         "Failed to convert a 3GP audio attachment for note \"V\"",
         {{"skippedAttachmentsCount", 1}}},
        {"no upload slot",
         {{"p.json", pictured}, {"p.png", png}},
         "Failed to create upload slot for \"p.png\" after 1 attempts: ",
         {{"skippedAttachmentsCount", 1}},
         [&](UploadDataBundle& b, NotionStandIn& stand, const std::string& path) {
             // Failures are reported after one try, and every file-upload request then meets a
             // 503, so no upload slot is made.
             oneAttempt(b, stand, path);
             stand.injectFault("POST", "/v1/file_uploads",
                               StandInFault::notionError(503, "service_unavailable", "down"));
         }},
        {"bytes over the limit refused",
         {{"g.json", attaching("G", {"g.gif"}, "image/gif")}, {"g.gif", "GIF89a" + overLimit}},
         "Failed to upload bytes for \"g.gif\": Status: 400, Body: ",
         {{"skippedAttachmentsCount", 1}, {"skippedOverLimitAttachmentsCount", 1}},
         oneAttempt},
        {"no attach",
         {{"d.json", attaching("D", {"d.pdf"}, "application/pdf")}, {"d.pdf", "%PDF-1.4"}},
         "Failed to attach block for \"d.pdf\" to page ",
         {{"skippedAttachmentsCount", 1}},
         oneAttempt},
        {"upload address elsewhere",
         {{"p.json", pictured}, {"p.png", png}},
         "Refused to send \"p.png\" to http://elsewhere.invalid",
         {{"skippedAttachmentsCount", 1}},
         [](UploadDataBundle&, NotionStandIn& stand, const std::string&) {
             // The upload slot's answer sends its bytes to another host. The run refuses to send
             // there and skips the attachment.
             stand.injectFault(
                 "POST", "/v1/file_uploads",
                 StandInFault::respond(
                     200, R"({"id":"u1","upload_url":"http://elsewhere.invalid/send"})"));
         }},
        {"page answer without an id",
         {{"q.json", attaching("Q", {"q1.png", "q2.png"}, "image/png")}},
         "Notion's answer for note \"Q\" holds no page id, so its 2 attachments were not copied.",
         {{"skippedAttachmentsCount", 2}},
         [](UploadDataBundle&, NotionStandIn& stand, const std::string&) {
             // The page is made, but its answer holds no id. Both attachments of that note then
             // count as skipped, and neither file is in the archive.
             stand.injectFault("POST", "/v1/pages",
                               StandInFault::respond(200, R"({"object":"page"})"));
         }},
        {"chosen note that cannot be read",
         {{"a.json", a}, {"bad.json", "{\"title\": \"\xC3\x28\"}"}},
         "Failed to read/parse JSON from file: bad.json. Error: ",
         {{"skippedNotesCount", 1}},
         choose({"a", "bad"})},
        {"note nesting too deeply",
         {{"deep.json", R"({"title":"Deep","userEditedTimestampUsec":1,"textContent":"x",)"
                        R"("extra":)" +
                            std::string(100, '[') + std::string(100, ']') + "}"}},
         "Failed to read/parse JSON from file: deep.json. Error: The JSON nests deeper",
         {{"skippedNotesCount", 1}}},
        {"malformed value",
         {{"bad.json", keepNote("Bad", {{"title", 5}}).dump()}},
         "Skipped note in file bad.json: ",
         {{"skippedNotesCount", 1}}},
        {"chosen note that is no note now",
         {{"a.json", a}, {"x.json", "[1, 2]"}},
         "Skipped note in file x.json: it is no Keep note any more",
         {{"skippedNotesCount", 1}},
         choose({"a", "x"})},
        {"page refused",
         {{"a.json", a}},
         "Failed to create initial page for note: \"A\". Status: 400",
         {{"skippedNotesCount", 1}},
         [&](UploadDataBundle& b, NotionStandIn& stand, const std::string& path) {
             // The note must be chosen here for its refused page to count as a skipped note.
             choose({"a"})(b, stand, path);
             stand.injectFault("POST", "/v1/pages",
                               StandInFault::notionError(400, "validation_error", "refused"));
         }},
        {"first part refused",
         {{"long.json", keepNote("Long", {{"textContent", lines(150)}}).dump()}},
         "Failed to create page for note: \"Long [part 1 of 2]\". Status: 400",
         {{"skippedNotesCount", 1}},
         [](UploadDataBundle&, NotionStandIn& stand, const std::string&) {
             // Only the first page request is refused, and it is part 1 of the long note, so the
             // whole note is skipped.
             stand.injectFault("POST", "/v1/pages",
                               StandInFault::notionError(400, "validation_error", "refused"));
         }},
        {"chosen notes gone from the archive",
         {{"a.json", a}},
         "2 selected notes were not found in archive ",
         {{"skippedNotesCount", 2}},
         choose({"a", "gone", "lost"})},
        {"the only archive missing",
         {},
         "Archive not found: ",
         {{"skippedNotesCount", 2}},
         [](UploadDataBundle& b, NotionStandIn&, const std::string& path) {
             // The only archive listed does not exist, and its two chosen notes are counted as
             // skipped with the missing-archive line.
             b.takeoutArchivePaths = {path + ".gone"};
             b.expectedNotes[path + ".gone"] = {"Takeout/Keep/a.json", "Takeout/Keep/b.json"};
         }},
        {"a later archive missing",
         {{"a.json", a}},
         "Archive not found: ",
         {{"skippedNotesCount", 2}},
         [](UploadDataBundle& b, NotionStandIn&, const std::string& path) {
             // The first archive is read as usual. The second is missing, and its two chosen notes
             // are counted with the line that reports it.
             b.takeoutArchivePaths = {path, path + ".gone"};
             b.expectedNotes[path + ".gone"] = {"Takeout/Keep/a.json", "Takeout/Keep/b.json"};
         }},
    };
    // Without an application object, Qt 6.4 frees the image plugins' memory twice at the
    // process's exit when bytes that no plugin reads were first decoded on a thread that
    // ended before it, such as a run's worker (the program, which has one, is spared).
    // Decoded here first, the plugins belong to the test's own thread.
    platform::decodeImage(Bytes(16, 'x'));
    // Counter names in the order the rows list their counts, so the result compares in order.
    const char* const counters[] = {"archivesCount",           "notesCount",
                                    "skippedNotesCount",       "attachmentsCount",
                                    "skippedAttachmentsCount", "skippedOverLimitAttachmentsCount"};
    // Numbers each row's archive, row0.zip and on, in the fixture's folder.
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZipBuilder zip;
        bool damaged = false;
        for (const auto& [name, content] : row.files) {
            // Stored without compression, as the row comment requires, so the marker bytes sit in
            // the file as written and can be found and damaged.
            zip.file("Takeout/Keep/" + name, content, true);
            damaged |= content.find("DAMAGED-HERE") != std::string::npos;
        }
        const std::string path = (dir / ("row" + std::to_string(i++) + ".zip")).string();
        zip.write(path);
        if (damaged) {
            // The damage is done after the zip is written, so the archive opens and only reading
            // that file fails.
            test::damageFile(path, "DAMAGED-HERE");
        }
        NotionStandIn notion;
        UploadDataBundle b = test::standInBundle(notion, notion.addSharedPage(), {path});
        if (row.prepare) {
            row.prepare(b, notion, path);
        }
        UploadRunHarness h;
        h.start(b, notion.baseUrl());
        h.runToEnd();

        // The counters on the line, less those on the message before it (0 when it is the
        // first): what the line reports, and nothing counted for it later.
        const Map* before = nullptr;
        const Map* line = nullptr;
        // Only messages that carry counters are looked at. The first one whose text starts with
        // the row's line is the reporting line, and the counter message just before it is the
        // base.
        for (const Map& m : h.messages()) {
            if (!m.contains("notesCount")) {
                continue;
            }
            if (m.at("message").as<std::string>().rfind(row.line, 0) == 0) {
                line = &m;
                break;
            }
            before = &m;
        }
        // A row whose line never appears is reported as failed, and the loop moves on to the next
        // row.
        if (!line) {
            ADD_FAILURE() << "no line starts with " << row.line;
            continue;
        }
        Counts reported;
        // Keeps each counter whose value changed between the base and the line. For a missing
        // attachment, the skipped-attachments count goes from 0 to 1 and nothing else changes,
        // giving {{"skippedAttachmentsCount", 1}}.
        for (const char* counter : counters) {
            const std::int64_t n = line->at(counter).as<std::int64_t>() -
                                   (before ? before->at(counter).as<std::int64_t>() : 0);
            if (n != 0) {
                reported.emplace_back(counter, n);
            }
        }
        EXPECT_EQ(reported, row.counts) << line->at("message").as<std::string>();
    }
}

// Times in microseconds since the epoch are written with three fractional digits, or with six when
// the value is not a whole number of milliseconds.
TEST(TimeText, WritesMillisecondsAndMicrosecondsOnlyWhenNeeded) {
    struct Row {
        std::int64_t micros;
        const char* text;
    };
    // Worked cases: 0 gives three zero digits. 1738249283085000 ends in 085000, a whole 85
    // milliseconds, so three digits. 1729518341059120 ends in 059120, which needs six. 1 needs
    // six. −1000 is one millisecond before the epoch, written as 999 milliseconds of the second
    // before it.
    for (const Row& r :
         {Row{0, "1970-01-01T00:00:00.000Z"}, Row{1738249283085000, "2025-01-30T15:01:23.085Z"},
          Row{1729518341059120, "2024-10-21T13:45:41.059120Z"},
          Row{1, "1970-01-01T00:00:00.000001Z"}, Row{951782400000000, "2000-02-29T00:00:00.000Z"},
          Row{-1000, "1969-12-31T23:59:59.999Z"}}) {
        EXPECT_EQ(timeTextFromMicros(r.micros), r.text) << r.micros;
    }
}

}  // namespace
}  // namespace quillbarge
