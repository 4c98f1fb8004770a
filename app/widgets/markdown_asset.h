#pragma once

// Reads one Markdown asset of the application as UTF-8 for the instructions view. The read
// completes from the event loop after the object is complete, so the view first shows
// its spinner, then the text or the error line.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QString>
#include <QVariantList>

namespace quillbarge {

// The text of the asset named like "assets/text/welcome.md", or nothing when it is missing.
std::optional<QString> loadMarkdownAsset(const QString& assetPath);

class MarkdownAsset : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString assetPath READ assetPath WRITE setAssetPath NOTIFY assetPathChanged)
    Q_PROPERTY(Status status READ status NOTIFY loaded)
    Q_PROPERTY(QString text READ text NOTIFY loaded)

  public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit MarkdownAsset(QObject* parent = nullptr) : QObject(parent) {}

    const QString& assetPath() const { return assetPath_; }
    void setAssetPath(const QString& path);
    Status status() const { return status_; }
    const QString& text() const { return text_; }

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

  private:
    void startLoading();

    QString assetPath_;
    Status status_ = Loading;
    QString text_;
    bool complete_ = false;
    bool spacing_ = false;
};

}  // namespace quillbarge
