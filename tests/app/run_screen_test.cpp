#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <QTimerEvent>

#include "app/screens/file_selection_screen.h"
#include "app/screens/run_screen.h"
#include "engine/helpers/json.h"
#include "engine/runner/isolate_runner.h"
#include "engine/runner/upload_run.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/run_fakes.h"
#include "tests/support/keep_note.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/test_images.h"
#include "tests/support/zip_builder.h"

namespace quillbarge::test {
namespace {

using test::keepNote;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compared with QColor equality, so a counter counts as red only when its color property is
// exactly this value.
const QColor red("#f44336");  // the Material red of the skipped counters

// A log record cut down to its title and message; lines() puts the title, which holds the level
// name such as "info" or "error", in level.
struct Line {
    std::string level;
    std::string message;
    bool operator==(const Line&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it to print a Line in failure
// messages as "[level] message".
void PrintTo(const Line& line, std::ostream* os) {
    *os << "[" << line.level << "] " << line.message;
}

class RunScreenTest : public ::testing::Test {
  protected:
    // Adds the shared page before any app starts and derives the URL that runs are given: the page
    // id with its dashes dropped, after "Keep-Imports-".
    RunScreenTest() {
        const std::string dashed = stand.addSharedPage("Keep Imports");
        std::string plain;
        // Drops every dash, so an id "ab-cd" gives "abcd".
        for (char c : dashed) {
            if (c != '-') {
                plain += c;
            }
        }
        pageUrl = QString::fromStdString("https://www.notion.so/Keep-Imports-" + plain);
        // startApp points the app's temporary and documents folders here, so both must exist
        // before any app is built.
        fs::create_directories(tmpDir());
        fs::create_directories(dir / "documents");
    }

    // Where sampleCopy's writer puts the sample, and where one test places a file of the sample's
    // name that the app did not write.
    fs::path tmpDir() const { return dir / "tmp"; }

    // Numbered from 0 and shared by archive() and recordScan so their entry names agree:
    // noteEntry(2) is Takeout/Keep/note2.json.
    static std::string noteEntry(int i) {
        return "Takeout/Keep/note" + std::to_string(i) + ".json";
    }
    // A pick by path, with the file's size read now and no identifier.
    static PickedFile picked(const fs::path& path) {
        return PickedFile{path.string(), path.filename().string(),
                          static_cast<std::int64_t>(fs::file_size(path)), std::nullopt};
    }

    // A Takeout archive on disk with that many notes, picked as a plain file.
    PickedFile archive(const fs::path& path, int notes = 3) {
        // The parent folder is made first, since paths name folders per test such as downloads or
        // built.
        fs::create_directories(path.parent_path());
        ZipBuilder zip;
        for (int i = 0; i < notes; ++i) {
            zip.file(noteEntry(i), keepNote("Note " + std::to_string(i)).dump());
        }
        zip.write(path);
        // Records the count under the path so recordScan can rebuild the scan later; a later write
        // to the same path overwrites it.
        notesWritten[path.string()] = notes;
        return picked(path);
    }

    // What a scan of the archives that archive() wrote stores: their notes numbered in
    // order, none labelled and none pinned, archived or trashed, and each archive's file
    // as it is now.
    void recordScan(UserInputs& inputs, const QList<PickedFile>& archives) const {
        // Every note of every archive, the set all labels and filters draw from.
        NoteSet all;
        ArchiveNotesIndex index;
        // Numbers run on across archives: two archives of three notes each get 1 to 3 and 4 to 6.
        qint64 number = 0;
        for (const PickedFile& file : archives) {
            // Picks with no path, or with a path archive() never wrote, add nothing to the scan.
            const auto written = file.path ? notesWritten.find(*file.path) : notesWritten.end();
            if (written == notesWritten.end()) {
                continue;
            }
            ArchiveNotes notes;
            // The stamp as of now; a test that rewrites the file afterwards makes the run see it
            // as changed since the scan.
            notes.stamp = fileStampOf(*file.path);
            for (int i = 0; i < written->second; ++i) {
                notes.notes.emplace_back(QString::fromStdString(noteEntry(i)), ++number);
                all.insert(number);
            }
            index.insert(QString::fromStdString(*file.path), std::move(notes));
        }
        // With no labels, every note falls under the empty label name.
        inputs.setLabelsInvertedIndex(LabelIndex{{QString(), all}});
        inputs.setOtherNotes(all);
        inputs.setArchiveNotes(std::move(index));
    }

    // The sample archive as the Takeout archives screen writes it (a copy in a private
    // folder of its own under the temporary folder), holding that many notes.
    PickedFile sampleCopy(int notes) {
        // Built under dir/built first, then handed to the app's sample writer, which puts its copy
        // in a folder of its own under tmpDir; later tests check that the run deletes that copy
        // and its folder.
        const PickedFile built = archive(dir / "built" / "sample.zip", notes);
        QFile file(QString::fromStdString(*built.path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString path = harness->app().sampleArchives().write(
            file.readAll(), QString::fromStdString(tmpDir().string()));
        // The path the writer chose, the sample's own file name and the built archive's size.
        return PickedFile{path.toStdString(), "sample_keep_takeout.zip", built.size, std::nullopt};
    }

    // Builds a fresh harness each call; assigning the unique_ptr destroys the previous app first.
    void startApp(bool scripted = false, bool sendCommandPort = true) {
        AppServices services;
        services.keepAwake = keepAwake;
        services.notionApiBase = stand.baseUrl();
        services.temporaryDir = QString::fromStdString(tmpDir().string());
        services.documentsDir = QString::fromStdString((dir / "documents").string());
        // Exit requests are recorded, so the test process keeps running.
        services.endProcess = [this](int code) { exitCodes.push_back(code); };
        if (scripted) {
            // Only scripted runs replace the worker's entry; with sendCommandPort false the
            // scripted worker never sends its command port.
            services.uploadWorkerEntry = worker.entry(sendCommandPort);
        }
        harness = std::make_unique<AppHarness>(QStringList{}, services);
        UserInputs& inputs = harness->inputs();
        // A secret and page URL are stored up front, so the run screen can start without going
        // through the auth and page screens.
        inputs.setNotionSecret(QString::fromStdString(stand.token()));
        inputs.setNotionPageURI(pageUrl);
    }

    // Goes straight to /run with the scan recorded by hand; recordScan reads the archives before
    // they are moved into the inputs.
    void open(QList<PickedFile> archives, qint64 selectedNotes, bool scripted = false,
              bool sendCommandPort = true) {
        startApp(scripted, sendCommandPort);
        UserInputs& inputs = harness->inputs();
        recordScan(inputs, archives);
        inputs.setTakeoutArchives(std::move(archives));
        inputs.setSelectedNotesCount(selectedNotes);
        harness->app().navigator()->push(QStringLiteral("/run"));
        ASSERT_TRUE(harness->waitForStackIdle());
        // The pushed route must show the run screen itself, not whatever was on top before.
        ASSERT_EQ(harness->currentScreen()->objectName(), QStringLiteral("runScreen"));
        // The screen's state object, through which the tests read status, counters and log.
        state = harness->currentScreen()->findChild<RunScreenState*>();
        ASSERT_NE(state, nullptr);
    }

    // The named screen on top and an idle stack, so transitions have finished before the test
    // clicks anything.
    bool waitForScreen(const char* name) const {
        return waitUntil([&] {
                   return harness->currentScreen() &&
                          harness->currentScreen()->objectName() == QLatin1String(name);
               }) &&
               harness->waitForStackIdle();
    }

    // The road a person takes: the archive scanned on the Takeout archives screen, the
    // Filters screen left as it is, then "Copy notes".
    void openThroughScan(const fs::path& path) {
        // A plain app, with no scan recorded by hand: the scan below stores what the run will
        // read.
        startApp();
        harness->app().navigator()->push(QStringLiteral("/file-selection"));
        ASSERT_TRUE(waitForScreen("fileSelectionScreen"));
        auto* selection = harness->currentScreen()->findChild<FileSelectionScreenState*>();
        ASSERT_NE(selection, nullptr);
        // Starts the scan through the selection screen's state directly, with no file dialog.
        selection->startScanning({picked(path)});
        // Up to sixty seconds, as the scan reads the whole archive.
        ASSERT_TRUE(waitUntil([&] { return !selection->scanning(); }, 60000));
        // The dialogs of notes that the scan could not file, answered as a person would.
        ASSERT_TRUE(harness->waitForPopupsSettled());
        // Each OK is clicked, then the test waits until the item found is no longer that same
        // dialog's button, so the next turn of the loop cannot click a dialog that is still
        // closing.
        while (QQuickItem* ok = harness->find(QStringLiteral("errorDialogOk"))) {
            ASSERT_TRUE(harness->clickNamed(QStringLiteral("errorDialogOk")));
            ASSERT_TRUE(harness->waitForPopupsSettled());
            ASSERT_TRUE(
                waitUntil([&] { return harness->find(QStringLiteral("errorDialogOk")) != ok; }));
        }
        // Filters are left untouched; "Copy notes" on that screen opens the run screen.
        ASSERT_TRUE(harness->clickNamed(QStringLiteral("filtersButton")));
        ASSERT_TRUE(waitForScreen("filterScreen"));
        ASSERT_TRUE(harness->clickNamed(QStringLiteral("copyNotesButton")));
        ASSERT_TRUE(waitForScreen("runScreen"));
        state = harness->currentScreen()->findChild<RunScreenState*>();
        ASSERT_NE(state, nullptr);
    }

    // The records as the state holds them, oldest first, each cut down to level and message.
    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const LogRecordPtr& record : state->logRecords()) {
            out.push_back({record->title.toStdString(), record->message.toStdString()});
        }
        return out;
    }
    // Compares whole messages only; a line that merely contains the text does not count.
    bool hasLine(const QString& message) const {
        for (const Line& line : lines()) {
            if (line.message == message.toStdString()) {
                return true;
            }
        }
        return false;
    }
    // Counts equal messages, to show a line was written exactly once.
    int countLines(const QString& message) const {
        int n = 0;
        for (const Line& line : lines()) {
            n += line.message == message.toStdString() ? 1 : 0;
        }
        return n;
    }
    // The log as the view shows it, top (newest) first.
    QStringList shownLines() const {
        // The model the log view is bound to, read row by row through its text role.
        auto* model = qobject_cast<QAbstractItemModel*>(state->logModel());
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row) {
            // Each row's text is made of fields joined by " | ", with the message from the third
            // field on.
            out << model->index(row, 0).data(LogLineModel::TextRole).toString();
        }
        return out;
    }
    // Waits until the log view shows the line; the counters that came with it show by then.
    bool waitForLine(const QString& message) const {
        // Up to sixty seconds, as runs with the real worker talk to the server before writing.
        return waitUntil(
            [&] {
                for (const QString& line : shownLines()) {
                    // section(" | ", 2) drops the first two fields and keeps the rest, so a
                    // message that itself holds " | " still matches whole.
                    if (line.section(QStringLiteral(" | "), 2) == message) {
                        return true;
                    }
                }
                return false;
            },
            60000);
    }
    bool waitForStatus(const char* status) const {
        // Compared with the state's status name: "idle", "running" or "paused" in these tests.
        return waitUntil([&] { return state->runStatusName() == QLatin1String(status); }, 60000);
    }
    // Also lets the log's record stream deliver what the end of the run wrote.
    bool waitForRunEnd() const {
        // runInProgress drops only once the run has fully ended, after any offer has been
        // answered.
        const bool ended = waitUntil([&] { return !state->runInProgress(); }, 60000);
        // Two more turns of the event loop after the flag drops, before the log is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ended;
    }
    bool deleteDialogOpen() const {
        // opened rather than visible: a popup is visible while it is still opening, and the offer
        // tests use visible when they need that earliest moment.
        QObject* dialog = harness->findPopup(QStringLiteral("deleteOriginalsDialog"));
        return dialog && dialog->property("opened").toBool();
    }
    bool enabled(const char* name) const {
        QQuickItem* item = harness->find(QString::fromLatin1(name));
        // False for a missing item as well as for a disabled one.
        return item && item->isEnabled();
    }
    QColor colorOf(const char* name) const {
        QQuickItem* item = harness->find(QString::fromLatin1(name));
        // An invalid QColor for a missing item, which never equals red.
        return item ? item->property("color").value<QColor>() : QColor();
    }
    QString iconOf(const char* name) const {
        QQuickItem* item = harness->find(QString::fromLatin1(name));
        // icon.source is a grouped property, read through QQmlProperty with its dotted name.
        return item ? QQmlProperty::read(item, QStringLiteral("icon.source")).toUrl().toString()
                    : QString();
    }
    QRectF sceneBox(const char* name) const {
        // Lays the window out first, as the next frame would.
        harness->view().grabWindow();
        QQuickItem* item = harness->find(QString::fromLatin1(name));
        // A missing item gives an empty rectangle, so box comparisons fail rather than crash.
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    QStringList offeredNames() const {
        // The offer's archive names, in the order its items are found.
        QStringList names;
        QObject* dialog = harness->findPopup(QStringLiteral("deleteOriginalsDialog"));
        // The name items sit deep inside the dialog's content, so the whole tree is walked
        // depth-first.
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("deleteOriginalsName")) {
                names << item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems()) {
                collect(child);
            }
        };
        // The dialog must exist: callers ask only once deleteDialogOpen() is true.
        collect(dialog->property("contentItem").value<QQuickItem*>());
        return names;
    }

