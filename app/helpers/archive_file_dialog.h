#pragma once

// The file-open dialog for Takeout archives: several ZIP files at once, on every desktop.
// Where the platform theme offers the desktop's own dialog (GTK on GNOME-like desktops),
// that one is shown; everywhere else Qt Widgets' own dialog, which selects several files
// too. Both need a QApplication.
//
// The dialog is window-modal to the window it is opened above and never blocks: open()
// returns at once and one of chosen() or cancelled() follows from the event loop. Each
// opening shows a fresh QFileDialog, in the folder where the previous one ended (that of
// the archives chosen in it) and with an empty file name field; a dialog that has
// finished takes its name-completion popup with it and is deleted from the event loop.
// The QFileDialog belongs to this object; destroying this object closes a dialog that is
// still open without any signal, so an answer never reaches an owner that has gone.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QFileDialog;
class QWindow;

namespace quillbarge {

class ArchiveFileDialog : public QObject {
    Q_OBJECT

  public:
    explicit ArchiveFileDialog(QObject* parent = nullptr);
    ~ArchiveFileDialog() override;

    // Shows the dialog above `window` (none: above nothing). Ignored while it is open.
    void open(QWindow* window);
    bool isOpen() const;
    // The dialog of the current opening while it is open (tests select files in it).
    QFileDialog* dialog() const;

  signals:
    // The absolute paths of the chosen files, in the dialog's order.
    void chosen(const QStringList& paths);
    void cancelled();

  private:
    void finished(int result);
    // Lets go of the current dialog, which has closed: remembers its folder, hides what it
    // left on screen and deletes it from the event loop. It answers nothing any more.
    void retire();

    QPointer<QFileDialog> dialog_;
    // Where the last dialog ended: the folder of the chosen archives, or the one it showed
    // when cancelled; empty before the first, which starts where Qt chooses.
    QUrl folder_;
};

}  // namespace quillbarge
