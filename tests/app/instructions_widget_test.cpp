#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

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

}  // namespace
}  // namespace quillbarge::test