    // The test's folder; the archives, the temporary and documents folders and per-row folders all
    // live under it.
    TempDir dir;
    NotionStandIn stand;
    QString pageUrl;
    // Records each on/off call; on() tells whether it is currently on.
    std::shared_ptr<RecordingKeepAwake> keepAwake = std::make_shared<RecordingKeepAwake>();
    // Codes given to endProcess, in call order.
    std::vector<int> exitCodes;
    // Archive path to the number of notes that archive() wrote into it.
    std::map<std::string, int> notesWritten;
    // Used only when startApp is asked for a scripted run; tests that loop assign a fresh one per
    // row.
    ScriptedWorker worker;
    // Reset at the end of a row, so the next open or openThroughScan builds a new app.
    std::unique_ptr<AppHarness> harness;
    // Points into the current screen, so it is renewed each time open or openThroughScan reaches
    // /run.
    RunScreenState* state = nullptr;
};

// Holds the database's creation for a while, so that the run can be paused or stopped
// before its first note.
StandInFault slowDatabase(std::chrono::milliseconds delay = 2s) {
    // Only the head is delayed, so the database is still created once the delay has passed and the
    // run goes on.
    StandInFault fault;
    fault.delayBeforeHead = delay;
    return fault;
}

TEST_F(RunScreenTest, APageUrlWithoutAnIdStartsNoWorkerAndStillDeletesTheSample) {
    // Opened with no archives first, since sampleCopy needs the harness's sample writer, which
    // exists only once the app is built.
    open({}, 3);
    const PickedFile copy = sampleCopy(3);
    const fs::path sample = *copy.path;
    harness->inputs().setTakeoutArchives({copy});
    // A URL with no id after the name: the run fails before any request, yet the sample's copy is
    // still removed.
    pageUrl = QStringLiteral("https://www.notion.so/Keep-Imports");
    harness->inputs().setNotionPageURI(pageUrl);

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE(waitForLine(QStringLiteral("Deleted: the sample archive's temporary copy")));
    EXPECT_EQ(lines(), (std::vector<Line>{
                           {"info", "Upload started by user..."},
                           {"error", "Exception: Invalid page ID"},
                           {"info", "Deleted: the sample archive's temporary copy"},
                       }));
    EXPECT_FALSE(fs::exists(sample));
    EXPECT_FALSE(fs::exists(sample.parent_path())) << "its private folder goes with it";
    // Not a single request reached the server.
    EXPECT_TRUE(stand.requests().empty());
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
    // Keep-awake is turned on at the start and off at the end, even for a run that failed at once.
    EXPECT_EQ(keepAwake->calls, (std::vector<bool>{true, false}));
    // A failed run offers nothing for deletion.
    EXPECT_FALSE(deleteDialogOpen());
}

TEST_F(RunScreenTest, ARunPausedAndResumedThroughTheButtonsCompletes) {
    const fs::path picked = dir / "downloads" / "takeout-001.zip";
    open({archive(picked)}, 3);
    // Two seconds on creating the database leave time to press Pause while the run is still at its
    // first step.
    stand.injectFault("POST", "/v1/databases", slowDatabase());

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
    // During a run Start, Filters and Exit are all disabled.
    ASSERT_TRUE(waitForStatus("running"));
    EXPECT_FALSE(enabled("startButton"));
    EXPECT_FALSE(enabled("filtersButton"));
    EXPECT_FALSE(enabled("exitButton"));
    EXPECT_EQ(harness->textOf(QStringLiteral("pauseButton")), QStringLiteral("Pause"));

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("pauseButton")));
    ASSERT_TRUE(waitForStatus("paused"));
    EXPECT_TRUE(waitForLine(QStringLiteral("Upload paused by user.")));
    EXPECT_EQ(harness->textOf(QStringLiteral("pauseButton")), QStringLiteral("Resume"));
    EXPECT_TRUE(enabled("exitButton")) << "Exit stays enabled while paused";
    EXPECT_FALSE(enabled("startButton"));
    EXPECT_FALSE(enabled("filtersButton"));
    // Pausing releases keep-awake, and resuming takes it again.
    EXPECT_FALSE(keepAwake->on());

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("pauseButton")));
    ASSERT_TRUE(waitForLine(QStringLiteral("Upload resuming...")));
    ASSERT_TRUE(waitForLine(QStringLiteral("Upload complete!")));
    // The offer follows a completed run; the run counts as in progress until it is answered.
    ASSERT_TRUE(waitUntil([&] { return deleteDialogOpen(); }, 60000));

    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 3 of 3"));
    // One page per note of the three.
    EXPECT_EQ(stand.pages().size(), 3u);
    EXPECT_EQ(lines().back(), (Line{"info", "Upload complete!"}))
        << "nothing of the worker after its final status";
    // The worker's closing line is not logged after the run's final status.
    EXPECT_FALSE(hasLine(QStringLiteral("Work process ended.")));

    // No keeps the archive and ends the run.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("deleteOriginalsNo")));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(fs::exists(picked));
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
    EXPECT_TRUE(enabled("startButton"));
    // On at start, off at pause, on at resume, off at the end.
    EXPECT_EQ(keepAwake->calls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RunScreenTest, StopInTheDialogEndsTheRunAtOnceAndThePanelKeepsItsCounters) {
    const fs::path picked = dir / "downloads" / "takeout-001.zip";
    open({archive(picked)}, 3);
    // Long enough for a busy machine: the stop ends the run long before, and the stand-in
    // ends the wait when it goes.
    stand.injectFault("POST", "/v1/databases", slowDatabase(30s));

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitForStatus("running"));
    // Stop is pressed only once counters exist, so the test can show the panel keeps them.
    ASSERT_TRUE(waitUntil([&] { return state->hasCounters(); }));

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopButton")));
    ASSERT_TRUE(harness->waitForPopupOpened(QStringLiteral("stopDialog")));
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopDialogStop")));
    ASSERT_TRUE(waitForRunEnd());

    // Exactly one cancel line.
    EXPECT_EQ(countLines(QStringLiteral("Upload canceled by user.")), 1);
    EXPECT_FALSE(hasLine(QStringLiteral("Work process ended.")))
        << "the worker is killed without waiting for its closing line";
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
    QQuickItem* panel = harness->find(QStringLiteral("countersPanel"));
    ASSERT_NE(panel, nullptr) << "the panel stays after Stop";
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 0 of 3"));
    EXPECT_FALSE(deleteDialogOpen()) << "no offer after a stopped run";
    EXPECT_TRUE(fs::exists(picked));
    // Stopping releases keep-awake.
    EXPECT_FALSE(keepAwake->on());
}

