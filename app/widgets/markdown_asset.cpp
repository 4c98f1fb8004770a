#include "app/widgets/markdown_asset.h"

#include <QFile>
#include <QPointer>

namespace quillbarge {

std::optional<QString> loadMarkdownAsset(const QString& assetPath) {
    QFile file(QStringLiteral(":/") + assetPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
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
