#pragma once

// Reads one Markdown asset of the application as UTF-8 for the instructions view. The read
// completes from the event loop after the object is complete, so the view first shows
// its spinner, then the text or the error line.

#include <QtQml/qqmlregistration.h>
#include <QClipboard>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QString>
#include <QTextCursor>
#include <QVariantList>

#include <memory>
#include <optional>

namespace quillbarge {

// The text of the asset named like "assets/text/welcome.md", or nothing when it is missing.
std::optional<QString> loadMarkdownAsset(const QString& assetPath);

// What a copy of the selected characters gives other programs: plain text and HTML of the
// characters as shown, without the word joiners and the letter spacing that
// MarkdownAsset::spaceOut puts in to make room around links.
std::unique_ptr<QMimeData> shownCharacters(const QTextCursor& selection);

class MarkdownAsset : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString assetPath READ assetPath WRITE setAssetPath NOTIFY assetPathChanged)
    Q_PROPERTY(Status status READ status NOTIFY loaded)
    Q_PROPERTY(QString text READ text NOTIFY loaded)
    // The text view (TextEdit) that shows the document. What leaves it for other programs
    // holds only the characters it shows (see shownCharacters): a copy by the keyboard,
    // and the primary selection that selecting in it sets where the platform has one. The
    // view can neither cut (it is read-only) nor drag text out.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

  public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit MarkdownAsset(QObject* parent = nullptr) : QObject(parent) {}

    const QString& assetPath() const { return assetPath_; }
    void setAssetPath(const QString& path);
    Status status() const { return status_; }
    const QString& text() const { return text_; }
    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

    // Qt's Markdown import lays blocks out without any space between them, and a link's
    // words as close to their neighbours as any others; this gives paragraphs, lists and
    // headings the spacing a reader expects, and each link room on both sides for the
    // focus mark around it (letter spacing on the character before and after it, or, where
    // punctuation follows, on a word joiner put in after it). The link keeps its own
    // width. Calling it again on the same document changes nothing.
    Q_INVOKABLE void spaceOut(QQuickTextDocument* document);

    // The links of the document that have a target, in reading order: {"target", "text",
    // "start", "end"} with the character positions of the link's text (end exclusive).
    Q_INVOKABLE QVariantList links(QQuickTextDocument* document) const;

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void assetPathChanged();
    void loaded();
    void viewChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void startLoading();
    // The characters selected in the view; none without a view.
    QTextCursor selection() const;
    // The view sets the primary selection itself, with every character of the document;
    // this puts the shown ones there instead.
    void mendSelection(QClipboard::Mode mode);

    QString assetPath_;
    Status status_ = Loading;
    QString text_;
    QPointer<QQuickItem> view_;
    bool complete_ = false;
    bool spacing_ = false;
};

}  // namespace quillbarge