// The screen's side of the protocol, with a worker that the test speaks for.
class ScriptedRunTest : public RunScreenTest {
  protected:
    // Waits until the start command reaches the worker; the status stays as it is until the test
    // sends one itself.
    void startScripted(qint64 selectedNotes = 12) {
        open({archive(dir / "downloads" / "takeout-001.zip")}, selectedNotes, true);
        ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
        ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 1; }));
    }
    // The same path startScripted passes to archive().
    fs::path scriptedArchive() const { return dir / "downloads" / "takeout-001.zip"; }
    // The worker's last message of a run that copied everything of the picked archive.
    void complete() {
        // Names the picked archive as read whole and none as holding repeated names; the offer
        // tests expect the offer after this message.
        Map message = runnerMessage("Upload complete!", MessageStatus::info,
                                    RunnerStatus::completed, {});
        message.set(std::string(kWholeArchivesKey), List{Value(scriptedArchive().string())});
        message.set(std::string(kRepeatedNameArchivesKey), List{});
        worker.send(std::move(message));
    }
    // The deletion offer, looked up among the open popups.
    QObject* offer() const { return harness->findPopup(QStringLiteral("deleteOriginalsDialog")); }
    // visible turns true as soon as the popup starts to show, before it has opened.
    bool offerVisible() const { return offer() && offer()->property("visible").toBool(); }
    // A press of the item as it stands, enabled or not.
    void clickAsItStands(const char* name) {
        // harness->click presses where the item stands even while it is disabled, so tests can
        // show such a press does nothing.
        QQuickItem* item = harness->find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        harness->click(item);
    }
    // Sends a RunnerMessage and waits until its line is in the log.
    void runnerLine(const std::string& text, const RunCounters& counters,
                    MessageStatus level = MessageStatus::info) {
        // No runner status: a log line with counters that leaves the status as it is.
        worker.send(runnerMessage(text, level, std::nullopt, counters));
        ASSERT_TRUE(waitForLine(QString::fromStdString(text)));
    }
};

TEST_F(ScriptedRunTest, TheStartCommandCarriesTheInputsAndItsEchoWritesNothing) {
    // The fixture default: twelve notes selected.
    startScripted();
    // A second press while the run is starting is ignored.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));

    // received() holds the whole messages; commands() holds only their command kinds.
    const Map start = worker.received().front();
    EXPECT_EQ(start.at("command").as<RunnerCommand>(), RunnerCommand::start);
    const auto& bundle = start.at("data").as<UploadDataBundle>();
    EXPECT_EQ(bundle.notionSecret, stand.token());
    // 32 characters: the page id taken from pageUrl with its dashes already removed.
    EXPECT_EQ(bundle.notionPageId.size(), 32u);
    EXPECT_EQ(bundle.takeoutArchivePaths,
              std::vector<std::string>{(dir / "downloads" / "takeout-001.zip").string()});
    // A valid platform token travels with the start command.
    EXPECT_TRUE(bundle.platformAccessToken.valid());

    // The status echo adds no log line: only the start line and the verbose line follow.
    worker.send(Map{{"runnerStatus", "running"}});
    runnerLine("Creating new Notion database...", {}, MessageStatus::verbose);
    EXPECT_EQ(state->runStatusName(), QStringLiteral("running"));
    EXPECT_EQ(lines(), (std::vector<Line>{{"info", "Upload started by user..."},
                                          {"verbose", "Creating new Notion database..."}}));
    // The second Start press sent no further command.
    EXPECT_EQ(worker.commands().size(), 1u);

    // The log shows the newest line first; "Copy logs" copies the oldest first.
    QQuickItem* list = harness->find(QStringLiteral("logList"));
    ASSERT_NE(list, nullptr);
    // The model the view itself is bound to, read through the list's model property.
    auto* model = qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    // Row 0, the top of the view, is the newest line.
    EXPECT_TRUE(model->index(0, 0)
                    .data(LogLineModel::TextRole)
                    .toString()
                    .endsWith(QStringLiteral("Creating new Notion database...")));
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("copyLogsButton")));
    // The clipboard holds two lines, oldest first.
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), 2);
    EXPECT_TRUE(copied[0].endsWith(QStringLiteral("| Upload started by user...")));
    // A line of the verbose level starts with its level in brackets.
    EXPECT_TRUE(copied[1].startsWith(QStringLiteral("[verbose] | ")));
}

