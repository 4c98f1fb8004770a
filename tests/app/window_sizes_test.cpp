// Every screen works in a small window as well as in the launcher's: each item that a
// person presses or reads lies inside the window or inside a scrollable area (from where
// it can be scrolled into view), no two of them lie on top of each other, and no text or
// button is narrower than what it shows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include "app/screens/run_screen.h"
#include "engine/runner/isolate_runner.h"
#include "launcher/window_geometry.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/run_fakes.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/zip_builder.h"

namespace quillbarge::test {
namespace {

constexpr qreal kTolerance = 0.5;

QRectF localRect(QQuickItem* item) {
    return QRectF(0, 0, item->width(), item->height());
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(localRect(item));
}

bool within(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() - kTolerance && inner.top() >= outer.top() - kTolerance &&
           inner.right() <= outer.right() + kTolerance &&
           inner.bottom() <= outer.bottom() + kTolerance;
}

QString describe(QQuickItem* item) {
    const QString name = item->objectName().isEmpty()
                             ? QString::fromLatin1(item->metaObject()->className())
                             : item->objectName();
    const QString text = item->property("text").toString();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.left(40));
}

QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2 %3 x %4)")
        .arg(r.x(), 0, 'f', 1)
        .arg(r.y(), 0, 'f', 1)
        .arg(r.width(), 0, 'f', 1)
        .arg(r.height(), 0, 'f', 1);
}

QQuickItem* flickableAbove(QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable")) {
            return p;
        }
    }
    return nullptr;
}

// Empty when the item can be brought into view: it lies inside the window, or inside the
// content of a Flickable that itself can be brought into view. Else why not.
QString whyUnreachable(QQuickItem* item, const QRectF& window) {
    QQuickItem* flickable = flickableAbove(item);
    if (!flickable) {
        const QRectF rect = sceneRect(item);
        return within(window, rect) ? QString()
                                    : QStringLiteral("%1 at %2 lies outside the window")
                                          .arg(describe(item), describe(rect));
    }
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const QRectF rect = item->mapRectToItem(content, localRect(item));
    const QRectF extent(
        flickable->property("originX").toReal(), flickable->property("originY").toReal(),
        std::max(flickable->property("contentWidth").toReal(), flickable->width()),
        std::max(flickable->property("contentHeight").toReal(), flickable->height()));
    if (!within(extent, rect)) {
        return QStringLiteral("%1 at %2 lies outside the scrollable content %3 of %4")
            .arg(describe(item), describe(rect), describe(extent), describe(flickable));
    }
    return whyUnreachable(flickable, window);
}

// Where the item lies in its scrollable page (the content of its nearest Flickable, or the
// window without one), cut by every clipping ancestor inside that page: two items of one
// page overlap there whether or not they are scrolled into view now.
struct Placement {
    QQuickItem* page;
    QRectF rect;
};

Placement placementOf(QQuickItem* item) {
    QQuickItem* flickable = flickableAbove(item);
    QQuickItem* content =
        flickable ? flickable->property("contentItem").value<QQuickItem*>() : nullptr;
    const auto inPage = [&](QQuickItem* i) {
        return content ? i->mapRectToItem(content, localRect(i)) : sceneRect(i);
    };
    QRectF rect = inPage(item);
    for (QQuickItem* p = item->parentItem(); p && p != flickable; p = p->parentItem()) {
        if (p->clip()) {
            rect &= inPage(p);
        }
    }
    if (flickable) {
        return {flickable, rect};
    }
    return {nullptr, rect};
}

// The part of the item that can be seen now: its rectangle in the window, cut by every
// clipping ancestor.
QRectF shownRect(QQuickItem* item) {
    QRectF rect = sceneRect(item);
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip()) {
            rect &= sceneRect(p);
        }
    }
    return rect;
}

// The popup that holds the item, or nothing for the screens beneath the popups.
QQuickItem* layerOf(QQuickItem* item) {
    for (QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->inherits("QQuickPopupItem")) {
            return p;
        }
    }
    return nullptr;
}

