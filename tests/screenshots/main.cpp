// Renders the README's pictures of the program: the Filters screen after a scan of the
// bundled sample archive, and the Copy notes screen after a finished copy of it into the
// tests' Notion stand-in. Offscreen and with the software renderer, so no display is
// needed:
//   build/tests/render_screenshots docs
// writes docs/filters.png and docs/copy-notes.png. Exits with 1 when a step fails.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>

#include "app/app_main.h"
#include "app/screens/run_screen.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/run_fakes.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/zip_builder.h"

Q_IMPORT_QML_PLUGIN(QuillbargePlugin)

namespace quillbarge::test {
namespace {

// The window is rendered at the launcher's size and scaled down to this width.
constexpr int kPictureWidth = 960;

bool fail(const char* step) {
    std::fprintf(stderr, "render_screenshots: %s\n", step);
    return false;
}

// Saves the window, scaled down, as an 8-bit palette PNG (a screen of flat colours keeps
// its look in 256 colours, at a fraction of the size).
bool savePicture(AppHarness& harness, const QDir& folder, const char* fileName) {
    if (!waitUntil([&] { return !harness.find(QStringLiteral("instructionsSpinner")); }) ||
        !harness.waitForPopupsSettled()) {
        return fail("the screen did not settle");
    }
    QCoreApplication::processEvents();
    harness.view().grabWindow();
    const QImage window = harness.view().grabWindow();
    const QImage picture = window.scaledToWidth(kPictureWidth, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    const QString path = folder.filePath(QString::fromLatin1(fileName));
    if (!picture.save(path, "PNG", 0)) {
        return fail("a picture could not be written");
    }
    std::printf("%s (%dx%d)\n", path.toUtf8().constData(), picture.width(), picture.height());
    return true;
}

// Scrolls the page that holds the named item to its end.
bool scrollToEnd(AppHarness& harness, const char* name) {
    QQuickItem* item = harness.waitFor(QString::fromLatin1(name));
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable")) {
            const qreal end = p->property("contentHeight").toReal() - p->height();
            p->setProperty("contentY", std::max(0.0, end));
            return true;
        }
    }
    return fail("the page to scroll was not found");
}

bool render(const QDir& folder) {
    NotionStandIn stand;
    const std::string page = stand.addSharedPage("Keep Imports");
    TempDir temporary;
    const AppServices services = standInRunServices(stand.baseUrl(), temporary.path());
    AppHarness harness({}, services);

    // Connected to the stand-in as after a verified token.
    harness.connectToNotion(stand.token(), page);

    harness.app().navigator()->push(QStringLiteral("/file-selection"));
    if (!harness.waitForScreen(QStringLiteral("fileSelectionScreen")) ||
        !harness.clickWhenEnabled(QStringLiteral("sampleDataButton")) ||
        !harness.clickWhenEnabled(QStringLiteral("filtersButton")) ||
        !harness.waitForScreen(QStringLiteral("filterScreen"))) {
        return fail("the sample archive was not scanned");
    }
    // The counts, the kind cards and the label chips lie below the instructions.
    if (!scrollToEnd(harness, "labelChips") || !savePicture(harness, folder, "filters.png")) {
        return false;
    }

    if (!harness.clickWhenEnabled(QStringLiteral("copyNotesButton")) ||
        !harness.waitForScreen(QStringLiteral("runScreen"))) {
        return fail("the Copy notes screen did not open");
    }
    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    if (!run || !harness.clickNamed(QStringLiteral("startButton")) ||
        !waitUntil([&] { return run->runInProgress(); }, 60000) ||
        !waitUntil([&] { return !run->runInProgress(); }, 120000)) {
        return fail("the copy run did not finish");
    }
    if (stand.pages().empty()) {
        return fail("the copy run copied nothing");
    }
    return savePicture(harness, folder, "copy-notes.png");
}

}  // namespace
}  // namespace quillbarge::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quillbarge screenshots"));
    quillbarge::prepareQuickStyle();
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: render_screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(arguments.at(1));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "render_screenshots: cannot make %s\n",
                     folder.path().toUtf8().constData());
        return 1;
    }
    return quillbarge::test::render(folder) ? 0 : 1;
}