TEST_F(ScriptedRunTest, CommandsFollowTheReportedStatusAndStopCanBeCancelled) {
    startScripted();
    worker.send(Map{{"runnerStatus", "running"}});
    ASSERT_TRUE(waitForStatus("running"));

    // Pause sends the pause command but the status changes only on the worker's echo.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("pauseButton")));
    ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 2; }));
    EXPECT_EQ(state->runStatusName(), QStringLiteral("running")) << "until the echo arrives";
    // The echo carries its own line, which the screen logs as it changes the status.
    worker.send(Map{{"runnerStatus", "paused"},
                    {"messageStatus", "info"},
                    {"message", "Upload paused by user."}});
    ASSERT_TRUE(waitForStatus("paused"));
    EXPECT_EQ(harness->textOf(QStringLiteral("pauseButton")), QStringLiteral("Resume"));
    // Paused shows the play icon; running shows the pause icon.
    EXPECT_TRUE(iconOf("pauseButton").endsWith(QStringLiteral("/play.svg")));

    // Resume: the same button sends the resume command while paused.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("pauseButton")));
    ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 3; }));
    worker.send(Map{
        {"runnerStatus", "running"}, {"messageStatus", "info"}, {"message", "Upload resuming..."}});
    ASSERT_TRUE(waitForStatus("running"));
    EXPECT_TRUE(iconOf("pauseButton").endsWith(QStringLiteral("/pause.svg")));

    // "Cancel" in the stop dialog sends nothing: the next command is the pause below.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopButton")));
    ASSERT_TRUE(harness->waitForPopupOpened(QStringLiteral("stopDialog")));
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopDialogCancel")));
    ASSERT_TRUE(harness->waitForPopupsSettled());
    // The fourth command is a pause; had Cancel sent anything, the list below would differ.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("pauseButton")));
    ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 4; }));
    EXPECT_EQ(worker.commands(),
              (std::vector<RunnerCommand>{RunnerCommand::start, RunnerCommand::pause,
                                          RunnerCommand::resume, RunnerCommand::pause}));

    // Exit while paused ends the process at once and sends nothing.
    worker.send(Map{{"runnerStatus", "paused"},
                    {"messageStatus", "info"},
                    {"message", "Upload paused by user."}});
    ASSERT_TRUE(waitForStatus("paused"));
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("exitButton")));
    // endProcess was called once, with 0.
    EXPECT_EQ(exitCodes, std::vector<int>{0});
    EXPECT_EQ(worker.commands().size(), 4u);
}

TEST_F(ScriptedRunTest, TheCountersPanelShowsTheLastCounters) {
    // Twelve notes selected, the total the counters are measured against.
    startScripted(12);
    // No counters panel until a message brings counters.
    EXPECT_EQ(harness->find(QStringLiteral("countersPanel")), nullptr) << "before any counters";

    RunCounters counters;
    counters.notesCount = 3;
    runnerLine("three", counters);
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 3 of 12"));
    QQuickItem* bar = harness->find(QStringLiteral("notesProgress"));
    ASSERT_NE(bar, nullptr);
    // Three of twelve gives 0.25.
    EXPECT_DOUBLE_EQ(bar->property("position").toDouble(), 0.25);
    EXPECT_EQ(harness->textOf(QStringLiteral("notesSkippedCounter")),
              QStringLiteral("Notes skipped: 0 of 12"));
    // Zero skipped keeps the counters out of red.
    EXPECT_NE(colorOf("notesSkippedCounter"), red);
    EXPECT_NE(colorOf("attachmentsSkippedCounter"), red);

    counters.skippedNotesCount = 1;
    counters.skippedAttachmentsCount = 2;
    // 20 copied of 12 selected: the bar stops at 1.0 while the text shows 20 of 12.
    counters.notesCount = 20;
    runnerLine("skipped some", counters, MessageStatus::error);
    // Any skip turns its counter red.
    EXPECT_EQ(colorOf("notesSkippedCounter"), red);
    EXPECT_EQ(colorOf("attachmentsSkippedCounter"), red);
    EXPECT_EQ(harness->textOf(QStringLiteral("attachmentsSkippedCounter")),
              QStringLiteral("Attachments skipped: 2"));
    EXPECT_DOUBLE_EQ(bar->property("position").toDouble(), 1.0) << "more than selected";

    // A message without counters (an echo) leaves the panel as it was.
    worker.send(Map{{"runnerStatus", "paused"},
                    {"messageStatus", "info"},
                    {"message", "Upload paused by user."}});
    ASSERT_TRUE(waitForStatus("paused"));
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 20 of 12"));

    // Missing counter keys count as 0.
    worker.send(Map{{"message", "partial"}, {"messageStatus", "info"}, {"notesCount", 5}});
    ASSERT_TRUE(waitForLine(QStringLiteral("partial")));
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 5 of 12"));
    // Counters the message left out are read as zero, not kept from the message before.
    EXPECT_EQ(harness->textOf(QStringLiteral("archivesCounter")), QStringLiteral(".zip files: 0"));
    EXPECT_EQ(harness->textOf(QStringLiteral("notesSkippedCounter")),
              QStringLiteral("Notes skipped: 0 of 12"));
    EXPECT_EQ(harness->textOf(QStringLiteral("attachmentsCopiedCounter")),
              QStringLiteral("Attachments copied: 0"));
    EXPECT_EQ(harness->textOf(QStringLiteral("attachmentsSkippedCounter")),
              QStringLiteral("Attachments skipped: 0"));
}

// A dialog never vanishes from under a pointer on its way to it: "Stop processing?" stays
// when the run ends under it, and its "Stop" then has nothing to stop and says nothing.
TEST_F(ScriptedRunTest, TheStopDialogStaysWhenTheRunEndsUnderItAndItsStopThenSendsNothing) {
    startScripted();
    worker.send(Map{{"runnerStatus", "running"}});
    ASSERT_TRUE(waitForStatus("running"));
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopButton")));
    ASSERT_TRUE(harness->waitForPopupOpened(QStringLiteral("stopDialog")));

    // The worker reports idle with a critical line while the stop dialog stands.
    worker.send(Map{
        {"runnerStatus", "idle"}, {"messageStatus", "critical"}, {"message", "Upload failed."}});
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE(harness->waitForPopupsSettled());
    QObject* dialog = harness->findPopup(QStringLiteral("stopDialog"));
    // The run has ended, yet the stop dialog is still open.
    ASSERT_TRUE(dialog && dialog->property("opened").toBool());
    const std::vector<Line> before = lines();

    // Stop now finds no run, so it sends no command and writes no line.
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopDialogStop")));
    ASSERT_TRUE(harness->waitForPopupsSettled());
    EXPECT_FALSE(dialog->property("visible").toBool());
    // One more turn of the event loop, for anything the press might have queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(worker.commands(), std::vector<RunnerCommand>{RunnerCommand::start});
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
}

