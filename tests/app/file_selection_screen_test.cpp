/*
 * Tests the file selection screen through the app harness, with ZIP archives built in temporary
 * folders from note JSON. The fixture opens the "/file-selection" route, finds the screen's state
 * object and records each status message it emits, in order. Each test either swaps the file
 * picker for a lambda that returns fixed paths or drives Qt's real file dialog. It then waits
 * until scanning() turns false and checks the status text, the archives stored in the harness's
 * user inputs, the error dialogs and whether the filters button is enabled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "app/screens/file_selection_screen.h"
#include "tests/app/harness/app_harness.h"
#include "tests/support/zip_builder.h"

namespace quillbarge::test {
namespace {

// Builds one note's JSON as text. labels is the raw inside of a JSON array, so note("A",
// R"({"name":"Work"})") ends in ,"labels":[{"name":"Work"}]}, and an empty labels string leaves
// the key out. The title is pasted in without escaping, so it must not contain a quote.
std::string note(const std::string& title, const std::string& labels = "") {
    return R"({"color":"DEFAULT","isTrashed":false,"isPinned":false,"isArchived":false,)"
           R"("textContent":"Some text","title":")" +
           title + R"(","userEditedTimestampUsec":1718000000000000)" +
           (labels.empty() ? "" : R"(,"labels":[)" + labels + "]") + "}";
}

class FileSelectionScreenTest : public ::testing::Test {
  protected:
    // The harness gets temp_ as its temporary directory; this works because temp_ is declared
    // above harness_ and members are built in declaration order. The constructor then opens the
    // screen and waits for the stack to settle, so the state object exists before it is looked up.
    FileSelectionScreenTest() : harness_({}, services()) {
        harness_.app().navigator()->push(QStringLiteral("/file-selection"));
        EXPECT_TRUE(harness_.waitForStackIdle());
        state_ = harness_.currentScreen()->findChild<FileSelectionScreenState*>();
        EXPECT_NE(state_, nullptr);
        // Appends every status change, duplicates included, so tests can compare the whole
        // sequence; tests clear statuses_ before a second scan to look at that scan alone.
        QObject::connect(state_, &FileSelectionScreenState::statusMessageChanged,
                         [this] { statuses_.append(state_->statusMessage()); });
    }

    // Only temporaryDir is changed from the defaults, so temporary files such as the sample copy
    // land where the test can inspect them.
    AppServices services() {
        AppServices s;
        s.temporaryDir = QString::fromStdString(temp_.path().string());
        return s;
    }

    // Absolute path of a file in archives_, in the QString form a picker returns.
    QString path(const std::string& name) const {
        return QString::fromStdString((archives_ / name).string());
    }

    // Presses "Select ZIP File(s)" with these files chosen and waits for the scan's end.
    bool pickAndScan(const QStringList& files) {
        // A filled optional stands for the user pressing Open with these files. files is captured
        // by value, so the lambda keeps its own list after this call returns.
        state_->setFilePicker([files] { return std::optional<QStringList>(files); });
        if (!harness_.clickNamed(QStringLiteral("selectZipButton"))) {
            return false;
        }
        // False if the scan has not ended before waitUntil gives up.
        return waitUntil([&] { return !state_->scanning(); });
    }

    // Same wait as pickAndScan, but the sample button needs no picker.
    bool scanSample() {
        return harness_.clickNamed(QStringLiteral("sampleDataButton")) &&
               waitUntil([&] { return !state_->scanning(); });
    }

    // Direct children of the view's content item only, so each open error dialog is counted once.
    QList<QObject*> errorDialogs() {
        return harness_.view().contentItem()->findChildren<QObject*>(QStringLiteral("errorDialog"),
                                                                     Qt::FindDirectChildrenOnly);
    }

    // A missing button counts as disabled.
    bool filtersEnabled() {
        QQuickItem* button = harness_.find(QStringLiteral("filtersButton"));
        return button && button->isEnabled();
    }

    // Names of the archives the scan kept, in stored order.
    QStringList archiveNames() {
        QStringList names;
        for (const PickedFile& file : harness_.inputs().takeoutArchives()) {
            names.append(QString::fromStdString(file.name));
        }
        return names;
    }

    TempDir temp_;
    TempDir archives_;
    AppHarness harness_;
    FileSelectionScreenState* state_ = nullptr;
    QStringList statuses_;
};

// The dialog that "Select ZIP File(s)" opened, once it shows; nothing otherwise. Without a
// platform dialog (the offscreen platform has none) it is Qt's own.
QFileDialog* openFileDialog() {
    // Polls the top-level widgets until a visible QFileDialog shows up. It returns null if
    // waitUntil times out.
    QFileDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (dialog && dialog->isVisible()) {
                found = dialog;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Types into Qt's own dialog's file name field (names in quotes choose several files).
void typeFileNames(QFileDialog* dialog, const QString& names) {
    // "fileNameEdit" is the name field of Qt's own dialog. It is cleared first so the typed names
    // replace any text already there. The ASSERT only returns from this helper, not from the
    // calling test.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, names);
}

// Only three of the four archives are picked, so the final list also shows that other.zip never
// reaches the scan. The notes carry no labels, yet the status reports 1 label: the empty name that
// notes without labels are filed under.
TEST_F(FileSelectionScreenTest, TheRealDialogReturnsSeveralArchivesAndTheScanReceivesThemAll) {
    for (const char* name : {"takeout-001.zip", "takeout-002.zip", "takeout-003.zip"}) {
        ZipBuilder()
            .file("Takeout/Keep/" + std::string(name) + ".json", note(name))
            .write(archives_ / name);
    }
    ZipBuilder().file("Takeout/Keep/other.json", note("Other")).write(archives_ / "other.zip");

    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(state_->fileDialog(), dialog);
    // ExistingFiles lets the dialog return several files at once.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("ZIP archives (*.zip)")});
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    // The dialog is modal to the app's view and tied to it as its transient parent.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), &harness_.view());
    // scanning() is already true while the dialog is open (see the cancelled test), yet no scan
    // indicator may show.
    EXPECT_EQ(harness_.find(QStringLiteral("scanIndicator")), nullptr)
        << "nothing animates behind the dialog";

    // As a person would: into the folder, three names typed into the file name field.
    dialog->setDirectory(QString::fromStdString(archives_.path().string()));
    typeFileNames(dialog,
                  QStringLiteral("\"takeout-001.zip\" \"takeout-002.zip\" \"takeout-003.zip\""));
    // accept is virtual, so this runs the file dialog's own accept, which reads the typed names as
    // pressing Open does.
    static_cast<QDialog*>(dialog)->accept();  // the dialog's Open button
    ASSERT_TRUE(waitUntil([&] { return !state_->scanning(); }));

    EXPECT_TRUE(
        statuses_.contains(QStringLiteral("Found 3 ZIP files. Starting background scan...")));
    EXPECT_EQ(state_->statusMessage(),
              QStringLiteral("Scan complete! 3 notes from 3 archive(s). 1 labels were found."));
    // Listed in the order the names were typed.
    EXPECT_EQ(archiveNames(),
              (QStringList{QStringLiteral("takeout-001.zip"), QStringLiteral("takeout-002.zip"),
                           QStringLiteral("takeout-003.zip")}));
    // Each stored path is the full path in archives_, and each size is the file's size on disk.
    for (const PickedFile& file : harness_.inputs().takeoutArchives()) {
        EXPECT_EQ(file.path, (archives_ / file.name).string());
        EXPECT_EQ(file.size,
                  static_cast<std::int64_t>(std::filesystem::file_size(archives_ / file.name)));
    }
}

TEST_F(FileSelectionScreenTest, TheRealDialogCancelledChangesOnlyTheStatusLine) {
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    // While the real dialog is open the state already counts as scanning and shows the awaiting
    // message.
    EXPECT_EQ(state_->statusMessage(), QStringLiteral("Awaiting file selection..."));
    EXPECT_TRUE(state_->scanning());
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return !state_->scanning(); }));
    EXPECT_EQ(state_->statusMessage(), QStringLiteral("File selection cancelled."));
    EXPECT_TRUE(harness_.inputs().takeoutArchives().isEmpty());
    // Cancelling gives the button back.
    EXPECT_TRUE(harness_.find(QStringLiteral("selectZipButton"))->isEnabled());
}

// As a person picks: the archive's path typed into the name field, where the list of
// names that begin with what is typed comes up, and Return in the field. The list goes
// with the dialog, and the next pick starts in the archive's folder with nothing in the
// field.
TEST_F(FileSelectionScreenTest, TheRealDialogLeavesNothingBehindAndOpensAgainInItsFolder) {
    ZipBuilder().file("Takeout/Keep/a.json", note("A")).write(archives_ / "keep-export.zip");
    const QString folder = QDir(QString::fromStdString(archives_.path().string())).absolutePath();

    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    QFileDialog* dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    // The first dialog must not already start in the archives folder, or the later check that the
    // second one opens there would prove nothing.
    ASSERT_NE(dialog->directory().absolutePath(), folder);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->completer(), nullptr);
    // QPointer because the popup can be destroyed along with the dialog; the waits below then see
    // null instead of a dangling pointer.
    QPointer<QAbstractItemView> popup = field->completer()->popup();
    // The list shows once the dialog has read the folder, in the background.
    QTest::keyClicks(field, folder + QStringLiteral("/keep-"));
    // The popup only appears once the dialog has read the folder in the background, so the test
    // waits for it.
    ASSERT_TRUE(waitUntil([&] { return popup && popup->isVisible(); }));
    QTest::keyClicks(field, QStringLiteral("export.zip"));
    ASSERT_TRUE(waitUntil([&] { return popup && popup->isVisible(); }));
    // Return in the field accepts the dialog with the typed full path.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !state_->scanning(); }));
    EXPECT_EQ(archiveNames(), QStringList{QStringLiteral("keep-export.zip")});

    // After the pick no top-level widget may still be visible, the completer's list included.
    // Their class names are printed on failure.
    QStringList shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shown.append(QString::fromLatin1(window->metaObject()->className()));
        }
    }
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u' ').toStdString();

    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    QFileDialog* again = openFileDialog();
    ASSERT_NE(again, nullptr);
    // The second dialog opens in the folder of the last pick, with an empty name field.
    EXPECT_EQ(again->directory().absolutePath(), folder);
    auto* fieldAgain = again->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(fieldAgain, nullptr);
    EXPECT_TRUE(fieldAgain->text().isEmpty()) << fieldAgain->text().toStdString();
    // Cancelled so that no dialog is left behind and scanning ends.
    again->reject();
    EXPECT_TRUE(waitUntil([&] { return !state_->scanning(); }));
}

TEST_F(FileSelectionScreenTest, AScreenClosedWhileTheDialogIsOpenTakesNoAnswer) {
    ZipBuilder().file("Takeout/Keep/a.json", note("A")).write(archives_ / "keep.zip");
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    QPointer<QFileDialog> dialog = openFileDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(QString::fromStdString(archives_.path().string()));
    typeFileNames(dialog, QStringLiteral("keep.zip"));

    // Popping the screen destroys the state object and leaves state_ dangling, so this QPointer is
    // what tells when it is gone.
    QPointer<FileSelectionScreenState> state = state_;
    harness_.app().navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return state.isNull(); }));
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "the dialog closes with the screen";
    // If the dialog still exists, accepting it now must not reach the destroyed screen.
    if (dialog) {
        static_cast<QDialog*>(dialog.data())->accept();
    }
    // Delivers any queued answer before the checks that nothing was stored and no error dialog
    // opened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness_.inputs().takeoutArchives().isEmpty());
    EXPECT_TRUE(errorDialogs().isEmpty());
}

TEST_F(FileSelectionScreenTest, AScanShowsItsProgressAndStoresTheIndex) {
    ZipBuilder()
        .file("Takeout/Keep/a.json", note("A"))
        .file("Takeout/Keep/b.json", note("B"))
        .file("Takeout/Keep/c.json", note("C"))
        .file("Takeout/Keep/1.png", "not really a picture")
        .write(archives_ / "keep.zip");
    EXPECT_EQ(state_->statusMessage(),
              QStringLiteral("Select one or more ZIP file(s) to scan for Keep notes."));
    ASSERT_TRUE(pickAndScan({path("keep.zip")}));
    // The exact sequence for one archive: awaiting, found, a line per file, the scan inside it,
    // then the summary.
    EXPECT_EQ(statuses_, (QStringList{
                             QStringLiteral("Awaiting file selection..."),
                             QStringLiteral("Found 1 ZIP files. Starting background scan..."),
                             QStringLiteral("Processing file 1 of 1: keep.zip..."),
                             QStringLiteral("Scanning keep.zip for JSON files..."),
                             QStringLiteral("Scan complete! 3 notes from 1 archive(s). 1 labels "
                                            "were found."),
                         }));
    // The on-screen status label shows the latest message.
    EXPECT_EQ(harness_.textOf(QStringLiteral("statusMessage")), statuses_.last());
    ASSERT_EQ(harness_.inputs().takeoutArchives().size(), 1);
    const PickedFile& picked = harness_.inputs().takeoutArchives()[0];
    EXPECT_EQ(picked.path, path("keep.zip").toStdString());
    EXPECT_EQ(picked.name, "keep.zip");
    EXPECT_EQ(picked.size,
              static_cast<std::int64_t>(std::filesystem::file_size(archives_ / "keep.zip")));
    // All three notes count as selected, and all are "other" notes because note() makes them
    // neither pinned, archived nor trashed.
    EXPECT_EQ(harness_.inputs().selectedNotesCount(), 3);
    EXPECT_EQ(harness_.inputs().otherNotes().size(), 3u);
    // Four entries, one for each file in the archive: the three JSON notes and the picture.
    EXPECT_EQ(harness_.inputs().attachmentIndex().size(), 4u);
    EXPECT_EQ(harness_.textOf(QStringLiteral("zipFileName")), QStringLiteral("keep.zip"));
    EXPECT_TRUE(filtersEnabled());

    // With archives stored, the filters button leads to the "/filter" route.
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("filtersButton")));
    ASSERT_TRUE(waitUntil(
        [&] { return harness_.app().navigator()->currentRoute() == QLatin1String("/filter"); }));
}

TEST_F(FileSelectionScreenTest, ArchivesWithoutNotesAreNotListed) {
    ZipBuilder().file("Takeout/Keep/1.png", "bytes").write(archives_ / "pictures.zip");
    ZipBuilder()
        .file("Takeout/Keep/a.json", note("A", R"({"name":"Work"})"))
        .write(archives_ / "notes.zip");

    // An archive with only a picture still completes the scan, but it is not listed and the
    // filters stay disabled.
    ASSERT_TRUE(pickAndScan({path("pictures.zip")}));
    EXPECT_EQ(state_->statusMessage(),
              QStringLiteral("Scan complete! No notes added from valid archives."));
    EXPECT_TRUE(harness_.inputs().takeoutArchives().isEmpty());
    EXPECT_FALSE(filtersEnabled());

    statuses_.clear();
    ASSERT_TRUE(pickAndScan({path("pictures.zip"), path("notes.zip")}));
    // The found count covers every picked file, even one that is later dropped.
    EXPECT_TRUE(
        statuses_.contains(QStringLiteral("Found 2 ZIP files. Starting background scan...")));
    EXPECT_EQ(state_->statusMessage(),
              QStringLiteral("Scan complete! 1 notes from 1 archive(s). 1 labels were found."));
    EXPECT_EQ(archiveNames(), QStringList{QStringLiteral("notes.zip")});
    // Two entries: the picture from pictures.zip and the note from notes.zip.
    EXPECT_EQ(harness_.inputs().attachmentIndex().size(), 2u)
        << "the pictures are indexed all the same";
}

TEST_F(FileSelectionScreenTest, EachUnreadableNoteOpensItsOwnDialogAndTheScanStillEnds) {
    ZipBuilder builder;
    builder.file("Takeout/Keep/good.json", note("Good"));
    for (int i = 1; i <= 5; ++i) {
        builder.file("Takeout/Keep/bad" + std::to_string(i) + ".json", "{not json");
    }
    builder.write(archives_ / "damaged.zip");

    // Five unreadable notes do not stop the scan; the one good note is still counted.
    ASSERT_TRUE(pickAndScan({path("damaged.zip")}));
    EXPECT_EQ(state_->statusMessage(),
              QStringLiteral("Scan complete! 1 notes from 1 archive(s). 1 labels were found."));
    const QList<QObject*> dialogs = errorDialogs();
    // One dialog for each bad file.
    ASSERT_EQ(dialogs.size(), 5);
    // The newest dialog is the one for bad5.json.
    EXPECT_EQ(dialogs.last()->property("title").toString(), QStringLiteral("Error Reading JSON"));
    EXPECT_TRUE(dialogs.last()->property("text").toString().startsWith(
        QStringLiteral("Failed to read/parse JSON from file: bad5.json. Error: ")));
    // Waits before each click so the OK button being clicked belongs to a settled dialog; each
    // click closes one dialog.
    ASSERT_TRUE(harness_.waitForPopupsSettled());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(harness_.clickNamed(QStringLiteral("errorDialogOk")));
        ASSERT_TRUE(harness_.waitForPopupsSettled());
    }
    EXPECT_TRUE(waitUntil([&] { return errorDialogs().isEmpty(); }));
}

TEST_F(FileSelectionScreenTest, AFailedSecondScanKeepsTheFirstScansArchives) {
    ZipBuilder().file("Takeout/Keep/a.json", note("A")).write(archives_ / "keep.zip");
    QFile broken(path("broken.zip"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is no zip archive");
    broken.close();

    ASSERT_TRUE(pickAndScan({path("keep.zip")}));
    // broken.zip comes first, so the scan fails on the first of two files.
    ASSERT_TRUE(pickAndScan({path("broken.zip"), path("keep.zip")}));
    ASSERT_EQ(errorDialogs().size(), 1);
    EXPECT_EQ(errorDialogs()[0]->property("title").toString(), QStringLiteral("Scan Error"));
    // The status stays at the step that failed; no completion message follows.
    EXPECT_EQ(state_->statusMessage(), QStringLiteral("Processing file 1 of 2: broken.zip..."));
    // The list from the first scan stands, and the filters stay usable.
    EXPECT_EQ(archiveNames(), QStringList{QStringLiteral("keep.zip")});
    EXPECT_TRUE(filtersEnabled());
}

TEST_F(FileSelectionScreenTest, CancellingOrChoosingNoPathStartsNoScan) {
    // An empty optional stands for a cancelled picker.
    state_->setFilePicker([] { return std::optional<QStringList>(); });
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("selectZipButton")));
    ASSERT_TRUE(waitUntil([&] { return !state_->scanning(); }));
    EXPECT_EQ(state_->statusMessage(), QStringLiteral("File selection cancelled."));

    // A picked file with no local path. When the list holds only such files, no scan starts.
    state_->startScanning({PickedFile{std::nullopt, "remote.zip", 10, "content://remote"}});
    // Checked right after the call: no background scan was begun.
    EXPECT_FALSE(state_->scanning());
    EXPECT_EQ(state_->statusMessage(), QStringLiteral("No valid ZIP file paths were selected."));
}

// The sample goes into a folder made for it alone, never to a fixed name in the shared
// temporary folder where another user could have planted a file or a link; a second try
// makes a fresh copy and the first one goes.
TEST_F(FileSelectionScreenTest, TheSampleIsCopiedIntoAPrivateFolderOfItsOwnEachTime) {
    namespace fs = std::filesystem;
    // The sample ships as a Qt resource, and its size is the measure for each copy.
    QFile asset(QStringLiteral(":/assets/data/sample_keep_takeout.zip"));
    ASSERT_TRUE(asset.exists());
    const fs::path victim = archives_ / "victim.txt";
    {
        QFile file(QString::fromStdString(victim.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // Plants a link under the sample's name at the top of the screen's temporary folder, pointing
    // at a file the copy must not overwrite.
    fs::create_symlink(victim, temp_ / "sample_keep_takeout.zip");

    std::vector<fs::path> copies;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        statuses_.clear();
        ASSERT_TRUE(scanSample());
        EXPECT_EQ(statuses_.first(), QStringLiteral("Loading sample data..."));
        EXPECT_EQ(
            state_->statusMessage(),
            QStringLiteral("Scan complete! 12 notes from 1 archive(s). 4 labels were found."));
        EXPECT_TRUE(errorDialogs().isEmpty());
        ASSERT_EQ(harness_.inputs().takeoutArchives().size(), 1);
        const PickedFile& sample = harness_.inputs().takeoutArchives()[0];
        EXPECT_EQ(sample.name, "sample_keep_takeout.zip");
        ASSERT_TRUE(sample.path);
        const fs::path copy = *sample.path;
        EXPECT_EQ(copy.filename(), "sample_keep_takeout.zip");
        // The copy sits in its own subfolder of the temporary folder.
        EXPECT_EQ(copy.parent_path().parent_path(), temp_.path());
        // Only the owner may read, write or enter that subfolder.
        EXPECT_EQ(fs::status(copy.parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(sample.size, asset.size());
        EXPECT_EQ(fs::file_size(copy), static_cast<std::uintmax_t>(asset.size()));
        copies.push_back(copy);
    }
    // Each round gets a new folder, and the first one is removed.
    EXPECT_NE(copies[0].parent_path(), copies[1].parent_path());
    EXPECT_FALSE(fs::exists(copies[0].parent_path())) << "the first copy went with the second";
    // The planted link and its four-byte target are left as they were.
    EXPECT_TRUE(fs::is_symlink(temp_ / "sample_keep_takeout.zip"));
    EXPECT_EQ(fs::file_size(victim), 4u);
    // The sample's four label names, the empty one standing for notes without labels.
    EXPECT_EQ(harness_.inputs().labelNames(),
              (QStringList{QStringLiteral("Ideas"), QString(), QStringLiteral("Recipes"),
                           QStringLiteral("Travel")}));
}

}  // namespace
}  // namespace quillbarge::test
