// The program with the keyboard alone: the whole road by key events, the focus mark on
// every kind of control, and pages that follow the focus and Page Up / Page Down.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/helpers/error.h"
#include "app/screens/file_selection_screen.h"
#include "app/screens/filter_screen.h"
#include "app/screens/run_screen.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/run_fakes.h"
#include "tests/app/recording_url_launcher.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/zip_builder.h"

namespace quillbarge::test {
namespace {

QQuickItem* focused(AppHarness& harness) {
    return harness.view().activeFocusItem();
}

void press(AppHarness& harness, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&harness.view(), key, modifiers);
}

// Presses Tab until the visible, enabled control of that name holds the focus (waiting
// for it to appear and become enabled first); false when Tab never reaches it.
bool tabTo(AppHarness& harness, const QString& objectName) {
    if (!waitUntil(
            [&] {
                QQuickItem* item = harness.find(objectName);
                return item && item->isEnabled();
            },
            60000)) {
        return false;
    }
    harness.waitForStackIdle();
    harness.waitForPopupsSettled();
    for (int presses = 0; presses < 250; ++presses) {
        QQuickItem* item = focused(harness);
        if (item && item->objectName() == objectName && item->isVisible()) {
            return true;
        }
        press(harness, Qt::Key_Tab);
    }
    return false;
}

// Presses and releases the key by delivering both events to the window at once, with no
// turn of the event loop, so no frame is drawn in between.
void deliverAtOnce(AppHarness& harness, Qt::Key key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&harness.view(), &event);
    }
}

// True once the focus is on the visible control of that name.
bool focusLandsOn(AppHarness& harness, const char* objectName) {
    return waitUntil([&] {
        QQuickItem* item = focused(harness);
        return item && item->objectName() == QLatin1String(objectName) && item->isVisible();
    });
}

