#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

const QStringList markdownAssets = {
    QStringLiteral("assets/text/welcome.md"),
    QStringLiteral("assets/text/instructions_auth.md"),
    QStringLiteral("assets/text/instructions_auth_secret.md"),
    QStringLiteral("assets/text/privacy.md"),
    QStringLiteral("assets/text/terms.md"),
    QStringLiteral("assets/text/instructions_file_selection.md"),
    QStringLiteral("assets/text/instructions_filter.md"),
};
const QString aboutPage = QStringLiteral("assets/text/about.html");

struct Picture {
    QString path;
    int minimumSide;  // pixels; the picture is square
    int exactSide;    // 0 when any size from the minimum up will do
};

// Sized for the width at which the screens draw them, twice over for dense screens.
const std::vector<Picture> pictures = {
    {QStringLiteral("assets/graphics/quill_barge.png"), 316, 0},
    {QStringLiteral("assets/graphics/quill_barge_flat.png"), 316, 0},
    {QStringLiteral("assets/graphics/app_icon.png"), 256, 256},
};

QByteArray readAsset(const QString& path) {
    QFile file(QStringLiteral(":/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text as the views lay it out: Markdown the way the instructions view reads it,
// the About page as Qt rich text.
std::unique_ptr<QTextDocument> layOut(const QString& path) {
    auto document = std::make_unique<QTextDocument>();
    const QString text = QString::fromUtf8(readAsset(path));
    if (path.endsWith(QStringLiteral(".md"))) {
        document->setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    } else {
        document->setHtml(text);
    }
    return document;
}

TEST(Assets, EveryTextAndPictureTheScreensReadIsThereAndNotEmpty) {
    QStringList names = markdownAssets;
    names << aboutPage;
    for (const Picture& picture : pictures) {
        names << picture.path;
    }
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(readAsset(name).isEmpty());
    }
}

TEST(Assets, PicturesDecodeAsSquaresLargeEnoughForTheirPlaces) {
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.path.toStdString());
        const QImage image = QImage::fromData(readAsset(picture.path), "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), image.height());
        EXPECT_GE(image.width(), picture.minimumSide);
        if (picture.exactSide != 0) {
            EXPECT_EQ(image.width(), picture.exactSide);
        }
    }
}

// Links open in the user's browser, so each must be a full web address; and no markup may
// reach the reader as literal text.
TEST(Assets, TextsLinkOnlyToWebAddressesAndShowNoRawMarkup) {
    QStringList texts = markdownAssets;
    texts << aboutPage;
    for (const QString& path : texts) {
        SCOPED_TRACE(path.toStdString());
        const auto document = layOut(path);
        const QString plain = document->toPlainText();
        EXPECT_FALSE(plain.trimmed().isEmpty());
        for (const QString& raw :
             {QStringLiteral("<"), QStringLiteral("&quot;"), QStringLiteral("&amp;"),
              QStringLiteral("**"), QStringLiteral("](")}) {
            EXPECT_FALSE(plain.contains(raw)) << "shows " << raw.toStdString();
        }
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QString href = fragment.fragment().charFormat().anchorHref();
                if (href.isEmpty()) {
                    continue;
                }
                const QUrl url(href, QUrl::StrictMode);
                EXPECT_TRUE(url.isValid() && url.scheme() == QStringLiteral("https") &&
                            !url.host().isEmpty())
                    << "link " << href.toStdString();
            }
        }
    }
}

TEST(Assets, EachMarkdownTextShowsInTheInstructionsView) {
    AppHarness harness;
    for (const QString& path : markdownAssets) {
        SCOPED_TRACE(path.toStdString());
        QQmlComponent component(harness.view().engine());
        component.setData(
            "import QtQuick\nimport Quillbarge\n"
            "InstructionsWidget { width: 600 }",
            QUrl(QStringLiteral("qrc:/tests/AssetProbe.qml")));
        std::unique_ptr<QQuickItem> widget(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("app"), QVariant::fromValue(&harness.app())},
                 {QStringLiteral("assetPath"), path}})));
        ASSERT_NE(widget, nullptr) << component.errorString().toStdString();
        widget->setParentItem(harness.currentScreen());

        // Looked up inside the probe: the screen beneath shows instructions of its own.
        QQuickItem* text = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (text = findItem(widget.get(), QStringLiteral("instructionsText"))) != nullptr;
        }));
        EXPECT_EQ(findItem(widget.get(), QStringLiteral("instructionsError")), nullptr);
        QString shown;
        QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                                  Q_ARG(int, text->property("length").toInt()));
        shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        // Less the invisible word joiners that keep room for the focus mark after a link
        // that punctuation follows.
        shown.remove(QChar(0x2060));
        EXPECT_EQ(shown, layOut(path)->toPlainText());
        // The view is as tall as its content: several lines of body text at least.
        EXPECT_GT(widget->implicitHeight(), 100.0);
    }
}

}  // namespace
}  // namespace quillbarge::test
