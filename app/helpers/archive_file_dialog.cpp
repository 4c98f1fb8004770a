#include "app/helpers/archive_file_dialog.h"

#include <QFileDialog>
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
    if (!dialog_) {
        // A QWidget cannot have a QObject parent that is no widget; ownership stays here.
        dialog_ = new QFileDialog(nullptr, QStringLiteral("Select ZIP File(s)"));
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFiles);
        dialog_->setNameFilter(QStringLiteral("ZIP archives (*.zip)"));
        connect(dialog_, &QDialog::finished, this, &ArchiveFileDialog::finished);
    }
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
    return dialog_;
}

bool ArchiveFileDialog::isOpen() const {
    return dialog_ && dialog_->isVisible();
}

void ArchiveFileDialog::finished(int result) {
    if (result == QDialog::Accepted) {
        emit chosen(dialog_->selectedFiles());
    } else {
        emit cancelled();
    }
}

}  // namespace quillbarge