TEST(KeyboardRoad, TheWholeRoadIsTakenWithKeysAlone) {
    NotionStandIn stand;
    stand.addSharedPage("Keep Imports");
    TempDir temporary;
    AppHarness harness({}, standInRunServices(stand.baseUrl(), temporary.path()));

    // Welcome opens on the agreement: Space on arrival ticks it.
    ASSERT_TRUE(focusLandsOn(harness, "agreeCheckBox"));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.find(QStringLiteral("agreeCheckBox"))->property("checked").toBool());
    // A statement opens by Return and gives the focus back to its link when it closes.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("privacyPolicyLink")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("statementDialog")));
    press(harness, Qt::Key_Escape);
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "privacyPolicyLink"));

    // On to the connection screen by Return.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("notionLoginButton")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("notionAuthScreen")));

    // The token typed on arrival goes into its field; Return in the field goes on.
    ASSERT_TRUE(focusLandsOn(harness, "tokenField"));
    for (char c : stand.token()) {
        QTest::keyClick(&harness.view(), c);
    }
    ASSERT_EQ(harness.textOf(QStringLiteral("tokenField")), QString::fromStdString(stand.token()));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("fileSelectionScreen")));
    EXPECT_TRUE(focusLandsOn(harness, "selectZipButton"));

    // A damaged archive picked by Space on arrival: its error opens on "OK", and Return
    // there gives the focus back to the button that picked it.
    auto* selection = harness.currentScreen()->findChild<FileSelectionScreenState*>();
    ASSERT_NE(selection, nullptr);
    const QString damaged = QString::fromStdString((temporary.path() / "damaged.zip").string());
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no zip archive");
    file.close();
    selection->setFilePicker(
        [damaged] { return std::optional<QStringList>(QStringList{damaged}); });
    ASSERT_TRUE(focusLandsOn(harness, "selectZipButton"));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("errorDialog")));
    EXPECT_TRUE(focusLandsOn(harness, "errorDialogOk"));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "selectZipButton"));

    // The sample archive by Space; "Filters" by Return once the scan is done.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("sampleDataButton")));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(tabTo(harness, QStringLiteral("filtersButton")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("filterScreen")));
    EXPECT_TRUE(focusLandsOn(harness, "pinnedKindCard"));

    // A kind card and a label chip toggled by Space: the choice, the count and the card's
    // own box follow, and the card keeps the focus.
    const QString before = harness.textOf(QStringLiteral("selectedCountText"));
    ASSERT_TRUE(tabTo(harness, QStringLiteral("trashedKindCard")));
    QQuickItem* trashed = focused(harness);
    ASSERT_FALSE(harness.inputs().selectedTrashed());
    press(harness, Qt::Key_Space);
    EXPECT_TRUE(harness.inputs().selectedTrashed());
    EXPECT_TRUE(trashed->property("checked").toBool());
    EXPECT_EQ(focused(harness), trashed);
    const QString withTrashed = harness.textOf(QStringLiteral("selectedCountText"));
    EXPECT_NE(withTrashed, before);

    ASSERT_TRUE(tabTo(harness, QStringLiteral("labelChip0")));
    QQuickItem* chip = focused(harness);
    const QString firstLabel = harness.inputs().labelsInvertedIndex().begin()->first;
    ASSERT_TRUE(harness.inputs().isLabelSelected(firstLabel));
    press(harness, Qt::Key_Space);
    EXPECT_FALSE(harness.inputs().isLabelSelected(firstLabel));
    EXPECT_FALSE(chip->property("checked").toBool());
    EXPECT_EQ(focused(harness), chip);
    const QString withoutLabel = harness.textOf(QStringLiteral("selectedCountText"));
    EXPECT_NE(withoutLabel, withTrashed);
    const auto chosen = static_cast<qint64>(harness.inputs().selectedNotes().size());
    EXPECT_EQ(withoutLabel, chosen == 1 ? QStringLiteral("1 note selected!")
                                        : QStringLiteral("%1 notes selected!").arg(chosen));

    // Page Down moves the page, never the focus.
    press(harness, Qt::Key_PageDown);
    EXPECT_EQ(focused(harness), chip);
    ASSERT_TRUE(tabTo(harness, QStringLiteral("copyNotesButton")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    EXPECT_EQ(harness.inputs().selectedNotesCount(), chosen);

    // The copy: Start by Space on arrival, and Start gives the focus to Pause. Notion's
    // first answer is late, so the run is paused before it can end.
    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(focusLandsOn(harness, "startButton"));
    stand.injectFault("", "*", StandInFault::delayHead(std::chrono::seconds(3)));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(focusLandsOn(harness, "pauseButton"));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return run->runStatusName() == QLatin1String("paused"); }));

    // "Stop processing?" opens on "Cancel"; Return keeps the run and gives the focus back
    // to Stop.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("stopButton")));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("stopDialog")));
    EXPECT_TRUE(focusLandsOn(harness, "stopDialogCancel"));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "stopButton"));
    EXPECT_EQ(run->runStatusName(), QStringLiteral("paused"));

    // Resumed, the run ends, and the focus goes back to Start; what reaches Notion is the
    // choice made by keys.
    press(harness, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(focusLandsOn(harness, "pauseButton"));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(waitForCompletedRun(*run));
    EXPECT_EQ(static_cast<qint64>(stand.pages().size()), chosen);
    EXPECT_TRUE(focusLandsOn(harness, "startButton"));

    // "Delete original files?" opens on "No"; Return keeps the files.
    emit run->deleteOriginalsRequested({QStringLiteral("takeout-001.zip")});
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("deleteOriginalsDialog")));
    EXPECT_TRUE(focusLandsOn(harness, "deleteOriginalsNo"));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "startButton"));

    // The drawer by Space, its Settings entry by Return, and back by Return.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("drawerButton")));
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
    ASSERT_TRUE(tabTo(harness, QStringLiteral("drawerSettings")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("settingsScreen")));
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "squashCheckBox"));
    ASSERT_TRUE(tabTo(harness, QStringLiteral("backButton")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    // Back where it was: the drawer's button holds the focus again.
    EXPECT_TRUE(focusLandsOn(harness, "drawerButton"));

    // About has no control below its title bar: it opens on its back arrow.
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
    ASSERT_TRUE(tabTo(harness, QStringLiteral("drawerAbout")));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("aboutScreen")));
    EXPECT_TRUE(focusLandsOn(harness, "backButton"));
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    EXPECT_TRUE(focusLandsOn(harness, "drawerButton"));
    // Escape closes the drawer, and the focus is back on the button that opened it.
    press(harness, Qt::Key_Space);
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
    press(harness, Qt::Key_Escape);
    ASSERT_TRUE(harness.waitForPopupsSettled());
    EXPECT_TRUE(focusLandsOn(harness, "drawerButton"));
}

