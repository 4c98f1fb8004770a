#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>

#include "app/widgets/markdown_asset.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

// Puts an instructions view for the asset onto the current screen.
QQuickItem* showInstructions(AppHarness& harness, const QString& assetPath) {
    QQmlComponent component(harness.view().engine());
    component.setData(
        "import QtQuick\nimport Quillbarge\n"
        "InstructionsWidget { objectName: \"instructions\"; width: 600 }",
        QUrl(QStringLiteral("qrc:/tests/InstructionsProbe.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(&harness.app())},
         {QStringLiteral("assetPath"), assetPath}}));
    EXPECT_NE(item, nullptr) << component.errorString().toStdString();
    if (item) {
        item->setParentItem(harness.currentScreen());
    }
    return item;
}

TEST(InstructionsWidget, AMissingAssetShowsTheErrorLineInRed) {
    AppHarness harness;
    std::unique_ptr<QQuickItem> widget(
        showInstructions(harness, QStringLiteral("assets/text/missing.md")));
    ASSERT_NE(widget, nullptr);
    // Other screens' instructions may show their own error line: look inside this view.
    QQuickItem* error = nullptr;
    waitUntil([&] {
        return (error = findItem(widget.get(), QStringLiteral("instructionsError"))) != nullptr;
    });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("text").toString(),
              QStringLiteral("Error loading markdown from assets/text/missing.md."));
    EXPECT_EQ(error->property("color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(findItem(widget.get(), QStringLiteral("instructionsText")), nullptr);
}

// The view spaces its text out on every change of it: a second pass finds the room made
// around each link and adds nothing, and each link still covers its own words.
TEST(InstructionsWidget, SpacingTheTextOutAgainChangesNothing) {
    AppHarness harness;
    std::unique_ptr<QQuickItem> widget(
        showInstructions(harness, QStringLiteral("assets/text/welcome.md")));
    ASSERT_NE(widget, nullptr);
    QQuickItem* text = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (text = findItem(widget.get(), QStringLiteral("instructionsText"))) != nullptr;
    }));
    auto* asset = widget->findChild<MarkdownAsset*>();
    ASSERT_NE(asset, nullptr);
    auto* document = text->property("textDocument").value<QQuickTextDocument*>();
    ASSERT_NE(document, nullptr);
    const QString before = document->textDocument()->toHtml();
    const QString plain = document->textDocument()->toPlainText();
    const QVariantList links = asset->links(document);

    asset->spaceOut(document);
    EXPECT_EQ(document->textDocument()->toHtml(), before);
    EXPECT_EQ(asset->links(document), links);
    // One joiner, between the link and the full stop after it.
    EXPECT_EQ(plain.count(QChar(0x2060)), 1);
    ASSERT_EQ(links.size(), 1);
    const QVariantMap link = links[0].toMap();
    const int start = link[QStringLiteral("start")].toInt();
    const int end = link[QStringLiteral("end")].toInt();
    EXPECT_EQ(plain.mid(start, end - start), QStringLiteral("Google Takeout"));
    EXPECT_EQ(plain.mid(end, 2), QStringLiteral("\u2060."));
}

}  // namespace
}  // namespace quillbarge::test