// A click aimed at "Stop" just as the run completes lands where "Yes" would stand: the
// offer waits until the screen's other dialog has closed, and its "Yes" is deaf at first.
TEST_F(ScriptedRunTest, AnOpenDialogHoldsTheOfferBackUntilItHasClosed) {
    struct Row {
        const char* popup;
        std::function<void()> open;
        std::function<void()> close;
    };
    // The stop dialog is closed through its Stop button, the drawer with Escape.
    const Row rows[] = {
        // "Stop" seconds after the run completed: nothing to stop, nothing said.
        {"stopDialog",
         [this] { ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopButton"))); },
         [this] { ASSERT_TRUE(harness->clickNamed(QStringLiteral("stopDialogStop"))); }},
        {"appDrawer", [this] { ASSERT_TRUE(harness->clickNamed(QStringLiteral("drawerButton"))); },
         [this] { QTest::keyClick(&harness->view(), Qt::Key_Escape); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.popup);
        // A fresh worker per row, since the previous row's run has ended.
        worker = ScriptedWorker();
        startScripted();
        worker.send(Map{{"runnerStatus", "running"}});
        ASSERT_TRUE(waitForStatus("running"));
        row.open();
        // The other popup is open before the run completes.
        ASSERT_TRUE(harness->waitForPopupOpened(QString::fromLatin1(row.popup)));

        complete();
        ASSERT_TRUE(waitForLine(QStringLiteral("Upload complete!")));
        ASSERT_TRUE(harness->waitForPopupsSettled());
        // However long the other dialog stands, the offer does not replace it.
        ASSERT_FALSE(waitUntil([&] { return offerVisible(); }, 1500));
        QObject* other = harness->findPopup(QString::fromLatin1(row.popup));
        // The other popup is still open after that wait.
        ASSERT_TRUE(other && other->property("opened").toBool());
        const std::vector<Line> before = lines();

        row.close();
        // Once the other popup closes, the offer follows.
        ASSERT_TRUE(waitUntil([&] { return offerVisible(); }));
        EXPECT_FALSE(other->property("visible").toBool());
        // Stop after the run completed sends nothing and writes no line.
        EXPECT_EQ(worker.commands(), std::vector<RunnerCommand>{RunnerCommand::start});
        EXPECT_EQ(lines(), before);
        // The archive is still there until the offer is answered.
        EXPECT_TRUE(fs::exists(scriptedArchive()));

        // The offer that follows takes no "Yes" at once.
        EXPECT_FALSE(enabled("deleteOriginalsYes"));
        // A press on Yes while it is greyed.
        clickAsItStands("deleteOriginalsYes");
        ASSERT_TRUE(harness->waitForPopupsSettled());
        // The press changed nothing: the offer stays open and the file stays.
        EXPECT_TRUE(deleteDialogOpen());
        EXPECT_TRUE(fs::exists(scriptedArchive()));

        // clickWhenEnabled waits for Yes to become enabled, then clicks.
        ASSERT_TRUE(harness->clickWhenEnabled(QStringLiteral("deleteOriginalsYes")));
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_FALSE(fs::exists(scriptedArchive()));
        // Yes deletes the picked archive and logs its name.
        EXPECT_TRUE(hasLine(QStringLiteral("Deleted original: takeout-001.zip")));
        // Ends this row's app before the next row builds another.
        harness.reset();
    }
}

// "Delete original files?" is answered on purpose: in its first second on screen "Yes" is
// greyed and takes no press (nor keeps one for later), and a press outside does not
// dismiss it, while "No", Return and Escape keep the files at once.
TEST_F(ScriptedRunTest, TheOffersYesTakesNoPressInItsFirstSecond) {
    struct Row {
        const char* name;
        std::function<void()> act;
        bool staysOpen;
        bool deleted;
    };
    // Builds an action that presses key k on the view.
    const auto key = [this](Qt::Key k) {
        return [this, k] { QTest::keyClick(&harness->view(), k); };
    };
    // A press on Yes that starts while it is greyed and ends once it is ready is no click; a click
    // where Stop stands, outside the offer, leaves it open; No, Return and Escape close it at
    // once, keeping the file; only a click once Yes is ready deletes.
    const Row rows[] = {
        {"Yes clicked at once", [this] { clickAsItStands("deleteOriginalsYes"); },
         true, false},
        {"Yes pressed at once and let go once it is ready",
         [this] {
             // The press must land at Yes's centre, so its position is mapped to the scene.
             QQuickItem* yes = harness->find(QStringLiteral("deleteOriginalsYes"));
             ASSERT_NE(yes, nullptr);
             const QPoint at =
                 yes->mapToScene(QPointF(yes->width() / 2, yes->height() / 2)).toPoint();
             QTest::mousePress(&harness->view(), Qt::LeftButton, {}, at);
             ASSERT_TRUE(waitUntil([&] { return yes->isEnabled(); }));
             QTest::mouseRelease(&harness->view(), Qt::LeftButton, {}, at);
         },
         true, false},
        {"a click at once where Stop stands, outside the offer",
         [this] { clickAsItStands("stopButton"); }, true, false},
        {"No clicked at once", [this] { clickAsItStands("deleteOriginalsNo"); },
         false, false},
        {"Return at once", key(Qt::Key_Return), false, false},
        {"Escape at once", key(Qt::Key_Escape), false, false},
        {"Yes clicked once it is ready",
         [this] { ASSERT_TRUE(harness->clickWhenEnabled(QStringLiteral("deleteOriginalsYes"))); },
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        worker = ScriptedWorker();
        startScripted();
        worker.send(Map{{"runnerStatus", "running"}});
        // Sent straight after running, so the offer opens as soon as the run ends.
        complete();
        // At once: as soon as the offer shows, before it has finished opening.
        ASSERT_TRUE(waitUntil([&] { return offerVisible(); }, 60000));
        // Yes is greyed at the very start.
        EXPECT_FALSE(enabled("deleteOriginalsYes"));
        row.act();
        ASSERT_TRUE(harness->waitForPopupsSettled());
        if (row.staysOpen) {
            // Nothing was kept for later either.
            ASSERT_TRUE(waitUntil([&] { return enabled("deleteOriginalsYes"); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(deleteDialogOpen());
            // While the offer stands, the run still counts as in progress.
            EXPECT_TRUE(state->runInProgress());
        } else {
            ASSERT_TRUE(waitForRunEnd());
            // The offer is gone once the run has ended.
            EXPECT_FALSE(offerVisible());
        }
        // The archive is gone only in the row that clicked Yes once it was ready.
        EXPECT_EQ(fs::exists(scriptedArchive()), !row.deleted);
        EXPECT_EQ(hasLine(QStringLiteral("Deleted original: takeout-001.zip")), row.deleted);
        harness.reset();
    }
}

TEST_F(ScriptedRunTest, TheCountersKeepTheirPlacesWhileTheyGrow) {
    startScripted(12);
    // The panel's five counters, in their order on screen.
    const char* names[] = {"archivesCounter", "notesCopiedCounter", "notesSkippedCounter",
                           "attachmentsCopiedCounter", "attachmentsSkippedCounter"};
    RunCounters counters;
    counters.archivesCount = 1;
    counters.notesCount = 1;
    counters.skippedNotesCount = 1;
    counters.attachmentsCount = 1;
    counters.skippedAttachmentsCount = 1;
    // All five counters at 1, the smallest widths they take.
    runnerLine("small", counters);
    std::vector<QRectF> small;
    for (const char* name : names) {
        small.push_back(sceneBox(name));
    }
    // One line of five equal columns across the panel.
    const qreal column = small[1].left() - small[0].left();
    EXPECT_GT(column, 0.0);
    for (std::size_t i = 1; i < small.size(); ++i) {
        // All five share one top edge: a single line.
        EXPECT_EQ(small[i].top(), small[0].top()) << names[i];
        EXPECT_NEAR(small[i].left() - small[i - 1].left(), column, 1.0) << names[i];
    }

    // Figures of one width: an 8 takes the room of a 1, and a count below the total
    // keeps the room of the total's digits.
    counters.notesCount = 8;
    // Eight in place of one leaves both boxes unchanged.
    counters.skippedNotesCount = 8;
    runnerLine("eight", counters);
    EXPECT_EQ(sceneBox("notesSkippedCounter"), small[2]);
    EXPECT_EQ(sceneBox("notesCopiedCounter"), small[1]);
    counters.archivesCount = 12;
    counters.notesCount = 10;
    // Counts with more digits, such as 1234 attachments, still leave every left edge where it was.
    counters.attachmentsCount = 1234;
    counters.skippedAttachmentsCount = 56;
    runnerLine("large", counters);
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: 10 of 12"));
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_EQ(sceneBox(names[i]).topLeft(), small[i].topLeft()) << names[i];
    }
    // "10 of 12" is as wide as "1 of 12", since the count keeps the room of the total's two
    // digits.
    EXPECT_EQ(sceneBox("notesCopiedCounter").width(), small[1].width());

    // A narrow window puts them on more lines.
    harness->view().resize(480, 720);
    EXPECT_TRUE(waitUntil([&] {
        // The last counter has moved to a line below the first.
        return sceneBox("attachmentsSkippedCounter").top() > sceneBox("archivesCounter").top();
    }));
}

TEST_F(ScriptedRunTest, CopiedToClipboardCoversNoControl) {
    startScripted();
    worker.send(Map{{"runnerStatus", "running"}});
    runnerLine("one line", {});
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("copyLogsButton")));
    // Taken at once when it has opened: it shows for one second only.
    QRectF shown;
    QString text;
    ASSERT_TRUE(waitUntil([&] {
        // The snack bar is found among the popups and measured only once it has opened.
        QObject* bar = harness->findPopup(QStringLiteral("snackBar"));
        if (!bar || !bar->property("opened").toBool()) {
            return false;
        }
        // The popup's coordinates are the window's.
        shown = QRectF(bar->property("x").toReal(), bar->property("y").toReal(),
                       bar->property("width").toReal(), bar->property("height").toReal());
        text = harness->textOf(QStringLiteral("snackBarText"));
        return true;
    }));
    EXPECT_EQ(text, QStringLiteral("Copied to clipboard!"));
    ASSERT_FALSE(shown.isEmpty());

    int controls = 0;
    std::function<void(QQuickItem*)> check = [&](QQuickItem* item) {
        // Hidden items are skipped together with their children.
        if (!item->isVisible()) {
            return;
        }
        // A control is a button, a text input, a slider or anything that takes focus by Tab; only
        // enabled ones must stay clear of the snack bar.
        const bool control = item->inherits("QQuickAbstractButton") ||
                             item->inherits("QQuickTextInput") || item->inherits("QQuickSlider") ||
                             item->activeFocusOnTab();
        if (control && item->isEnabled()) {
            ++controls;
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_FALSE(box.intersects(shown)) << item->objectName().toStdString();
        }
        for (QQuickItem* child : item->childItems()) {
            check(child);
        }
    };
    check(harness->currentScreen());
    // At least four controls were checked.
    EXPECT_GE(controls, 4) << "Pause, Stop, Copy logs, the drawer's button";
}

TEST_F(ScriptedRunTest, ABurstOfLinesIsShownWholeInOrderInFewRepaintsAndCopiedWhole) {
    constexpr int burst = 3000;
    // As many notes selected as lines sent, so the last counters read 3000 of 3000.
    startScripted(burst);
    worker.send(Map{{"runnerStatus", "running"}});
    ASSERT_TRUE(waitForStatus("running"));
    auto* model = qobject_cast<QAbstractItemModel*>(state->logModel());
    int insertions = 0;
    int counterUpdates = 0;
    // Counts model insertions and counter signals while the burst is sent.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(state, &RunScreenState::countersChanged, [&] { ++counterUpdates; });

    for (int i = 0; i < burst; ++i) {
        RunCounters counters;
        counters.notesCount = i + 1;
        worker.send(runnerMessage("line " + std::to_string(i), MessageStatus::info, std::nullopt,
                                  counters));
    }
    // 3000 lines plus the opening "Upload started by user..." line.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == burst + 1; }, 60000));
    EXPECT_EQ(harness->textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: %1 of %1").arg(burst));
    // However fast the lines come, the view takes them in a few batches, not one by one.
    EXPECT_LT(insertions, burst / 10);
    // Counter updates are batched in the same way.
    EXPECT_LT(counterUpdates, burst / 10);

    const QStringList shown = shownLines();
    for (int row = 0; row < burst; ++row) {
        ASSERT_EQ(shown[row].section(QStringLiteral(" | "), 2),
                  QStringLiteral("line %1").arg(burst - 1 - row))
            << "row " << row;
    }
    EXPECT_EQ(shown.last().section(QStringLiteral(" | "), 2),
              QStringLiteral("Upload started by user..."));

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("copyLogsButton")));
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), burst + 1);
    // The clipboard runs oldest first: copied[i] is shown[3000 - i], so copied[0] is the opening
    // line.
    for (int i = 0; i <= burst; ++i) {
        ASSERT_EQ(copied[i], shown[burst - i]) << "line " << i;
    }
}