TEST(KeyboardLinks, ALinkOfAHelpTextIsAFocusStopThatOpensByReturnOrSpace) {
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    AppServices services;
    services.urlLauncher = launcher;
    AppHarness harness({}, services);

    ASSERT_TRUE(tabTo(harness, QStringLiteral("instructionsLink")));
    QQuickItem* stop = focused(harness);
    // The stop lies over the link's own text.
    QQuickItem* text = harness.find(QStringLiteral("instructionsText"));
    ASSERT_NE(text, nullptr);
    const QPointF middle = text->mapFromItem(stop, QPointF(stop->width() / 2, stop->height() / 2));
    QString target;
    ASSERT_TRUE(QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, target),
                                          Q_ARG(qreal, middle.x()), Q_ARG(qreal, middle.y())));
    EXPECT_EQ(target, QStringLiteral("https://takeout.google.com/"));

    press(harness, Qt::Key_Return);
    press(harness, Qt::Key_Space);
    EXPECT_EQ(launcher->launched, (QList<QUrl>{QUrl(target), QUrl(target)}));
    EXPECT_EQ(focused(harness), stop);
}

// Six notes, each with a label of its own, and many more labels: the Filters page is
// taller than a small window.
void fillLongIndex(UserInputs& inputs, int labels) {
    LabelIndex index;
    for (int i = 0; i < labels; ++i) {
        index.insert(QStringLiteral("Label %1").arg(i), NoteSet{i % 6 + 1});
    }
    inputs.setLabelsInvertedIndex(std::move(index));
    inputs.setPinnedNotes(NoteSet{1});
    inputs.setArchivedNotes(NoteSet{2});
    inputs.setTrashedNotes(NoteSet{3});
    inputs.setOtherNotes(NoteSet{4, 5, 6});
}

// Every visible text of the window.
QList<QQuickItem*> textsOf(QQuickItem* item) {
    QList<QQuickItem*> texts;
    if (!item->isVisible()) {
        return texts;
    }
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
        item->inherits("QQuickTextInput")) {
        texts.append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        texts.append(textsOf(child));
    }
    return texts;
}

// The least room between the focus ring and the words beside it.
constexpr qreal kRingGap = 3.0;

// Openers of the dialogs whose buttons take the ring; each waits until its dialog stands
// open on the current screen.
bool openStopDialog(AppHarness& harness) {
    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    if (!run) {
        return false;
    }
    emit run->stopConfirmationRequested();
    return harness.waitForPopupOpened(QStringLiteral("stopDialog"));
}

bool openDeleteOriginalsDialog(AppHarness& harness) {
    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    if (!run) {
        return false;
    }
    emit run->deleteOriginalsRequested({QStringLiteral("takeout-001.zip")});
    return harness.waitForPopupOpened(QStringLiteral("deleteOriginalsDialog"));
}

bool openErrorDialog(AppHarness& harness) {
    recordAndShowError(QStringLiteral("Scan Error"), QStringLiteral("The archive is damaged."),
                       harness.currentScreen());
    return harness.waitForPopupOpened(QStringLiteral("errorDialog"));
}

