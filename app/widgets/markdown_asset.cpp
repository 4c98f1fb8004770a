#include "app/widgets/markdown_asset.h"

#include "app/helpers/keyboard_navigation.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QVariantMap>

#include <algorithm>

namespace quillbarge {

std::optional<QString> loadMarkdownAsset(const QString& assetPath) {
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

namespace {

// Between a link's text and the nearest glyph beside it on its line: the focus mark's
// outset, the gap that the mark keeps from words everywhere else, and one more for the
// view's focus stop over the link, which takes in the whole pixels that the link touches.
constexpr qreal kLinkRoom = KeyboardNavigation::kMarkOutset + 3 + 1;

// Zero width and no line break on either side: where punctuation follows a link, it
// carries the room after the link, which would otherwise have to go on the link's own
// last letter and stretch its underline.
constexpr QChar kWordJoiner(0x2060);

struct Link {
    QString target;
    QString text;
    int start = 0;
    int end = 0;  // exclusive
};

// A link is one run of fragments with the same target; styled parts of its text (bold,
// code) are fragments of their own.
QList<Link> linksOf(const QTextDocument* document) {
    QList<Link> found;
    Link link;
    const auto close = [&] {
        if (!link.target.isEmpty()) {
            found.append(link);
        }
        link = Link{};
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            const bool continues =
                !href.isEmpty() && href == link.target && fragment.position() == link.end;
            if (!continues) {
                close();
                link.target = href;
                link.start = fragment.position();
            }
            if (!href.isEmpty()) {
                link.text += fragment.text();
                link.end = fragment.position() + fragment.length();
            }
        }
        close();
    }
    return found;
}

// Widens the character at `position` by letter spacing (which comes after it), so that
// the next character starts kLinkRoom after the start of this one when it is white
// space, or after its end otherwise.
void widen(QTextDocument* document, int position) {
    QTextCursor cursor(document);
    cursor.setPosition(position + 1);
    QFont font = cursor.charFormat().font().resolve(document->defaultFont());
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QChar character = document->characterAt(position);
    const qreal natural =
        character.isSpace() ? QFontMetricsF(font).horizontalAdvance(character) : 0.0;
    QTextCharFormat spacing;
    spacing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spacing.setFontLetterSpacing(std::max(0.0, kLinkRoom - natural));
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(spacing);
}

}  // namespace

std::unique_ptr<QMimeData> shownCharacters(const QTextCursor& selection) {
    // Taken from a copy of the whole document, so that the selected part keeps the formats
    // of its blocks (a heading, a list item) as the view's own copy does. The selection
    // shrinks with the characters taken out of it.
    const std::unique_ptr<QTextDocument> shown(selection.document()->clone());
    QTextCursor selected(shown.get());
    selected.setPosition(selection.selectionStart());
    selected.setPosition(selection.selectionEnd(), QTextCursor::KeepAnchor);
    for (QTextCursor joiner = shown->find(QString(kWordJoiner)); !joiner.isNull();
         joiner = shown->find(QString(kWordJoiner), joiner)) {
        joiner.removeSelectedText();
    }
    // Found first: a change of format splits and merges fragments under the iterator.
    struct Spaced {
        int start;
        int end;
        QTextCharFormat format;
    };
    QList<Spaced> spaced;
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::FontLetterSpacing)) {
                spaced.append({fragment.position(), fragment.position() + fragment.length(),
                               fragment.charFormat()});
            }
        }
    }
    for (Spaced& run : spaced) {
        run.format.clearProperty(QTextFormat::FontLetterSpacing);
        run.format.clearProperty(QTextFormat::FontLetterSpacingType);
        QTextCursor cursor(shown.get());
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    const QTextDocumentFragment fragment(selected);
    auto data = std::make_unique<QMimeData>();
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    return data;
}

void MarkdownAsset::spaceOut(QQuickTextDocument* document) {
    // Changing formats makes the view report a text change, which calls here again.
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
    // From the last link back, so that a word joiner put in leaves the places of the links
    // before it as they are. A second call finds the joiners of the first and puts in no
    // more; the spacing it sets is the same.
    const QList<Link> links = linksOf(text);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        const QTextBlock block = text->findBlock(link->start);
        const int blockEnd = block.position() + block.length() - 1;
        if (link->end < blockEnd) {
            const QChar after = text->characterAt(link->end);
            if (after != kWordJoiner && !after.isSpace()) {
                QTextCursor insert(text);
                insert.setPosition(link->end + 1);
                // In the format of the punctuation that follows, never the link's.
                QTextCharFormat plain = insert.charFormat();
                plain.setAnchor(false);
                plain.clearProperty(QTextFormat::AnchorHref);
                plain.clearProperty(QTextFormat::AnchorName);
                insert.setPosition(link->end);
                insert.insertText(QString(kWordJoiner), plain);
            }
            widen(text, link->end);
        }
        if (link->start > block.position()) {
            widen(text, link->start - 1);
        }
    }
    cursor.endEditBlock();
    spacing_ = false;
}

QVariantList MarkdownAsset::links(QQuickTextDocument* document) const {
    QVariantList found;
    if (!document || !document->textDocument()) {
        return found;
    }
    for (const Link& link : linksOf(document->textDocument())) {
        found.append(QVariantMap{{QStringLiteral("target"), link.target},
                                 {QStringLiteral("text"), link.text},
                                 {QStringLiteral("start"), link.start},
                                 {QStringLiteral("end"), link.end}});
    }
    return found;
}

void MarkdownAsset::setView(QQuickItem* view) {
    if (view == view_) {
        return;
    }
    if (view_) {
        view_->removeEventFilter(this);
    }
    view_ = view;
    if (view_) {
        view_->installEventFilter(this);
        // The view hands its selection over to the platform itself, whenever selecting ends.
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                &MarkdownAsset::mendSelection, Qt::UniqueConnection);
    }
    emit viewChanged();
}

bool MarkdownAsset::eventFilter(QObject* watched, QEvent* event) {
    // The view's own copy, which this replaces, takes every character of the document.
    if (watched == view_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QTextCursor selected = selection();
        if (selected.hasSelection()) {
            QGuiApplication::clipboard()->setMimeData(shownCharacters(selected).release());
        }
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QTextCursor MarkdownAsset::selection() const {
    const auto* document =
        view_ ? view_->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    if (!document || !document->textDocument()) {
        return {};
    }
    QTextCursor selection(document->textDocument());
    selection.setPosition(view_->property("selectionStart").toInt());
    selection.setPosition(view_->property("selectionEnd").toInt(), QTextCursor::KeepAnchor);
    return selection;
}

void MarkdownAsset::mendSelection(QClipboard::Mode mode) {
    // Called while the view hands its selection over, before any other program can ask
    // for it. What another program selected is never read: it would have to be fetched.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode != QClipboard::Selection || !clipboard->ownsSelection()) {
        return;
    }
    const QTextCursor selected = selection();
    if (!selected.hasSelection()) {
        return;
    }
    const QString everyCharacter = QTextDocumentFragment(selected).toPlainText();
    const QMimeData* handedOver = clipboard->mimeData(QClipboard::Selection);
    // Once the shown characters are there, they differ from these: that ends the round.
    if (!everyCharacter.contains(kWordJoiner) || !handedOver ||
        handedOver->text() != everyCharacter) {
        return;
    }
    clipboard->setMimeData(shownCharacters(selected).release(), QClipboard::Selection);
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