// While it lives, runs the animations as Qt's own driver does, and tells whether any is
// running.
class AnimationWatch : public QAnimationDriver {
  public:
    // install() makes this the driver of the animations on this thread; uninstall() gives them
    // back to the default driver.
    AnimationWatch() { install(); }
    ~AnimationWatch() override { uninstall(); }

  protected:
    // Ticks every 16 ms, about 60 a second, while any animation runs; each tick advances them one
    // step.
    void start() override {
        QAnimationDriver::start();
        ticks_.start(16, this);
    }
    void stop() override {
        ticks_.stop();
        QAnimationDriver::stop();
    }
    // Other timers go to the base class.
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == ticks_.timerId()) {
            advance();
        } else {
            QAnimationDriver::timerEvent(event);
        }
    }

  private:
    // Runs only between start() and stop().
    QBasicTimer ticks_;
};

TEST_F(ScriptedRunTest, ALongLogComesToRestOnceShown) {
    constexpr int burst = 3000;
    startScripted(burst);
    // Installed before any line arrives, so every animation the log starts runs on this driver.
    AnimationWatch animations;
    int frames = 0;
    // The connection ends with this context object, so no frame is counted after the test returns.
    QObject frameCount;
    QObject::connect(harness->window(), &QQuickWindow::frameSwapped, &frameCount,
                     [&] { ++frames; });
    // The view takes in what its model holds with its next frame; an animation that this
    // starts runs from a later turn of the event loop.
    const auto drawn = [&] {
        // Three rounds, each forcing a frame with update() and waiting for it to be swapped; false
        // if a frame does not come in time.
        for (int i = 0; i < 3; ++i) {
            const int before = frames;
            harness->window()->update();
            if (!waitUntil([&] { return frames > before; })) {
                return false;
            }
        }
        return true;
    };
    worker.send(Map{{"runnerStatus", "running"}});
    // The lines come in batches, as a run writes them, each above those shown before: the
    // view's current line, one of the first, moves far down.
    runnerLine("Creating new Notion database...", {}, MessageStatus::verbose);
    ASSERT_TRUE(drawn());
    for (int i = 0; i < burst; ++i) {
        // Lines without counters, sent in one burst.
        worker.send(
            runnerMessage("line " + std::to_string(i), MessageStatus::info, std::nullopt, {}));
    }
    // The newest line has reached the view.
    ASSERT_TRUE(waitForLine(QStringLiteral("line %1").arg(burst - 1)));
    ASSERT_TRUE(drawn());
    // Then nothing on the screen may go on moving: the window would be redrawn many times
    // a second while the user reads, for minutes after a long run.
    EXPECT_TRUE(waitUntil([&] { return !animations.isRunning(); }, 10000))
        << "an animation still runs";
}

TEST_F(ScriptedRunTest, TheJobsAreServedAndAnswered) {
    startScripted();
    worker.send(Map{{"runnerStatus", "running"}});

    ReceivePort replies;
    const std::string output = (dir / "tone.m4a").string();
    // An ffmpeg job: the screen runs the command and answers on replyPort with the return code and
    // the logs.
    worker.send(Map{{"type", "ffmpeg"},
                    {"command",
                     "-f lavfi -i sine=frequency=440:duration=0.2 -c:a aac -b:a 64k "
                     "-vn -y \"" +
                         output + "\""},
                    {"replyPort", replies.sendPort()}});
    std::optional<Value> reply;
    // receive(0ms) polls without blocking; the assignment keeps the reply for the checks.
    ASSERT_TRUE(waitUntil([&] { return (reply = replies.receive(0ms)).has_value(); }, 60000));
    // Return code 0 with empty logs.
    EXPECT_EQ(reply->as<Map>(), (Map{{"returnCode", 0}, {"logs", ""}}));
    // The command wrote the file it was given.
    EXPECT_TRUE(fs::exists(output));

    // A webp_compress job answers with the encoded bytes.
    worker.send(Map{{"type", "webp_compress"},
                    {"bytes", encodedPicture(gradientPicture(64, 48), "PNG")},
                    {"quality", 80},
                    {"replyPort", replies.sendPort()}});
    ASSERT_TRUE(waitUntil([&] { return (reply = replies.receive(0ms)).has_value(); }, 60000));
    const Bytes& webp = reply->as<Bytes>();
    ASSERT_GT(webp.size(), 12u);
    // In a WebP file, bytes 8 to 11 spell the form type "WEBP".
    EXPECT_EQ(std::string(webp.begin() + 8, webp.begin() + 12), "WEBP");

    // A map of no known part and an unknown job are passed over.
    worker.send(Map{{"something", "else"}});
    worker.send(Map{{"type", "unknown_job"}});
    // This line reaching the log shows the screen kept reading after the two odd messages.
    runnerLine("still listening", {});
    // The odd messages left the status as it was.
    EXPECT_EQ(state->runStatusName(), QStringLiteral("running"));
}

