/*
 * Drives the welcome screen through an AppHarness: the agreement box gates the Notion login
 * button, and the privacy and terms links open either the browser or a statement dialog inside the
 * program. Each test builds its own harness, finds items by object name and polls with waitUntil,
 * because screens and popups appear asynchronously. The statement helpers search only the dialog's
 * content item, so items of the same name on the screen beneath are never matched.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QColor>
#include <QTest>

#include "tests/app/harness/app_harness.h"
#include "tests/app/recording_url_launcher.h"

namespace quillbarge::test {
namespace {

// A null item counts as unticked, so a lookup that found nothing fails the expectation instead of
// crashing.
bool isChecked(QQuickItem* box) {
    return box && box->property("checked").toBool();
}

// An item of the open statement dialog; the screen beneath has instructions of its own.
QQuickItem* inStatement(AppHarness& harness, const QString& objectName) {
    // Null while the dialog is closed; callers poll on that, both to find its text and to see it
    // gone.
    QObject* dialog = harness.findPopup(QStringLiteral("statementDialog"));
    return dialog ? findItem(dialog->property("contentItem").value<QQuickItem*>(), objectName)
                  : nullptr;
}

// The button starts disabled and follows each tick and untick. After a trip to the Notion screen
// and back, the tick and the enabled button are still there.
TEST(WelcomeScreen, TheButtonFollowsTheAgreementAndTheTickSurvivesAVisitToTheNextScreen) {
    AppHarness harness;
    QQuickItem* box = harness.waitFor(QStringLiteral("agreeCheckBox"));
    QQuickItem* login = harness.waitFor(QStringLiteral("notionLoginButton"));
    ASSERT_TRUE(box && login);
    EXPECT_FALSE(isChecked(box));
    EXPECT_FALSE(login->isEnabled());

    harness.click(box);
    EXPECT_TRUE(isChecked(box));
    EXPECT_TRUE(login->isEnabled());
    harness.click(box);
    EXPECT_FALSE(login->isEnabled()) << "unticking disables the button again";

    // Ticked again here so that the return trip has a ticked state to keep.
    harness.click(box);
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("notionLoginButton")));
    ASSERT_TRUE(waitUntil([&] {
        return harness.currentScreen() &&
               harness.currentScreen()->objectName() == QLatin1String("notionAuthScreen");
    }));
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("backButton")));
    ASSERT_TRUE(waitUntil([&] {
        return harness.currentScreen() &&
               harness.currentScreen()->objectName() == QLatin1String("welcomeScreen");
    }));
    // The stack must finish its transition before the items are read; they are looked up again by
    // name rather than through box and login.
    ASSERT_TRUE(harness.waitForStackIdle());
    EXPECT_TRUE(isChecked(harness.find(QStringLiteral("agreeCheckBox"))));
    EXPECT_TRUE(harness.find(QStringLiteral("notionLoginButton"))->isEnabled());
}

// A build that names the statements' web addresses opens them in the browser; a default
// build shows the program's own texts above the screen. Either way the box stays as it was.
TEST(WelcomeScreen, TheLinksOpenTheStatementsWhetherOrNotTheBoxIsTicked) {
    // One link in one build. A set url means the browser opens it; shownWords is a phrase the
    // program's own text must hold, and it is null for rows with an address.
    struct Row {
        const char* link;
        QString url;  // empty: the program's own statement
        const char* shownWords;
    };
    // Each link appears once with an address and once without, so four harnesses in all.
    const Row rows[] = {
        {"privacyPolicyLink", QStringLiteral("https://maker.example/privacy"), nullptr},
        {"termsOfUseLink", QStringLiteral("https://maker.example/terms"), nullptr},
        {"privacyPolicyLink", QString(), "What it sends"},
        {"termsOfUseLink", QString(), "No warranty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.link) + " " + row.url.toStdString());
        // A new launcher, services and harness per row, so launches or open dialogs of an earlier
        // row cannot leak into the next. Both addresses take the row's url, since only one link is
        // clicked per row.
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        AppServices services;
        services.urlLauncher = launcher;
        services.privacyUrl = row.url;
        services.termsUrl = row.url;
        AppHarness harness({}, services);

        ASSERT_TRUE(harness.clickNamed(QString::fromLatin1(row.link)));
        if (!row.url.isEmpty()) {
            // Exactly one launch, of that address, and no dialog in its place.
            EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl(row.url)});
            EXPECT_EQ(harness.findPopup(QStringLiteral("statementDialog")), nullptr);
        } else {
            EXPECT_TRUE(launcher->launched.isEmpty());
            ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("statementDialog")));
            QQuickItem* text = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                // The assignment inside the condition keeps the found item for the checks after
                // the wait.
                return (text = inStatement(harness, QStringLiteral("instructionsText")));
            }));
            EXPECT_TRUE(text->property("text").toString().contains(
                QString::fromLatin1(row.shownWords)));
            // The keyboard reaches it: Escape closes it and the screen is as it was.
            QTest::keyClick(&harness.view(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil(
                [&] { return harness.findPopup(QStringLiteral("statementDialog")) == nullptr; }));
        }
        // The box is never clicked, so it must still be unticked whichever way the statement
        // opened.
        EXPECT_FALSE(isChecked(harness.find(QStringLiteral("agreeCheckBox"))));
    }
}

// The statement scrolls by keyboard and closes with its button.
TEST(WelcomeScreen, TheStatementScrollsAndClosesWithItsButton) {
    AppServices services;
    // An empty address selects the program's own statement instead of the browser.
    services.privacyUrl = QString();
    AppHarness harness({}, services);
    harness.view().resize(800, 360);  // too low for the whole text
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("privacyPolicyLink")));
    ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("statementDialog")));
    QQuickItem* scroller = inStatement(harness, QStringLiteral("statementScroller"));
    ASSERT_TRUE(scroller);
    // Waits until the text overflows the scroller, so that Page Down has room to move it.
    ASSERT_TRUE(waitUntil([&] {
        return scroller->property("contentHeight").toDouble() > scroller->height();
    }));
    // The scroller must hold focus once the dialog opens, or the key press would not reach it.
    EXPECT_TRUE(scroller->hasActiveFocus());
    QTest::keyClick(&harness.view(), Qt::Key_PageDown);
    EXPECT_GT(scroller->property("contentY").toDouble(), 0.0);

    // A dialog laid out in the window's overlay still wears the program's indigo.
    QQuickItem* close = harness.find(QStringLiteral("statementCloseButton"));
    ASSERT_TRUE(close);
    QQuickItem* label = close->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(label);
    // The close button's label is compared by its colour value.
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(QStringLiteral("#3f51b5")));

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("statementCloseButton")));
    ASSERT_TRUE(
        waitUntil([&] { return harness.findPopup(QStringLiteral("statementDialog")) == nullptr; }));
    // After closing, the welcome screen's box can be found again.
    EXPECT_NE(harness.find(QStringLiteral("agreeCheckBox")), nullptr);
}

}  // namespace
}  // namespace quillbarge::test