bool isAncestor(QQuickItem* ancestor, QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p == ancestor) {
            return true;
        }
    }
    return false;
}

bool isShownThing(QQuickItem* item) {
    return item->inherits("QQuickControl") || item->inherits("QQuickText") ||
           item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
           item->inherits("QQuickImage");
}

void collectNamed(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!item->isVisible() || item->opacity() <= 0.0) {
        return;
    }
    if (!item->objectName().isEmpty()) {
        out.append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collectNamed(child, out);
    }
}

// Why a text item, a button or a row of texts is cut: its content is larger than the
// item, without an ellipsis that says so.
QString whyCut(QQuickItem* item) {
    if (item->inherits("QQuickText")) {
        constexpr int elideNone = 3;
        if (item->property("elide").toInt() != elideNone) {
            return {};
        }
        const qreal contentWidth = item->property("contentWidth").toReal();
        const qreal contentHeight = item->property("contentHeight").toReal();
        if (contentWidth > item->width() + 1 || contentHeight > item->height() + 1) {
            return QStringLiteral("%1 shows %2 x %3 in %4 x %5")
                .arg(describe(item))
                .arg(contentWidth)
                .arg(contentHeight)
                .arg(item->width())
                .arg(item->height());
        }
    } else if (item->inherits("QQuickButton") || item->inherits("QQuickRow")) {
        // A row of texts (a counter) shows its texts side by side in its width.
        if (item->width() + 1 < item->implicitWidth()) {
            return QStringLiteral("%1 is %2 wide but needs %3")
                .arg(describe(item))
                .arg(item->width())
                .arg(item->implicitWidth());
        }
    }
    return {};
}

// Checks the window as it is now; on a failure the window is saved as a picture in the
// temporary folder and its path given.
void expectLaidOut(AppHarness& harness, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    ASSERT_TRUE(harness.waitForStackIdle());
    ASSERT_TRUE(harness.waitForPopupsSettled());
    // Markdown assets load after the screen: wait for them, then let the window lay out.
    ASSERT_TRUE(waitUntil([&] { return !harness.find(QStringLiteral("instructionsSpinner")); }));
    QCoreApplication::processEvents();
    harness.view().grabWindow();

    QQuickItem* root = harness.view().contentItem();
    const QRectF window(0, 0, harness.view().width(), harness.view().height());
    QList<QQuickItem*> named;
    collectNamed(root, named);

    QStringList faults;
    QList<QQuickItem*> shown;
    for (QQuickItem* item : named) {
        if (item->width() <= 0 || item->height() <= 0) {
            continue;
        }
        if (const QString why = whyUnreachable(item, window); !why.isEmpty()) {
            faults << why;
        }
        if (const QString why = whyCut(item); !why.isEmpty()) {
            faults << why;
        }
        if (isShownThing(item) && !placementOf(item).rect.isEmpty()) {
            shown.append(item);
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QQuickItem* a = shown[i];
            QQuickItem* b = shown[j];
            const Placement pa = placementOf(a);
            const Placement pb = placementOf(b);
            if (layerOf(a) != layerOf(b) || isAncestor(a, b) || isAncestor(b, a)) {
                continue;
            }
            // Items of one page meet wherever they lie in it; items of different pages
            // only where both can be seen now.
            const QRectF overlap =
                pa.page == pb.page ? pa.rect & pb.rect : shownRect(a) & shownRect(b);
            if (overlap.width() > 1 && overlap.height() > 1) {
                faults << QStringLiteral("%1 and %2 overlap at %3")
                              .arg(describe(a), describe(b), describe(overlap));
            }
        }
    }
    if (!faults.isEmpty()) {
        const QString picture = QDir::temp().filePath(
            QStringLiteral("quillbarge-%1-%2x%3.png")
                .arg(QString(where).replace(QLatin1Char(' '), QLatin1Char('-')))
                .arg(harness.view().width())
                .arg(harness.view().height()));
        harness.view().grabWindow().save(picture);
        ADD_FAILURE() << faults.join(QLatin1Char('\n')).toStdString() << "\n(window saved as "
                      << picture.toStdString() << ")";
    }
}