TEST_F(ScriptedRunTest, AStatusThatNamesNoValueEndsTheRunThroughTheFailureHandling) {
    startScripted();
    worker.send(Map{{"runnerStatus", "running"}});
    ASSERT_TRUE(waitForStatus("running"));
    // A status name the screen does not know.
    worker.send(Map{{"runnerStatus", "exploded"}});
    ASSERT_TRUE(waitForRunEnd());

    const auto& records = state->logRecords();
    ASSERT_GE(records.size(), 3);
    // records[1] is the failure, right after the opening line; its text line splits into three
    // lines, the last a stack trace.
    const LogRecord& failure = *records[1];
    EXPECT_EQ(failure.title, QStringLiteral("error"));
    EXPECT_EQ(failure.message, QStringLiteral("Isolate message processing failed in listener."));
    EXPECT_EQ(failure.exception, QStringLiteral("Exception: Unknown runner status: exploded"));
    EXPECT_EQ(textLine(failure).split(QLatin1Char('\n')).size(), 3);
    EXPECT_TRUE(
        textLine(failure).split(QLatin1Char('\n'))[2].startsWith(QStringLiteral("StackTrace: ")));
    // records[2] repeats the exception as a line of its own.
    EXPECT_EQ((Line{records[2]->title.toStdString(), records[2]->message.toStdString()}),
              (Line{"error", "Exception: Unknown runner status: exploded"}));
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
    // The failure releases keep-awake.
    EXPECT_FALSE(keepAwake->on());
}

TEST_F(ScriptedRunTest, AWorkerThatStopsWithoutAFinalStatusEndsTheRunWithOneErrorLine) {
    struct Case {
        const char* name;
        bool sendCommandPort;
        const char* line;
    };
    // Without a port, Start never reaches the worker; with one, the worker ends after "running"
    // with no final status.
    const Case cases[] = {
        {"no command port", false, "Isolate failed to send its SendPort."},
        {"ended silently", true,
         "Exception: The upload worker ended without reporting the end of the run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        worker = ScriptedWorker();
        // Three notes selected, with or without the command port.
        open({archive(dir / "downloads" / "takeout-001.zip")}, 3, true, c.sendCommandPort);
        ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
        if (c.sendCommandPort) {
            ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 1; }));
            worker.send(Map{{"runnerStatus", "running"}});
            ASSERT_TRUE(waitForStatus("running"));
            // Closes the worker while the run is still running.
            worker.end();
        }
        ASSERT_TRUE(waitForRunEnd());
        // Exactly one error line after the opening line.
        EXPECT_EQ(lines(),
                  (std::vector<Line>{{"info", "Upload started by user..."}, {"error", c.line}}));
        EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
        harness.reset();
    }
}

// After-run clean-up with the real worker against the stand-in.
TEST_F(RunScreenTest, TheSampleAndStreamCopiesAreDeletedWithoutAsking) {
    // The source of a pick made by identifier; it must survive the run.
    const fs::path source = dir / "content" / "streamed.zip";
    PickedFile streamed = archive(source, 2);
    // The pick keeps only the file URL as identifier; the app reads it through a copy under the
    // documents folder, which the run then deletes.
    streamed.identifier =
        QUrl::fromLocalFile(QString::fromStdString(source.string())).toString().toStdString();
    streamed.path.reset();
    // Five selected: the sample's three notes and the streamed archive's two.
    open({}, 5);
    const PickedFile copy = sampleCopy(3);
    const fs::path sample = *copy.path;
    harness->inputs().setTakeoutArchives({copy, streamed});

    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitForLine(QStringLiteral("Upload complete!")));
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_TRUE(hasLine(QStringLiteral("Deleted: the sample archive's temporary copy")));
    EXPECT_TRUE(hasLine(QStringLiteral("Deleted: copy streamed.zip")));
    EXPECT_FALSE(fs::exists(sample));
    // The sample's private folder goes with its copy.
    EXPECT_FALSE(fs::exists(sample.parent_path()));
    EXPECT_FALSE(fs::exists(dir / "documents" / "streamed.zip"));
    // The source behind the identifier stays.
    EXPECT_TRUE(fs::exists(source));
    // Neither copy is offered: both are deleted without asking.
    EXPECT_FALSE(deleteDialogOpen());
    // Five pages: every note of both archives.
    EXPECT_EQ(stand.pages().size(), 5u);
}

TEST_F(RunScreenTest, TheOriginalsAreOfferedAfterACompletedRunAndDeletedOnlyOnYes) {
    // A file named like the sample that the Takeout archives screen did not write is an
    // ordinary pick, in the temporary folder as anywhere else.
    const fs::path first = tmpDir() / "sample_keep_takeout.zip";
    const fs::path second = dir / "downloads" / "takeout-002.zip";
    const fs::path third = dir / "downloads" / "takeout-003.zip";
    struct Case {
        const char* button;
        bool deleted;
    };
    // The same run twice, answered No in one row and Yes in the other.
    for (const Case c : {Case{"deleteOriginalsNo", false}, Case{"deleteOriginalsYes", true}}) {
        SCOPED_TRACE(c.button);
        // One note each, so three selected.
        open({archive(first, 1), archive(second, 1), archive(third, 1)}, 3);
        ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
        ASSERT_TRUE(waitUntil([&] { return deleteDialogOpen(); }, 60000));
        // Each offered name is shown with a bullet, in pick order.
        EXPECT_EQ(offeredNames(), (QStringList{QStringLiteral("• sample_keep_takeout.zip"),
                                               QStringLiteral("• takeout-002.zip"),
                                               QStringLiteral("• takeout-003.zip")}));
        fs::remove(second);  // removed meanwhile: passed over without a line
        // Changed while the question stands: it holds what the run never read.
        const auto scanned = fs::last_write_time(third);
        ZipBuilder()
            .file(noteEntry(0), keepNote("Note 0").dump())
            .file(noteEntry(1), keepNote("New").dump())
            .write(third);
        // Sets the write time two seconds past the recorded one, so the file's stamp differs from
        // the scan's.
        fs::last_write_time(third, scanned + 2s);
        // clickWhenEnabled waits out the offer's greyed first second.
        ASSERT_TRUE(harness->clickWhenEnabled(QString::fromLatin1(c.button)));
        ASSERT_TRUE(waitForRunEnd());
        // The file named like the sample is an ordinary pick: deleted on Yes, kept on No.
        EXPECT_EQ(fs::exists(first), !c.deleted);
        EXPECT_EQ(hasLine(QStringLiteral("Deleted original: sample_keep_takeout.zip")), c.deleted);
        EXPECT_FALSE(hasLine(QStringLiteral("Deleted original: takeout-002.zip")));
        // The changed archive stays in both rows.
        EXPECT_TRUE(fs::exists(third));
        // Only Yes writes the line that keeps the changed archive; No writes none.
        EXPECT_EQ(hasLine(QStringLiteral("Kept the original file: takeout-003.zip changed since "
                                         "the scan.")),
                  c.deleted);
        // The same-named file was not the app's sample, so no temporary-copy line.
        EXPECT_FALSE(hasLine(QStringLiteral("Deleted: the sample archive's temporary copy")));
        harness.reset();
    }
}

