/*
 * Drives the settings and about screens through the app harness, clicking as a person would, and
 * checks that values land both in UserInputs and in the labels on screen. pressSliderAt turns a
 * fraction of a slider's width into a scene point and clicks there; the settings test presses both
 * ends of each slider and one point between. The about tests check displayVersion on its own, then
 * the version the screen shows, then that the login text on the page appears only when the build
 * has both a client id and a relay URL. Each screen is reached by pushing its route on the
 * navigator and waiting before looking items up by name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QPointF>
#include <QQuickItem>
#include <QTest>
#include <QTextDocument>

#include "app/screens/about_screen.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

// Presses the slider at a fraction of its width, as a person would.
void pressSliderAt(AppHarness& harness, QQuickItem* slider, double fraction) {
    // The point stays one unit inside each edge, so 0.0 and 1.0 still land on the slider: a
    // 200-wide slider gives x = 1 at 0.0 and x = 199 at 1.0.
    const double x = std::clamp(slider->width() * fraction, 1.0, slider->width() - 1.0);
    const QPointF point = slider->mapToScene(QPointF(x, slider->height() / 2));
    // The point is mapped from the slider's own coordinates to the scene, so the view gets an
    // ordinary left click with no modifiers.
    QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, point.toPoint());
}

TEST(SettingsScreen, TheControlsStoreTheirValuesInTheModel) {
    AppHarness harness;
    harness.app().navigator()->push(QStringLiteral("/settings"));
    // Items are looked up only once the stack is idle, so the screen being pushed is the current
    // one.
    ASSERT_TRUE(harness.waitForStackIdle());
    UserInputs& inputs = harness.inputs();

    QQuickItem* squash = harness.waitFor(QStringLiteral("squashCheckBox"));
    ASSERT_NE(squash, nullptr);
    // The first row keeps the other screens' gap under the title bar.
    auto* header = harness.currentScreen()->property("header").value<QQuickItem*>();
    ASSERT_NE(header, nullptr);
    // The row's top, in scene coordinates, must sit at least 16 units below the header's bottom
    // edge.
    EXPECT_GE(harness.find(QStringLiteral("squashRow"))->mapToScene(QPointF(0, 0)).y(),
              header->mapToScene(QPointF(0, header->height())).y() + 16);
    EXPECT_FALSE(squash->property("checked").toBool());
    // These shown values match the model's defaults of 30 seconds and 3 attempts.
    EXPECT_EQ(harness.textOf(QStringLiteral("httpTimeoutValue")), QStringLiteral("30s"));
    EXPECT_EQ(harness.textOf(QStringLiteral("maxAttemptsValue")), QStringLiteral("3"));

    harness.click(squash);
    EXPECT_TRUE(inputs.squashAttachments());
    // A tap elsewhere on the row flips the value too.
    QQuickItem* row = harness.find(QStringLiteral("squashRow"));
    // The tap is at the row's horizontal middle, 12 units down, not on the checkbox item itself.
    QTest::mouseClick(&harness.view(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, 12)).toPoint());
    EXPECT_FALSE(inputs.squashAttachments());
    // The second flip brings the model and the checkbox back to false together.
    EXPECT_FALSE(squash->property("checked").toBool());

    struct Case {
        const char* slider;
        const char* label;
        double fraction;
        qint64 expected;
        const char* shown;
    };
    // Pressing at 0.0 and 1.0 reaches each slider's ends: 5 to 120 seconds, and 1 to 10 attempts.
    const Case cases[] = {
        {"httpTimeoutSlider", "httpTimeoutValue", 0.0, 5, "5s"},
        {"httpTimeoutSlider", "httpTimeoutValue", 1.0, 120, "120s"},
        {"maxAttemptsSlider", "maxAttemptsValue", 0.0, 1, "1"},
        {"maxAttemptsSlider", "maxAttemptsValue", 1.0, 10, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " at " + std::to_string(c.fraction));
        QQuickItem* slider = harness.find(QString::fromLatin1(c.slider));
        ASSERT_NE(slider, nullptr);
        pressSliderAt(harness, slider, c.fraction);
        // The slider's name picks which getter to read: names starting with "http" read the
        // time-out.
        const qint64 stored = QString::fromLatin1(c.slider).startsWith(QLatin1String("http"))
                                  ? inputs.httpTimeoutSeconds()
                                  : inputs.maxAttempts();
        EXPECT_EQ(stored, c.expected);
        EXPECT_EQ(harness.textOf(QString::fromLatin1(c.label)), QString::fromLatin1(c.shown));
    }

    // Between the ends the time-out stops only at multiples of 5 seconds.
    pressSliderAt(harness, harness.find(QStringLiteral("httpTimeoutSlider")), 0.37);
    EXPECT_GT(inputs.httpTimeoutSeconds(), 5);
    EXPECT_LT(inputs.httpTimeoutSeconds(), 120);
    EXPECT_EQ(inputs.httpTimeoutSeconds() % 5, 0);
}

TEST(AboutScreen, ShowsTheVersionWithoutItsBuildNumber) {
    // Everything from the "+" on is dropped; a version without one is kept as it is, and an empty
    // one stays empty.
    EXPECT_EQ(displayVersion(QStringLiteral("2.0.1+21")), QStringLiteral("2.0.1"));
    EXPECT_EQ(displayVersion(QStringLiteral("2.0.1")), QStringLiteral("2.0.1"));
    EXPECT_EQ(displayVersion(QString()), QString());

    AppHarness harness;
    harness.app().navigator()->push(QStringLiteral("/about"));
    ASSERT_TRUE(harness.waitForStackIdle());
    auto* about = harness.currentScreen()->findChild<AboutScreenState*>();
    ASSERT_NE(about, nullptr);
    // The screen shows "Unknown" until it has read the version, so the test waits for that to
    // change.
    ASSERT_TRUE(waitUntil([&] { return about->appVersion() != QLatin1String("Unknown"); }));
    EXPECT_EQ(about->appVersion(), QStringLiteral("2.0.1"));

    // Which branch runs depends on whether the page loaded, as htmlStatus reports.
    if (about->htmlStatus() == QLatin1String("ready")) {
        EXPECT_EQ(harness.textOf(QStringLiteral("aboutVersion")), QStringLiteral("Version 2.0.1"));
        QQuickItem* row = harness.find(QStringLiteral("versionRow"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->property("value").toString(), QStringLiteral("2.0.1"));
    } else {
        // Without the page asset the screen shows the failure in place of the page.
        EXPECT_TRUE(
            harness.textOf(QStringLiteral("aboutError")).startsWith(QStringLiteral("Error: ")));
        EXPECT_NE(harness.find(QStringLiteral("backButton")), nullptr);
    }
}

TEST(AboutScreen, SpeaksOfTheBrowserLoginOnlyInABuildThatOffersIt) {
    struct Build {
        const char* name;
        QString clientId;
        QString relayUrl;
        bool login;
    };
    // The login text needs both a client id and a relay URL; a client id alone is not enough.
    const Build builds[] = {
        {"neither client nor relay", QString(), QString(), false},
        {"a client without a relay", QStringLiteral("client-id"), QString(), false},
        {"client and relay", QStringLiteral("client-id"),
         QStringLiteral("https://relay.example.org/notion"), true},
    };
    for (const Build& build : builds) {
        SCOPED_TRACE(build.name);
        AppServices services;
        services.notionOAuthClientId = build.clientId;
        services.notionOAuthRelayUrl = build.relayUrl;
        // Each build gets its own harness built with those services, so the page reads them
        // afresh.
        AppHarness harness({}, services);
        harness.app().navigator()->push(QStringLiteral("/about"));
        ASSERT_TRUE(harness.waitForScreen(QStringLiteral("aboutScreen")));
        ASSERT_NE(harness.waitFor(QStringLiteral("aboutHtml")), nullptr);
        QTextDocument page;
        // The page is HTML, so it is turned into plain text first and markup cannot split the
        // phrases being searched.
        page.setHtml(harness.textOf(QStringLiteral("aboutHtml")));
        const QString shown = page.toPlainText();
        EXPECT_EQ(shown.contains(QStringLiteral("Login with Notion")), build.login);
        EXPECT_EQ(shown.contains(QStringLiteral("relay")), build.login);
        // The rest of the page is the same in every build.
        EXPECT_TRUE(shown.contains(QStringLiteral("Your notes, to Notion.")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Nothing else.")));
        EXPECT_TRUE(shown.contains(QStringLiteral("Large attachments")));
    }
}

}  // namespace
}  // namespace quillbarge::test