// The Copy notes screen's five counters lie on one line.
void expectCountersOnOneLine(AppHarness& harness) {
    QQuickItem* first = harness.find(QStringLiteral("archivesCounter"));
    ASSERT_NE(first, nullptr);
    for (const char* name : {"notesCopiedCounter", "notesSkippedCounter",
                             "attachmentsCopiedCounter", "attachmentsSkippedCounter"}) {
        QQuickItem* counter = harness.find(QString::fromLatin1(name));
        ASSERT_NE(counter, nullptr) << name;
        EXPECT_EQ(sceneRect(counter).top(), sceneRect(first).top())
            << name << " \"" << counter->property("text").toString().toStdString() << "\"";
    }
}

struct WindowSize {
    QSize size;
};

void PrintTo(const WindowSize& window, std::ostream* os) {
    *os << window.size.width() << " x " << window.size.height();
}

class WindowSizes : public ::testing::TestWithParam<WindowSize> {};

// The road through every screen, with the sample archive scanned, many labels, and a
// finished copy run with its counters and a long log; the drawer and the Settings and
// About screens on the way.
TEST_P(WindowSizes, EveryScreenKeepsItsItemsInReachApartAndWhole) {
    NotionStandIn stand;
    const std::string page = stand.addSharedPage("Keep Imports");
    TempDir temporary;
    const AppServices services = standInRunServices(stand.baseUrl(), temporary.path());
    AppHarness harness({}, services, GetParam().size);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("welcomeScreen")));
    expectLaidOut(harness, QStringLiteral("Welcome"));

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("drawerButton")));
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
    expectLaidOut(harness, QStringLiteral("drawer"));
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("drawerSettings")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("settingsScreen")));
    expectLaidOut(harness, QStringLiteral("Settings"));
    harness.app().navigator()->pop();
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("welcomeScreen")));
    harness.app().navigator()->push(QStringLiteral("/about"));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("aboutScreen")));
    ASSERT_NE(harness.waitFor(QStringLiteral("aboutHtml")), nullptr);
    expectLaidOut(harness, QStringLiteral("About"));
    harness.app().navigator()->pop();

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("agreeCheckBox")));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("notionLoginButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("notionAuthScreen")));
    expectLaidOut(harness, QStringLiteral("Notion connection"));

    // The connection as a verified token leaves it, then the sample archive scanned.
    harness.connectToNotion(stand.token(), page);
    harness.app().navigator()->push(QStringLiteral("/file-selection"));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("fileSelectionScreen")));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("sampleDataButton")));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem* next = harness.find(QStringLiteral("filtersButton"));
            return next && next->isEnabled();
        },
        60000));
    ASSERT_NE(harness.find(QStringLiteral("zipFileTile")), nullptr);
    expectLaidOut(harness, QStringLiteral("Takeout archives"));

    // Many labels, some of them long, beside the sample's own; each holds note 1.
    LabelIndex labels = harness.inputs().labelsInvertedIndex();
    for (int i = 0; i < 40; ++i) {
        labels.insert(i % 7 == 0 ? QStringLiteral("A rather long label name number %1 for the "
                                                  "things that matter")
                                       .arg(i)
                                 : QStringLiteral("Label %1").arg(i),
                      NoteSet{1});
    }
    harness.inputs().setLabelsInvertedIndex(labels);
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("filtersButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("filterScreen")));
    expectLaidOut(harness, QStringLiteral("Filters"));

    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("copyNotesButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    expectLaidOut(harness, QStringLiteral("Copy notes before the run"));
    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitUntil([&] { return run->runInProgress(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !run->runInProgress(); }, 120000));
    for (int i = 0; i < 30; ++i) {
        harness.app().logger()->info(
            QStringLiteral("A long line of the log, number %1, that has to wrap in a narrow "
                           "window rather than run out of it: Takeout/Keep/%1 a note with a "
                           "rather long title.json")
                .arg(i));
    }
    ASSERT_TRUE(waitUntil([&] { return run->logRecords().size() >= 30; }));
    expectLaidOut(harness, QStringLiteral("Copy notes after the run"));
    expectCountersOnOneLine(harness);

    // An offer to delete many archives (a large export comes in many parts): the list
    // scrolls inside the dialog and both answers stay in reach.
    QStringList parts;
    for (int i = 1; i <= 40; ++i) {
        parts << QStringLiteral("takeout-20261216T101010Z-%1.zip").arg(i, 3, 10, QLatin1Char('0'));
    }
    emit run->deleteOriginalsRequested(parts);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("deleteOriginalsDialog")));
    expectLaidOut(harness, QStringLiteral("offer to delete 40 archives"));
    QQuickItem* offer = harness.find(QStringLiteral("deleteOriginalsScroller"));
    ASSERT_NE(offer, nullptr);
    QTest::keyClick(&harness.view(), Qt::Key_PageDown);
    EXPECT_GT(offer->property("contentY").toReal(), 0.0) << "Page Down scrolls the list";
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("deleteOriginalsNo")));
    ASSERT_TRUE(harness.waitForPopupsSettled());

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("drawerButton")));
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
    expectLaidOut(harness, QStringLiteral("drawer over Copy notes"));
}

