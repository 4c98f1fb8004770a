#include <gtest/gtest.h>

#include <QQuickItem>

#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

TEST(Navigation, StartsOnTheWelcomeRoute) {
    AppHarness harness;
    EXPECT_EQ(harness.app().navigator()->stack(), QStringList{QStringLiteral("/")});
    ASSERT_NE(harness.currentScreen(), nullptr);
    EXPECT_EQ(harness.currentScreen()->objectName(), QStringLiteral("welcomeScreen"));
}

TEST(Navigation, AnUnknownRouteChangesNothing) {
    AppHarness harness;
    harness.app().navigator()->push(QStringLiteral("/nowhere"));
    EXPECT_EQ(harness.app().navigator()->stack(), QStringList{QStringLiteral("/")});
    EXPECT_EQ(harness.currentScreen()->objectName(), QStringLiteral("welcomeScreen"));
}

TEST(Navigation, DrawerOpensSettingsAboveTheScreenAndBackReturnsToTheSameScreen) {
    struct Row {
        const char* entry;
        const char* route;
        const char* screen;
    };
    const Row rows[] = {{"drawerSettings", "/settings", "settingsScreen"},
                        {"drawerAbout", "/about", "aboutScreen"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route);
        AppHarness harness;
        harness.app().navigator()->push(QStringLiteral("/filter"));
        ASSERT_TRUE(harness.waitForStackIdle());
        QQuickItem* filters = harness.currentScreen();
        ASSERT_EQ(filters->objectName(), QStringLiteral("filterScreen"));

        ASSERT_TRUE(harness.clickNamed(QStringLiteral("drawerButton")));
        ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
        ASSERT_TRUE(harness.clickNamed(QString::fromLatin1(row.entry)));
        ASSERT_TRUE(waitUntil([&] {
            return harness.currentScreen() &&
                   harness.currentScreen()->objectName() == QLatin1String(row.screen);
        }));
        EXPECT_EQ(harness.app().navigator()->stack(),
                  (QStringList{QStringLiteral("/"), QStringLiteral("/filter"),
                               QString::fromLatin1(row.route)}));

        ASSERT_TRUE(harness.clickNamed(QStringLiteral("backButton")));
        ASSERT_TRUE(waitUntil([&] { return harness.currentScreen() == filters; }))
            << "going back shows the same Filters screen";
        ASSERT_TRUE(harness.waitForStackIdle());
        EXPECT_EQ(harness.find(QStringLiteral("drawerSettings")), nullptr) << "drawer closed";
    }
}

}  // namespace
}  // namespace quillbarge::test
