#include "app/widgets/markdown_asset.h"

#include <QFile>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QVariantMap>
#include <QTextDocument>

namespace quillbarge {

std::optional<QString> loadMarkdownAsset(const QString& assetPath) {
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

void MarkdownAsset::spaceBlocks(QQuickTextDocument* document) {
    // Changing block formats makes the view report a text change, which calls here again.
    if (spacing_ || !document || !document->textDocument()) {
        return;
    }
    spacing_ = true;
    QTextDocument* text = document->textDocument();
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const bool heading = format.headingLevel() > 0;
        const bool listItem = block.textList() != nullptr;
        const QTextBlock next = block.next();
        const bool listContinues = listItem && next.isValid() && next.textList() == block.textList();
        format.setTopMargin(heading && block != text->begin() ? 14 : 0);
        format.setBottomMargin(heading ? 6 : listContinues ? 3 : 10);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    spacing_ = false;
}

QVariantList MarkdownAsset::links(QQuickTextDocument* document) const {
    QVariantList found;
    if (!document || !document->textDocument()) {
        return found;
    }
    // A link is one run of fragments with the same target; styled parts of its text (bold,
    // code) are fragments of their own.
    QString target;
    QString text;
    int start = 0;
    int end = 0;
    const auto close = [&] {
        if (!target.isEmpty()) {
            found.append(QVariantMap{{QStringLiteral("target"), target},
                                     {QStringLiteral("text"), text},
                                     {QStringLiteral("start"), start},
                                     {QStringLiteral("end"), end}});
        }
        target.clear();
        text.clear();
    };
    const QTextDocument* content = document->textDocument();
    for (QTextBlock block = content->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            const bool continues = !href.isEmpty() && href == target && fragment.position() == end;
            if (!continues) {
                close();
                target = href;
                start = fragment.position();
            }
            if (!href.isEmpty()) {
                text += fragment.text();
                end = fragment.position() + fragment.length();
            }
        }
        close();
    }
    return found;
}

void MarkdownAsset::setAssetPath(const QString& path) {
    assetPath_ = path;
    emit assetPathChanged();
    if (complete_) {
        startLoading();
    }
}

void MarkdownAsset::componentComplete() {
    complete_ = true;
    startLoading();
}

void MarkdownAsset::startLoading() {
    status_ = Loading;
    emit loaded();
    QPointer<MarkdownAsset> self(this);
    const QString path = assetPath_;
    QMetaObject::invokeMethod(
        this,
        [self, path] {
            if (!self || self->assetPath_ != path) {
                return;
            }
            if (auto text = loadMarkdownAsset(path)) {
                self->text_ = *text;
                self->status_ = Ready;
            } else {
                self->text_.clear();
                self->status_ = Failed;
            }
            emit self->loaded();
        },
        Qt::QueuedConnection);
}

}  // namespace quillbarge