// A large export: counts of four figures, their five counters still on one line whole.
TEST_P(WindowSizes, TheCountersOfALargeExportStayOnOneLine) {
    NotionStandIn stand;
    const std::string page = stand.addSharedPage("Keep Imports");
    TempDir temporary;
    ScriptedWorker worker;
    AppServices services = standInRunServices(stand.baseUrl(), temporary.path());
    services.uploadWorkerEntry = worker.entry();
    AppHarness harness({}, services, GetParam().size);
    harness.connectToNotion(stand.token(), page);
    harness.inputs().setSelectedNotesCount(2345);
    harness.app().navigator()->push(QStringLiteral("/run"));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitUntil([&] { return worker.commands().size() == 1; }));

    RunCounters counters;
    counters.archivesCount = 12;
    counters.notesCount = 2301;
    counters.skippedNotesCount = 44;
    counters.attachmentsCount = 1876;
    counters.skippedAttachmentsCount = 1290;
    worker.send(Value(runnerMessage("Uploading note \"Bread ratio\"...", MessageStatus::info,
                                    RunnerStatus::running, counters)));
    ASSERT_TRUE(waitUntil([&] {
        return harness.textOf(QStringLiteral("attachmentsSkippedCounter")) ==
               QLatin1String("Attachments skipped: 1290");
    }));
    expectLaidOut(harness, QStringLiteral("Copy notes of a large export"));
    expectCountersOnOneLine(harness);
}

TEST(LauncherWindow, OpensAtTheScaledSizeAndNeverBeyondTheScreen) {
    struct Row {
        const char* name;
        double dpiFactor;
        QRect available;
        QRect expected;
    };
    const Row rows[] = {
        {"a large screen", 1.0, {0, 0, 1920, 1040}, {10, 10, 1280, 720}},
        {"120 DPI, truncated", 1.25, {0, 0, 2560, 1400}, {12, 12, 1600, 900}},
        {"a 2560 x 1440 screen at twice the scale", 1.0, {0, 0, 1280, 720}, {10, 10, 1270, 710}},
        {"a screen narrower than the window", 1.0, {0, 0, 1024, 768}, {10, 10, 1014, 720}},
        {"no screen", 1.0, QRect(), {10, 10, 1280, 720}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(launcherWindowGeometry(row.dpiFactor, row.available), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizes,
                         ::testing::Values(WindowSize{{900, 600}},
                                           WindowSize{AppHarness::launcherSize}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return std::to_string(info.param.size.width()) + "x" +
                                    std::to_string(info.param.size.height());
                         });

}  // namespace
}  // namespace quillbarge::test