// The first point of the window's picture, within the rows and columns of the box (in
// window units), that holds the ink of words: clearly darker than the white page and
// grey, unlike the indigo of the ring and the blue of a link.
std::optional<QPoint> inkWithin(const QImage& shot, const QRectF& box) {
    const qreal ratio = shot.devicePixelRatio();
    // Only whole pixels inside the box.
    const int left = static_cast<int>(std::ceil(box.left() * ratio));
    const int right = static_cast<int>(std::floor(box.right() * ratio));
    const int top = static_cast<int>(std::ceil(box.top() * ratio));
    const int bottom = static_cast<int>(std::floor(box.bottom() * ratio));
    for (int y = std::max(top, 0); y < std::min(bottom, shot.height()); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, shot.width()); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            if (qGray(colour.rgb()) < 160 && std::abs(colour.blue() - colour.red()) < 48) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

// The first and last columns of the window's picture in which the ring is drawn, along the
// rows of the box (in window units): where the window drawn with the ring differs from the
// same window drawn without it, within a few pixels of where the ring is laid out (so that
// anything else that the window redraws meanwhile, elsewhere on the line, is not taken
// for it).
std::optional<std::pair<int, int>> drawnColumns(AppHarness& harness, QQuickItem* ring,
                                                const QRectF& box) {
    const QImage withRing = harness.view().grabWindow();
    ring->setOpacity(0);
    const QImage withoutRing = harness.view().grabWindow();
    ring->setOpacity(1);
    const qreal ratio = withRing.devicePixelRatio();
    const int top = std::max(static_cast<int>(std::ceil(box.top() * ratio)), 0);
    const int bottom =
        std::min(static_cast<int>(std::floor(box.bottom() * ratio)), withRing.height());
    const QRectF laidOut = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    constexpr qreal reach = 4;
    const int left = std::max(static_cast<int>(std::floor((laidOut.left() - reach) * ratio)), 0);
    const int right = std::min(static_cast<int>(std::ceil((laidOut.right() + reach) * ratio)),
                               withRing.width());
    std::optional<std::pair<int, int>> columns;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (withRing.pixel(x, y) != withoutRing.pixel(x, y)) {
                columns = columns
                              ? std::pair(std::min(columns->first, x), std::max(columns->second, x))
                              : std::pair(x, x);
            }
        }
    }
    return columns;
}

struct MarkCase {
    const char* kind;
    const char* route;
    const char* name;
    bool openDrawer = false;
    // The ring is white on the indigo title bar, indigo elsewhere.
    bool onTitleBar = false;
    // Opens the dialog that holds the control.
    bool (*openDialog)(AppHarness&) = nullptr;
};