// After a completed run the picked archive is offered for deletion only when everything
// in it reached Notion; otherwise one line says why it stays, and nothing is deleted. A
// run with no archive to read makes nothing in Notion.
TEST_F(RunScreenTest, TheOriginalIsOfferedOnlyWhenEverythingInItWasCopied) {
    using Json = nlohmann::ordered_json;
    // Writes the archive of three plain notes, with what `more` adds.
    const auto writeArchive = [](const fs::path& path,
                                 const std::function<void(ZipBuilder&)>& more) {
        ZipBuilder zip;
        // Every archive holds the export's index page, which is part of the export; the row that
        // adds a second page expects it to count as more than the export.
        zip.file("Takeout/archive_browser.html", "<html></html>");
        more(zip);
        for (int n = 0; n < 3; ++n) {
            zip.file(noteEntry(n), keepNote("Note " + std::to_string(n)).dump());
        }
        zip.write(path);
    };
    struct Row {
        const char* name;
        // Adds to an archive of three plain notes.
        std::function<void(ZipBuilder&)> more;
        // After the scan, before Start.
        std::function<void(NotionStandIn&, const fs::path&)> before;
        // The line that keeps the archive; empty when it is offered.
        QString kept;
        // The run ends with "Upload complete!".
        bool completes = true;
    };
    const auto nothing = [](ZipBuilder&) {};
    const auto asIs = [](NotionStandIn&, const fs::path&) {};
    // Name and content are copied into the returned lambda, since it outlives this call.
    const auto file = [](std::string name, std::string content) {
        return [name, content](ZipBuilder& zip) { zip.file(name, content); };
    };
    std::string longText;
    // 150 lines, enough for the note to go to Notion in more than one request; the row that
    // refuses the second request expects a single error.
    for (int i = 1; i <= 150; ++i) {
        longText += "line " + std::to_string(i) + "\n";
    }
    // A note with one picture attachment, p.png, that no archive holds.
    const std::string pictured =
        keepNote("Pictured", {{"attachments",
                               Json::array({{{"filePath", "p.png"}, {"mimetype", "image/png"}}})}})
            .dump();
    // Each row changes one thing about an otherwise whole run; kept names the one line that keeps
    // the archive, and the run must end with neither the archive deleted nor an offer left open.
    const std::vector<Row> rows = {
        {"everything copied", nothing, asIs, QString()},
        {"a note refused by Notion", nothing,
         [](NotionStandIn& notion, const fs::path&) {
             // Every note's first page request is refused, and the note is counted as not copied.
             notion.injectFault("POST", "/v1/pages",
                                StandInFault::notionError(400, "validation_error", "refused"));
         },
         QStringLiteral("Kept the original files: 1 note was not copied.")},
        {"a picture missing from the archive", file("Takeout/Keep/pictured.json", pictured), asIs,
         QStringLiteral("Kept the original files: 1 attachment was not copied.")},
        {"the archive gone before the run: nothing to read", nothing,
         [](NotionStandIn&, const fs::path& path) { fs::remove(path); }, QString(), false},
        {"a trashed note left out by the filters",
         file("Takeout/Keep/trashed.json", keepNote("Trashed", {{"isTrashed", true}}).dump()), asIs,
         QStringLiteral("Kept the original files: 1 note was left out by the filters.")},
        {"notes whose labels are malformed could not be read, and are not copied",
         [](ZipBuilder& zip) {
             // null labels and a labels list of plain strings both make a note that cannot be
             // read.
             zip.file("Takeout/Keep/null.json", keepNote("Null", {{"labels", nullptr}}).dump());
             zip.file("Takeout/Keep/text.json",
                      keepNote("Text", {{"labels", Json::array({"Work"})}}).dump());
         },
         asIs, QStringLiteral("Kept the original files: 2 notes could not be read.")},
        {"a note that could not be read and one left out by the filters",
         [](ZipBuilder& zip) {
             zip.file("Takeout/Keep/null.json", keepNote("Null", {{"labels", nullptr}}).dump());
             zip.file("Takeout/Keep/trashed.json",
                      keepNote("Trashed", {{"isTrashed", true}}).dump());
         },
         asIs,
         QStringLiteral("Kept the original files: 1 note could not be read and 1 note was left "
                        "out by the filters.")},
        {"a later part of a long note refused",
         file("Takeout/Keep/long.json", keepNote("Long", {{"textContent", longText}}).dump()),
         [](NotionStandIn& notion, const fs::path&) {
             notion.injectFault("POST", "/v1/pages",
                                StandInFault::respond(200, R"({"id":"first-part"})"));
             // Taken in order: the first part's request succeeds and the next is refused.
             notion.injectFault("POST", "/v1/pages",
                                StandInFault::notionError(400, "validation_error", "refused"));
         },
         QStringLiteral("Kept the original files: the run reported 1 error.")},
        {"a page answer without an id", file("Takeout/Keep/pictured.json", pictured),
         [](NotionStandIn& notion, const fs::path&) {
             // A page answer without an id, for the note with a picture; the test expects the
             // attachment to be counted as not copied.
             notion.injectFault("POST", "/v1/pages",
                                StandInFault::respond(200, R"({"object":"page"})"));
         },
         QStringLiteral("Kept the original files: 1 attachment was not copied.")},
        {"attachments that are no list",
         file("Takeout/Keep/odd.json",
              keepNote("Odd", {{"attachments", {{"filePath", "p.png"}, {"mimetype", "image/png"}}}})
                  .dump()),
         asIs, QStringLiteral("Kept the original files: 1 note was not copied.")},
        {"a note added after the scan", nothing,
         [&writeArchive, &file](NotionStandIn&, const fs::path& path) {
             // An extra note written into the archive after the scan.
             writeArchive(path, file("Takeout/Keep/added.json", keepNote("Added").dump()));
         },
         QStringLiteral("Kept the original files: takeout-001.zip changed since the scan.")},
        {"the archive replaced under the same name", nothing,
         [&writeArchive, nothing](NotionStandIn&, const fs::path& path) {
             // Same notes as scanned but a later write time: the stamp alone marks it changed.
             const auto scanned = fs::last_write_time(path);
             writeArchive(path, nothing);
             fs::last_write_time(path, scanned + 2s);
         },
         QStringLiteral("Kept the original files: takeout-001.zip changed since the scan.")},
        {"another product's data beside the notes",
         file("Takeout/YouTube/history.json", R"({"watched":[]})"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
        {"a tax return beside the notes", file("Takeout/tax-return.pdf", "%PDF"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
        {"a password file in the Keep folder", file("Takeout/Keep/passwords.kdbx", "secret"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
        {"a name written with backslashes", file("Takeout\\YouTube\\video.mp4", "mp4"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
        {"a note's name held twice, the second entry never read",
         [](ZipBuilder& zip) {
             zip.file("Takeout/Keep/a.json", keepNote("A").dump());
             // A second entry with the name of the first.
             zip.file("Takeout/Keep/a.json", "other data");
         },
         asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds entries that share a "
                        "name.")},
        {"a folder entry that holds data", file("Takeout/Keep/hidden/", "data"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
        {"a second page beside the export's index page",
         file("Takeout/bank-statement.html", "<html></html>"), asIs,
         QStringLiteral("Kept the original files: takeout-001.zip holds more than the Keep "
                        "export.")},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults queued by the previous row are dropped first.
        stand.clearFaults();
        // Each row in a folder of its own, keeping the same file name.
        const fs::path path = dir / ("row" + std::to_string(i++)) / "takeout-001.zip";
        fs::create_directories(path.parent_path());
        writeArchive(path, row.more);
        openThroughScan(path);
        // The change runs after the scan and before Start.
        row.before(stand, path);
        // Only the row that removes the archive makes this false; the file must still be as it was
        // after the run.
        const bool present = fs::exists(path);
        // Databases made so far, so this run's own can be counted.
        const std::size_t databases = stand.databases().size();

        ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
        // Only rows that complete with nothing kept see the offer, answered No so that nothing is
        // deleted.
        if (row.completes && row.kept.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return deleteDialogOpen(); }, 60000));
            EXPECT_EQ(offeredNames(), QStringList{QStringLiteral("• takeout-001.zip")});
            ASSERT_TRUE(harness->clickNamed(QStringLiteral("deleteOriginalsNo")));
        }
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_FALSE(deleteDialogOpen());
        int keptLines = 0;
        for (const Line& line : lines()) {
            // rfind with position 0 tests whether the message starts with the prefix.
            keptLines += line.message.rfind("Kept the original files", 0) == 0 ? 1 : 0;
        }
        if (row.kept.isEmpty()) {
            EXPECT_EQ(keptLines, 0);
        } else {
            EXPECT_EQ(keptLines, 1);
            EXPECT_TRUE(hasLine(row.kept)) << lines().back().message;
        }
        EXPECT_EQ(hasLine(QStringLiteral("Upload complete!")), row.completes);
        // A completed run made one database; the row whose archive was gone made none.
        EXPECT_EQ(stand.databases().size(), databases + (row.completes ? 1u : 0u));
        // Whatever was selected is either copied or counted as skipped.
        EXPECT_EQ(state->notesCount() + state->skippedNotesCount(), state->notesToCopy());
        EXPECT_EQ(fs::exists(path), present) << "nothing is deleted";
        harness.reset();
    }
}

TEST_F(RunScreenTest, APickThatCannotBeResolvedWritesOneLineAndLeavesTheScreenIdle) {
    // A pick with neither path nor identifier.
    open({PickedFile{std::nullopt, "lost.zip", 0, std::nullopt}}, 3);
    ASSERT_TRUE(harness->clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE(
        waitForLine(QStringLiteral("Exception: File identifier or path is null. Cannot proceed.")));
    // Only the error: not even the start line is written.
    EXPECT_EQ(lines(),
              (std::vector<Line>{
                  {"error", "Exception: File identifier or path is null. Cannot proceed."}}));
    EXPECT_EQ(state->runStatusName(), QStringLiteral("idle"));
    // Keep-awake was never turned on.
    EXPECT_TRUE(keepAwake->calls.empty());
}

}  // namespace
}  // namespace quillbarge::test
