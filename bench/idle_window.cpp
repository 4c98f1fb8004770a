// Processor time of the real window while it waits and while it copies: the program's
// window (offscreen, or on the display that DISPLAY names, e.g. under xvfb-run) with the
// renderer the launcher would choose, driven through its own controls:
//   1. the Takeout archives screen's "Select ZIP File(s)", then 10 s with the file
//      dialog open;
//   2. a 100-note archive picked in that dialog and scanned, then 10 s on the idle screen;
//   3. Filters, Copy notes, Start: the whole copy into the Notion stand-in, which answers
//      at most 3 requests a second as Notion does, until the run has completed;
//   4. "No" to the offer to delete the archive, then 10 s on the finished screen;
//   5. in a new window of the same process, a 5,000-note archive picked, scanned and
//      copied the same way into a stand-in that answers at once, "No" to the offer, then
//      10 s on the finished screen at once and 10 s more from a minute after the run: the
//      screen's log then holds some 15,000 lines, and work left over from the run that
//      grows with the log shows there.
// Figures are the whole process's (the in-process stand-ins included) user and system
// time in percent of one core over each phase.
//
// Last line: dialog_cpu_percent=<n> idle_cpu_percent=<n> run_cpu_percent=<n>
//            run_rest_cpu_percent=<n> large_run_rest_cpu_percent=<n>
//            large_run_later_rest_cpu_percent=<n>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QQuickView>
#include <QTimer>

#include "app/app_main.h"
#include "app/helpers/scene_graph_backend.h"
#include "app/screens/file_selection_screen.h"
#include "app/screens/run_screen.h"
#include "tests/app/harness/window_driver.h"
#include "tests/support/keep_note.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/zip_builder.h"

Q_IMPORT_QML_PLUGIN(QuillbargePlugin)

using namespace quillbarge;
using namespace std::chrono_literals;

namespace {

constexpr int noteCount = 100;
constexpr int largeNoteCount = 5000;
constexpr auto phase = 10s;
// From the end of the large run to the start of its later rest.
constexpr auto laterRestDelay = 60s;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time in percent of one core while the event loop runs as in the program.
class CpuMeter {
  public:
    CpuMeter() : cpu_(processCpuSeconds()), wall_(std::chrono::steady_clock::now()) {}
    double percent() const {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_;
        return 100.0 * (processCpuSeconds() - cpu_) / wall.count();
    }