TEST(FocusMark, EveryKindOfControlShowsTheRingWhenFocusedByKeyboard) {
    const MarkCase cases[] = {
        {"check box", "/", "agreeCheckBox"},
        {"link in a line of words, between words", "/", "privacyPolicyLink"},
        {"link in a line of words, before punctuation", "/", "termsOfUseLink"},
        {"link in a help text, before punctuation", "/", "instructionsLink"},
        {"link in a help text, before a space", "/file-selection", "instructionsLink"},
        {"title bar button", "/", "drawerButton", false, true},
        {"filled button", "/file-selection", "selectZipButton"},
        {"outlined button", "/notion-auth", "backButton"},
        {"text field", "/notion-auth", "tokenField"},
        {"tool button in a field", "/notion-auth", "showTokenButton"},
        {"kind card at a page's edge", "/filter", "pinnedKindCard"},
        {"label chip", "/filter", "labelChip1"},
        {"link of the label line", "/filter", "selectNoneLink"},
        {"flat button", "/run", "filtersButton"},
        {"slider", "/settings", "httpTimeoutSlider"},
        {"check box of a settings row", "/settings", "squashCheckBox"},
        {"back arrow of the title bar", "/settings", "backButton", false, true},
        {"drawer entry", "/filter", "drawerAbout", true},
        {"red button of a dialog", "/run", "stopDialogStop", false, false, openStopDialog},
        {"button of a dialog with a list", "/run", "deleteOriginalsYes", false, false,
         openDeleteOriginalsDialog},
        {"button of an alert", "/file-selection", "errorDialogOk", false, false, openErrorDialog},
    };
    const QColor indigo("#3f51b5");
    const QColor white(Qt::white);
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.kind);
        AppHarness harness;
        fillLongIndex(harness.inputs(), 3);
        harness.inputs().setSelectedNotesCount(1);
        if (QLatin1String(c.route) != QLatin1String("/")) {
            harness.app().navigator()->push(QString::fromLatin1(c.route));
        }
        ASSERT_TRUE(harness.waitForStackIdle());
        if (c.openDrawer) {
            ASSERT_TRUE(tabTo(harness, QStringLiteral("drawerButton")));
            press(harness, Qt::Key_Space);
            ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
        }
        if (c.openDialog) {
            ASSERT_TRUE(c.openDialog(harness));
        }
        // Reached by Tab, also the control that the screen opens on.
        press(harness, Qt::Key_Tab);
        ASSERT_TRUE(tabTo(harness, QString::fromLatin1(c.name)));
        QQuickItem* control = focused(harness);

        QQuickItem* ring = harness.find(QStringLiteral("focusRing"));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->parentItem(), control);
        EXPECT_EQ(ring->property("border").value<QObject*>()->property("width").toReal(), 2.0);
        EXPECT_EQ(ring->property("border").value<QObject*>()->property("color").value<QColor>(),
                  c.onTitleBar ? white : indigo);
        // Around the control's visible body: a button's background, the box of a check box
        // whose words stand beside it, else the whole item.
        QQuickItem* body = control;
        if (control->inherits("QQuickButton")) {
            body = control->property("background").value<QQuickItem*>();
        } else if (control->inherits("QQuickCheckBox") &&
                   control->property("text").toString().isEmpty()) {
            body = control->property("indicator").value<QQuickItem*>();
        }
        const QRectF bodyBox = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
        const QRectF ringBox = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        EXPECT_TRUE(ringBox.contains(bodyBox));
        EXPECT_LE(ringBox.width() - bodyBox.width(), 12.0);
        EXPECT_LE(ringBox.height() - bodyBox.height(), 12.0);
        EXPECT_GT(bodyBox.width(), 0.0);
        // Nothing of it is cut off at the side by a page that clips its content.
        for (QQuickItem* clip = control->parentItem(); clip; clip = clip->parentItem()) {
            if (clip->clip()) {
                const QRectF bounds =
                    clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height()));
                EXPECT_GE(ringBox.left(), bounds.left());
                EXPECT_LE(ringBox.right(), bounds.right());
            }
        }

        // It keeps clear of the words on its line, other than those it lies over (a link
        // of a help text) and those of its own sentence (a link in a line of words); in a
        // popup, of the popup's words.
        const bool inSentence = control->parentItem()->inherits("QQuickFlow");
        QQuickItem* surface = control;
        while (surface->parentItem() && !surface->inherits("QQuickPopupItem")) {
            surface = surface->parentItem();
        }
        bool overText = false;
        for (QQuickItem* text : textsOf(surface)) {
            const QRectF words = text->mapRectToScene(text->boundingRect());
            if (text->inherits("QQuickTextEdit") && text->parentItem() == control->parentItem() &&
                words.intersects(bodyBox)) {
                overText = true;
            }
            if (text == control || control->isAncestorOf(text) || words.intersects(bodyBox) ||
                (inSentence && text->parentItem() == control->parentItem()) ||
                words.center().y() <= ringBox.top() || words.center().y() >= ringBox.bottom()) {
                continue;
            }
            EXPECT_GE(std::max(words.left() - ringBox.right(), ringBox.left() - words.right()),
                      kRingGap)
                << "beside \"" << text->property("text").toString().toStdString() << "\"";
        }
        if (overText || inSentence) {
            // The words beside a link (those of the help text it lies over, or of its own
            // sentence) are looked for in the drawn window, along the link's line from the
            // link out to the gap beyond the ring as drawn, on either side: a ring drawn on
            // whole pixels may reach further than it is laid out.
            const std::optional<std::pair<int, int>> drawn = drawnColumns(harness, ring, bodyBox);
            ASSERT_TRUE(drawn);
            const QImage shot = harness.view().grabWindow();
            const qreal ratio = shot.devicePixelRatio();
            const qreal drawnLeft = drawn->first / ratio;
            const qreal drawnRight = (drawn->second + 1) / ratio;
            EXPECT_LE(drawnLeft, bodyBox.left());
            EXPECT_GE(drawnRight, bodyBox.right());
            for (const QRectF& side :
                 {QRectF(QPointF(drawnLeft - kRingGap, bodyBox.top()), bodyBox.bottomLeft()),
                  QRectF(bodyBox.topRight(), QPointF(drawnRight + kRingGap, bodyBox.bottom()))}) {
                const std::optional<QPoint> ink = inkWithin(shot, side);
                EXPECT_FALSE(ink) << "ink at " << ink->x() << "," << ink->y();
            }
        }
        if (c.openDrawer) {
            // The entry's highlight stays on the entry: the header above it keeps its colour.
            QQuickItem* header = harness.find(QStringLiteral("drawerHeader"));
            ASSERT_NE(header, nullptr);
            const QPoint inHeader = header->mapToScene(QPointF(header->width() / 2, 8)).toPoint();
            const QColor headerColour = header->property("color").value<QColor>();
            EXPECT_FALSE(waitUntil(
                [&] { return harness.view().grabWindow().pixelColor(inHeader) != headerColour; },
                600));
        }

        // A pointer press ends the keyboard's mark.
        QTest::mousePress(&harness.view(), Qt::LeftButton, {}, QPoint(2, 700));
        QTest::mouseRelease(&harness.view(), Qt::LeftButton, {}, QPoint(2, 700));
        EXPECT_TRUE(waitUntil([&] { return !harness.find(QStringLiteral("focusRing")); }));
    }
}

