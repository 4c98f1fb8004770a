// The whole road through the window, as a person takes it: the program started as the
// launcher starts it, pointed at a Notion stand-in by the loopback override.

#include <gtest/gtest.h>

#include <filesystem>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "app/screens/run_screen.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/run_fakes.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/zip_builder.h"

namespace quillbarge::test {
namespace {

namespace fs = std::filesystem;


TEST(CompleteRoad, TheSampleArchiveIsCopiedIntoNotionFromTheWindow) {
    NotionStandIn stand;
    stand.addSharedPage("Keep Imports");
    TempDir temporary;
    EnvironmentOverride override("QUILLBARGE_NOTION_API_BASE",
                               QByteArray::fromStdString(stand.baseUrl()));

    AppServices services;
    services.temporaryDir = QString::fromStdString(temporary.path().string());
    services.documentsDir = QString::fromStdString(temporary.path().string());
    auto keepAwake = std::make_shared<RecordingKeepAwake>();
    services.keepAwake = keepAwake;
    AppHarness harness({}, services);
    ASSERT_EQ(harness.app().services().notionApiBase, stand.baseUrl());

    // Welcome: the agreement, then on to the connection.
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("agreeCheckBox")));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("notionLoginButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("notionAuthScreen")));

    // A pasted integration token, verified against the stand-in.
    QGuiApplication::clipboard()->setText(QString::fromStdString(stand.token()));
    QQuickItem* field = harness.waitFor(QStringLiteral("tokenField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        if (!field->hasActiveFocus()) {
            harness.click(field);
        }
        return field->hasActiveFocus();
    }));
    QTest::keyClick(&harness.view(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] {
        return harness.textOf(QStringLiteral("tokenField")) ==
               QString::fromStdString(stand.token());
    }));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("takeoutArchivesButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("fileSelectionScreen")));

    // The sample archive, scanned; the filters as they come.
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("sampleDataButton")));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("filtersButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("filterScreen")));
    ASSERT_TRUE(harness.clickWhenEnabled(QStringLiteral("copyNotesButton")));
    ASSERT_TRUE(harness.waitForScreen(QStringLiteral("runScreen")));
    // What the Filters screen handed on: every note of the sample but the trashed one.
    const qint64 selected = harness.inputs().selectedNotesCount();
    EXPECT_EQ(selected, 11);

    auto* run = harness.currentScreen()->findChild<RunScreenState*>();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("startButton")));
    ASSERT_TRUE(waitForCompletedRun(*run));

    // What the stand-in holds: the database, one page per selected note, the picture.
    ASSERT_EQ(stand.databases().size(), 1u);
    const auto pages = stand.pages();
    EXPECT_EQ(static_cast<qint64>(pages.size()), selected);
    for (const auto& page : pages) {
        EXPECT_EQ(page.databaseId, stand.databases().front().id);
    }
    int images = 0;
    for (const auto& upload : stand.uploads()) {
        for (const auto& attachment : upload.attachments) {
            images += attachment.blockType == "image" ? 1 : 0;
        }
    }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(harness.textOf(QStringLiteral("notesCopiedCounter")),
              QStringLiteral("Notes copied: %1 of %1").arg(selected));

    // The sample copy is gone, and nothing was offered for deletion.
    EXPECT_FALSE(fs::exists(temporary.path() / "sample_keep_takeout.zip"));
    QObject* dialog = harness.findPopup(QStringLiteral("deleteOriginalsDialog"));
    EXPECT_FALSE(dialog && dialog->property("opened").toBool());
    EXPECT_FALSE(keepAwake->on());
}

}  // namespace
}  // namespace quillbarge::test
