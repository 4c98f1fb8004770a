#include <gtest/gtest.h>

#include <memory>

#include "tests/app/harness/app_harness.h"
#include "tests/app/recording_url_launcher.h"

namespace quillbarge::test {
namespace {

bool isChecked(QQuickItem* box) {
    return box && box->property("checked").toBool();
}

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
    ASSERT_TRUE(harness.waitForStackIdle());
    EXPECT_TRUE(isChecked(harness.find(QStringLiteral("agreeCheckBox"))));
    EXPECT_TRUE(harness.find(QStringLiteral("notionLoginButton"))->isEnabled());
}

TEST(WelcomeScreen, TheLinksOpenTheMakersPagesWhetherOrNotTheBoxIsTicked) {
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    AppServices services;
    services.urlLauncher = launcher;
    AppHarness harness({}, services);

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("privacyPolicyLink")));
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("termsOfUseLink")));
    ASSERT_EQ(launcher->launched.size(), 2);
    EXPECT_EQ(launcher->launched[0].path(), QStringLiteral("/privacy"));
    EXPECT_EQ(launcher->launched[1].path(), QStringLiteral("/terms"));
    EXPECT_EQ(launcher->launched[0].host(), launcher->launched[1].host());
    EXPECT_FALSE(isChecked(harness.find(QStringLiteral("agreeCheckBox"))));
}

}  // namespace
}  // namespace quillbarge::test
