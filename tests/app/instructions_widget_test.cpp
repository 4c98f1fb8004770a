#include <gtest/gtest.h>

#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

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

// The asset as written: laid out by Qt's Markdown import alone, with no room made around
// its links.
std::unique_ptr<QTextDocument> asWritten(const QString& assetPath) {
    auto document = std::make_unique<QTextDocument>();
    document->setMarkdown(loadMarkdownAsset(assetPath).value_or(QString()),
                          QTextDocument::MarkdownDialectGitHub);
    return document;
}

// What a copy of the characters from `start` to `end` (all of them when end < 0) takes.
QString copyOf(QTextDocument* document, int start, int end) {
    QTextCursor selection(document);
    if (end < 0) {
        selection.select(QTextCursor::Document);
    } else {
        selection.setPosition(start);
        selection.setPosition(end, QTextCursor::KeepAnchor);
    }
    return QTextDocumentFragment(selection).toPlainText();
}

// A help text in which punctuation follows a link, selected by the mouse or all of it by
// the keyboard and copied with Ctrl+C, gives the words it shows, as written: nothing of
// what makes room for the focus mark around the link. So does the primary selection that
// selecting sets where the platform has one (X11; the offscreen platform has none).
TEST(InstructionsWidget, WhatIsCopiedFromTheTextHoldsOnlyTheWordsItShows) {
    struct Row {
        const char* route;
        const char* linkAndPunctuation;
    };
    const Row rows[] = {
        {"/", "Google Takeout."},
        {"/notion-auth", "Notion's integrations page,"},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.route);
        AppHarness harness;
        if (QLatin1String(row.route) != QLatin1String("/")) {
            harness.app().navigator()->push(QString::fromLatin1(row.route));
        }
        ASSERT_TRUE(harness.waitForStackIdle());
        QQuickItem* text = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            text = findItem(harness.currentScreen(), QStringLiteral("instructionsText"));
            return text && !text->parentItem()->property("links").toList().isEmpty();
        }));
        QTextDocument* shown =
            text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        const auto written = asWritten(text->parentItem()->property("assetPath").toString());

        // The paragraph of the first link, from its start to its end.
        const int linkStart = text->parentItem()
                                  ->property("links")
                                  .toList()
                                  .first()
                                  .toMap()
                                  .value(QStringLiteral("start"))
                                  .toInt();
        const QTextBlock paragraph = shown->findBlock(linkStart);
        const int end = paragraph.position() + paragraph.length() - 1;
        const auto pointAt = [&](int position) {
            QRectF caret;
            QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, caret),
                                      Q_ARG(int, position));
            return text->mapToScene(QPointF(caret.x() + 1, caret.center().y())).toPoint();
        };
        QTest::mousePress(&harness.view(), Qt::LeftButton, {}, pointAt(paragraph.position()));
        QTest::mouseMove(&harness.view(), pointAt(end));
        QTest::mouseRelease(&harness.view(), Qt::LeftButton, {}, pointAt(end));
        ASSERT_EQ(text->property("selectionStart").toInt(), paragraph.position());
        ASSERT_EQ(text->property("selectionEnd").toInt(), end);
        ASSERT_TRUE(text->hasActiveFocus());
        const QTextBlock writtenParagraph = written->findBlockByNumber(paragraph.blockNumber());
        const QString writtenWords =
            copyOf(written.get(), writtenParagraph.position(),
                   writtenParagraph.position() + writtenParagraph.length() - 1);
        ASSERT_TRUE(writtenWords.contains(QString::fromUtf8(row.linkAndPunctuation)));
        if (clipboard->supportsSelection()) {
            EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(),
                      writtenWords.toStdString());
        }
        clipboard->clear();
        QTest::keyClick(&harness.view(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text().toStdString(), writtenWords.toStdString());
        ASSERT_NE(clipboard->mimeData(), nullptr);
        const QString html = clipboard->mimeData()->html();
        EXPECT_FALSE(html.contains(QChar(0x2060)) || html.contains(QLatin1String("&#8288;")));
        EXPECT_FALSE(html.contains(QLatin1String("letter-spacing")));

        QTest::keyClick(&harness.view(), Qt::Key_A, Qt::ControlModifier);
        clipboard->clear();
        QTest::keyClick(&harness.view(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text().toStdString(), copyOf(written.get(), 0, -1).toStdString());
    }
}

}  // namespace
}  // namespace quillbarge::test
