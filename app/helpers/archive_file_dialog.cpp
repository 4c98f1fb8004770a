#include "app/helpers/archive_file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QWindow>

namespace quillbarge {

ArchiveFileDialog::ArchiveFileDialog(QObject* parent) : QObject(parent) {}

ArchiveFileDialog::~ArchiveFileDialog() {
    if (dialog_) {
        // Closing it must not answer: whoever asked has gone.
        dialog_->disconnect(this);
        delete dialog_.data();
    }
}

void ArchiveFileDialog::open(QWindow* window) {
    if (isOpen()) {
        return;
    }
    retire();
    // A QWidget cannot have a QObject parent that is no widget; ownership stays here.
    dialog_ = new QFileDialog(nullptr, QStringLiteral("Select ZIP File(s)"));
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setFileMode(QFileDialog::ExistingFiles);
    dialog_->setNameFilter(QStringLiteral("ZIP archives (*.zip)"));
    if (folder_.isValid()) {
        dialog_->setDirectoryUrl(folder_);
    }
    connect(dialog_, &QDialog::finished, this, &ArchiveFileDialog::finished);
    // The program's window is a QWindow, not a widget: it becomes the dialog's transient
    // parent, which both the desktop's dialog and Qt's own place themselves above and
    // which a window-modal dialog blocks.
    dialog_->createWinId();
    if (QWindow* handle = dialog_->windowHandle()) {
        handle->setTransientParent(window);
    }
    // open(): window-modal and returns at once; never exec(), which would run a nested
    // event loop on the user-interface thread.
    dialog_->open();
}

QFileDialog* ArchiveFileDialog::dialog() const {
    return isOpen() ? dialog_.data() : nullptr;
}

bool ArchiveFileDialog::isOpen() const {
    return dialog_ && dialog_->isVisible();
}

void ArchiveFileDialog::finished(int result) {
    const QStringList paths =
        result == QDialog::Accepted && dialog_ ? dialog_->selectedFiles() : QStringList();
    retire();
    if (!paths.isEmpty()) {
        // A path typed in full leaves the dialog in the folder it showed, not in the one
        // the archives came from.
        folder_ = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    }
    if (result == QDialog::Accepted) {
        emit chosen(paths);
    } else {
        emit cancelled();
    }
}

void ArchiveFileDialog::retire() {
    if (!dialog_) {
        return;
    }
    QFileDialog* dialog = dialog_.data();
    dialog_ = nullptr;
    dialog->disconnect(this);
    folder_ = dialog->directoryUrl();
    // The name-completion popup of Qt's own dialog is a window of its own: when Return in
    // the name field accepts the dialog, the popup would stay above the program's window
    // and swallow the next click.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
        if (QAbstractItemView* popup = completer->popup()) {
            popup->hide();
        }
    }
    // Later: it may be finishing right now, inside its own call.
    dialog->deleteLater();
}

}  // namespace quillbarge
