// Processor time of the real window while it waits and while it copies: the program's
// window (offscreen, or on the display that DISPLAY names, e.g. under xvfb-run) with the
// renderer the launcher would choose, driven through its own controls:
//   1. the Takeout archives screen's "Select ZIP File(s)", then 10 s with the file
//      dialog open;
//   2. a 100-note archive picked in that dialog and scanned, then 10 s on the idle screen;
//   3. Filters, Copy notes, Start: the whole copy into the Notion stand-in, which answers
//      at most 3 requests a second as Notion does, until the run has completed.
// Figures are the whole process's (the in-process stand-in included) user and system
// time in percent of one core over each phase.
//
// Last line: dialog_cpu_percent=<n> idle_cpu_percent=<n> run_cpu_percent=<n>

#include <sys/resource.h>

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
constexpr auto phase = 10s;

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

struct Figures {
    double dialog = 0;
    double idle = 0;
    double run = 0;
};

bool measure(const std::filesystem::path& folder, Figures& figures) {
    const std::string archive = "takeout-001.zip";
    {
        test::ZipBuilder zip;
        for (int i = 0; i < noteCount; ++i) {
            zip.file("Takeout/Keep/Note " + std::to_string(i) + ".json",
                     test::keepNote("Note " + std::to_string(i)).dump());
        }
        zip.write(folder / archive);
    }
    std::filesystem::create_directories(folder / "tmp");

    test::NotionStandIn::Options paced;
    paced.minimumAnswerInterval = 333ms;
    test::NotionStandIn stand(paced);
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
    {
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
    runEventLoopFor(1s);
    {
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
    if (!completed || run->runStatus() != RunnerStatus::completed ||
        stand.pages().size() != static_cast<std::size_t>(noteCount)) {
        return fail("the run did not complete");
    }
    // The offer to delete the picked archive ends the run; keep it.
    if (driver.waitForPopupOpened(QStringLiteral("deleteOriginalsDialog"))) {
        driver.clickNamed(QStringLiteral("deleteOriginalsNo"));
    }
    test::waitUntil([&] { return !run->runInProgress(); }, 60000);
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
    Figures figures;
    if (!measure(folder.path(), figures)) {
        return 1;
    }
    std::printf("platform=%s renderer=%s notes=%d\n",
                QApplication::platformName().toUtf8().constData(), name(backend), noteCount);
    std::printf("dialog_cpu_percent=%.1f idle_cpu_percent=%.1f run_cpu_percent=%.1f\n",
                figures.dialog, figures.idle, figures.run);
    return 0;
}