  private:
    double cpu_;
    std::chrono::steady_clock::time_point wall_;
};

// Runs the event loop for that long, as the program does while nothing happens.
void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds, looking twice a second (not a busy wait,
// so that the bench adds next to nothing to what it measures).
bool runEventLoopUntil(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    poll.start(500ms);
    if (!condition()) {
        loop.exec();
    }
    return condition();
}

bool fail(const char* what) {
    std::fprintf(stderr, "idle_window: %s\n", what);
    return false;
}

bool waitForScreen(test::WindowDriver& driver, const char* name) {
    return test::waitUntil(
               [&] {
                   return driver.currentScreen() &&
                          driver.currentScreen()->objectName() == QLatin1String(name);
               },
               30000) &&
           driver.waitForStackIdle();
}

bool clickWhenEnabled(test::WindowDriver& driver, const char* name) {
    const QString objectName = QString::fromLatin1(name);
    return test::waitUntil(
               [&] {
                   QQuickItem* item = driver.find(objectName);
                   return item && item->isEnabled();
               },
               60000) &&
           driver.clickNamed(objectName);
}

// One copy through one program window, from the Takeout archives screen to the finished
// Copy notes screen.
struct Copy {
    int notes = noteCount;
    // The stand-in's pace (NotionStandIn::Options::minimumAnswerInterval).
    std::chrono::milliseconds answerInterval{0};
    // Whether the waits with the file dialog open and after the scan are measured.
    bool measureWaits = false;
    // Whether a later rest is measured, laterRestDelay after the run.
    bool measureLaterRest = false;
};

struct CopyFigures {
    double dialog = 0;
    double idle = 0;
    double run = 0;
    double rest = 0;
    double laterRest = 0;
};

bool copyThroughWindow(const std::filesystem::path& folder, const Copy& copy,
                       CopyFigures& figures) {
    const std::string archive = "takeout-001.zip";
    {
        test::ZipBuilder zip;
        for (int i = 0; i < copy.notes; ++i) {
            zip.file("Takeout/Keep/Note " + std::to_string(i) + ".json",
                     test::keepNote("Note " + std::to_string(i)).dump());
        }
        zip.write(folder / archive);
    }
    std::filesystem::create_directories(folder / "tmp");

    test::NotionStandIn::Options pace;
    pace.minimumAnswerInterval = copy.answerInterval;
    test::NotionStandIn stand(pace);
    const std::string parent = stand.addSharedPage("Keep Imports");
    std::string plainId;
    for (char c : parent) {
        if (c != '-') {
            plainId += c;
        }
    }

    AppServices services;
    services.notionApiBase = stand.baseUrl();
    services.temporaryDir = QString::fromStdString((folder / "tmp").string());
    services.documentsDir = QString::fromStdString((folder / "tmp").string());
    // The context outlives the view, whose items refer to it.
    std::unique_ptr<AppContext> context;
    QQuickView view;
    view.setTitle(QStringLiteral("Quillbarge"));
    view.setGeometry(10, 10, 1280, 720);
    context = appMain(view, {}, services);
    if (!context) {
        return fail("the window could not be made");
    }
    view.show();
    test::WindowDriver driver(&view);

    // As if the Notion connection screen had been passed.
    UserInputs& inputs = *context->userInputs();
    inputs.setNotionSecret(QString::fromStdString(stand.token()));
    inputs.setNotionPageURI(
        QString::fromStdString("https://www.notion.so/Keep-Imports-" + plainId));
    context->navigator()->push(QStringLiteral("/file-selection"));
    if (!waitForScreen(driver, "fileSelectionScreen")) {
        return fail("the Takeout archives screen did not open");
    }
    auto* files = driver.currentScreen()->findChild<FileSelectionScreenState*>();

    // 1. The file dialog, opened by the screen's own button.
    if (!driver.clickNamed(QStringLiteral("selectZipButton")) ||
        !test::waitUntil([&] { return files->fileDialog() != nullptr; })) {
        return fail("the file dialog did not open");
    }
    QFileDialog* dialog = files->fileDialog();
    dialog->setDirectory(QString::fromStdString(folder.string()));
    runEventLoopFor(1s);  // the dialog lists the folder
    if (copy.measureWaits) {
        CpuMeter meter;
        runEventLoopFor(phase);
        figures.dialog = meter.percent();
    }

    // 2. The archive picked in the dialog and scanned; then the screen waits.
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        field->setText(QString::fromStdString(archive));  // Qt's own dialog
    } else {
        dialog->selectFile(QString::fromStdString((folder / archive).string()));  // the desktop's
    }
    static_cast<QDialog*>(dialog)->accept();
    if (!test::waitUntil([&] { return !files->scanning(); }, 60000) ||
        inputs.takeoutArchives().size() != 1) {
        return fail("the scan did not store the archive");
    }
    if (copy.measureWaits) {
        runEventLoopFor(1s);
        CpuMeter meter;
        runEventLoopFor(phase);
        figures.idle = meter.percent();
    }

    // 3. The copy, from Start until the run has completed.
    if (!clickWhenEnabled(driver, "filtersButton") || !waitForScreen(driver, "filterScreen") ||
        !clickWhenEnabled(driver, "copyNotesButton") || !waitForScreen(driver, "runScreen")) {
        return fail("the Copy notes screen did not open");
    }
    auto* run = driver.currentScreen()->findChild<RunScreenState*>();
    CpuMeter meter;
    if (!driver.clickNamed(QStringLiteral("startButton"))) {
        return fail("Start could not be pressed");
    }
    const bool completed = runEventLoopUntil(
        [&] { return run->runStatus() == RunnerStatus::completed || !run->runInProgress(); },
        10min);
    figures.run = meter.percent();
    const auto runEnd = std::chrono::steady_clock::now();
    if (!completed || run->runStatus() != RunnerStatus::completed ||
        stand.pages().size() != static_cast<std::size_t>(copy.notes)) {
        return fail("the run did not complete");
    }

    // 4. The offer to delete the picked archive ends the run; keep it. Then the finished
    // screen, as the user leaves it.
    if (!driver.waitForPopupOpened(QStringLiteral("deleteOriginalsDialog")) ||
        !driver.clickNamed(QStringLiteral("deleteOriginalsNo")) ||
        !test::waitUntil([&] { return !run->runInProgress(); }, 60000) ||
        !driver.waitForPopupsSettled()) {
        return fail("the offer to delete the archive did not end the run");
    }
    {
        CpuMeter rest;
        runEventLoopFor(phase);
        figures.rest = rest.percent();
    }
    if (copy.measureLaterRest) {
        runEventLoopFor(
            std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                              runEnd + laterRestDelay - std::chrono::steady_clock::now())));
        CpuMeter rest;
        runEventLoopFor(phase);
        figures.laterRest = rest.percent();
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without a display the window is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbarge idle window bench"));
    const SceneGraphBackend backend = chooseSceneGraphBackend();

    test::TempDir folder;
    CopyFigures small;
    Copy paced;
    paced.answerInterval = 333ms;
    paced.measureWaits = true;
    std::filesystem::create_directories(folder.path() / "small");
    if (!copyThroughWindow(folder.path() / "small", paced, small)) {
        return 1;
    }
    // A window of its own: the first copy of a Copy notes screen is what the user sees
    // after a large run, whatever the same screen showed before.
    CopyFigures large;
    Copy unpaced;
    unpaced.notes = largeNoteCount;
    unpaced.measureLaterRest = true;
    std::filesystem::create_directories(folder.path() / "large");
    if (!copyThroughWindow(folder.path() / "large", unpaced, large)) {
        return 1;
    }
    std::printf("platform=%s renderer=%s notes=%d large_notes=%d\n",
                QApplication::platformName().toUtf8().constData(), name(backend), noteCount,
                largeNoteCount);
    std::printf(
        "dialog_cpu_percent=%.1f idle_cpu_percent=%.1f run_cpu_percent=%.1f "
        "run_rest_cpu_percent=%.1f large_run_rest_cpu_percent=%.1f "
        "large_run_later_rest_cpu_percent=%.1f\n",
        small.dialog, small.idle, small.run, small.rest, large.rest, large.laterRest);
    return 0;
}