// The scrolling part of the Filters page.
QQuickItem* filtersPage(AppHarness& harness) {
    QQuickItem* chip = harness.find(QStringLiteral("labelChip0"));
    for (QQuickItem* item = chip; item; item = item->parentItem()) {
        if (item->inherits("QQuickFlickable")) {
            return item;
        }
    }
    return nullptr;
}

bool liesInside(QQuickItem* item, QQuickItem* page) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF view = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    return view.contains(box);
}

TEST(KeyboardScrolling, APageFollowsTheFocusAndScrollsByPage) {
    AppHarness harness;
    harness.view().resize(900, 600);
    fillLongIndex(harness.inputs(), 120);
    // With the keyboard in use, the page opens scrolled to its first control, which lies
    // below the help text.
    press(harness, Qt::Key_Tab);
    harness.app().navigator()->push(QStringLiteral("/filter"));
    ASSERT_TRUE(harness.waitForStackIdle());
    QQuickItem* page = filtersPage(harness);
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->property("contentHeight").toReal(), 2 * page->height());
    ASSERT_TRUE(focusLandsOn(harness, "pinnedKindCard"));
    EXPECT_TRUE(waitUntil([&] { return liesInside(focused(harness), page); }));

    // Tab to a chip far below the fold: the page has scrolled it into view.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("labelChip100")));
    QQuickItem* chip = focused(harness);
    EXPECT_TRUE(liesInside(chip, page));
    const qreal followed = page->property("contentY").toReal();
    EXPECT_GT(followed, 0.0);

    // Page Up and Page Down move the page by about its height, within its content.
    press(harness, Qt::Key_PageUp);
    const qreal up = page->property("contentY").toReal();
    EXPECT_LT(up, followed);
    EXPECT_GT(followed - up, page->height() / 2);
    press(harness, Qt::Key_PageDown);
    EXPECT_EQ(page->property("contentY").toReal(), followed);
    for (int i = 0; i < 20; ++i) {
        press(harness, Qt::Key_PageDown);
    }
    EXPECT_EQ(page->property("contentY").toReal(),
              page->property("contentHeight").toReal() - page->height());
    EXPECT_EQ(focused(harness), chip);

    // From the bottom row, outside the scrolling part, Page Up scrolls the page as well.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("copyNotesButton")));
    const qreal atBottom = page->property("contentY").toReal();
    press(harness, Qt::Key_PageUp);
    EXPECT_LT(page->property("contentY").toReal(), atBottom);

    // Tab and Page Up that both arrive before the window draws its next frame: the page
    // stays where Page Up put it when that frame comes, though the control that took the
    // focus is scrolled into view once more with it.
    ASSERT_TRUE(tabTo(harness, QStringLiteral("labelChip100")));
    deliverAtOnce(harness, Qt::Key_Tab);
    ASSERT_EQ(focused(harness)->objectName(), QStringLiteral("labelChip101"));
    const qreal shown = page->property("contentY").toReal();
    deliverAtOnce(harness, Qt::Key_PageUp);
    const qreal moved = page->property("contentY").toReal();
    ASSERT_LT(moved, shown);
    emit harness.view().afterAnimating();  // the next frame
    EXPECT_EQ(page->property("contentY").toReal(), moved);
}

}  // namespace
}  // namespace quillbarge::test
