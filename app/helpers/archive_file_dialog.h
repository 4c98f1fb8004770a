#pragma once

// The file-open dialog for Takeout archives: several ZIP files at once, on every desktop.
// Where the platform theme offers the desktop's own dialog (GTK on GNOME-like desktops),
// that one is shown; everywhere else Qt Widgets' own dialog, which selects several files
// too. Both need a QApplication.
//
// The dialog is window-modal to the window it is opened above and never blocks: open()
// returns at once and one of chosen() or cancelled() follows from the event loop. The
// QFileDialog belongs to this object and is kept between openings (it remembers the last
// folder); destroying this object closes a dialog that is still open without any signal,
// so an answer never reaches an owner that has gone.

#include <QObject>
#include <QPointer>
#include <QStringList>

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
    // The dialog itself while it exists (tests select files in it).
    QFileDialog* dialog() const;

  signals:
    // The absolute paths of the chosen files, in the dialog's order.
    void chosen(const QStringList& paths);
    void cancelled();

  private:
    void finished(int result);

    QPointer<QFileDialog> dialog_;
};

}  // namespace quillbarge
