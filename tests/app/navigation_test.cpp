#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QList>
#include <QQuickItem>

#include "platform/share_action.h"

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

class RecordingShare : public platform::ShareAction {
  public:
    void share(const QString& text, const QString& subject) override {
        shared.append({text, subject});
    }
    QList<std::pair<QString, QString>> shared;
};

// "Share app..." is offered only by a build that names an address to share, and then
// shares that address.
TEST(Navigation, TheDrawerOffersSharingOnlyWithAnAddressToShare) {
    for (const QString& address : {QStringLiteral("https://maker.example/app"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        auto share = std::make_shared<RecordingShare>();
        AppServices services;
        services.shareAction = share;
        services.shareUrl = address;
        AppHarness harness({}, services);
        ASSERT_TRUE(harness.clickNamed(QStringLiteral("drawerButton")));
        ASSERT_TRUE(harness.waitForPopupOpened(QStringLiteral("appDrawer")));
        ASSERT_TRUE(harness.find(QStringLiteral("drawerAbout")));
        QQuickItem* entry = harness.find(QStringLiteral("drawerShare"));
        if (address.isEmpty()) {
            EXPECT_EQ(entry, nullptr);
            harness.app().shareApp();
            EXPECT_TRUE(share->shared.isEmpty());
            continue;
        }
        ASSERT_NE(entry, nullptr);
        harness.click(entry);
        ASSERT_EQ(share->shared.size(), 1);
        EXPECT_EQ(share->shared[0].first,
                  QStringLiteral("An app to transfer your Google Keep notes into Notion: "
                                 "https://maker.example/app?utm_campaign=share_with_friend&"
                                 "utm_source=quill_barge&utm_medium=windows"));
        EXPECT_TRUE(
            share->shared[0].second.startsWith(QStringLiteral("Transferring Google Keep notes into ")));
    }
}

}  // namespace
}  // namespace quillbarge::test
