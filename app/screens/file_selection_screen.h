#pragma once

// The Takeout archives screen: the user picks archives (or the sample archive), one
// scanning worker per scan reads them, and a successful scan's note index and archive
// list go into UserInputs. The worker reports through a receive port whose messages are
// handled on the user-interface thread; a scan ends after its result, after a failure,
// or when the worker has ended without a result (after a fatal error), and its worker is
// ended then. A screen closed during a scan ends its worker and stores nothing.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "app/data/insertion_ordered.h"
#include "app/screen_state.h"
#include "engine/data/message.h"
#include "engine/data/picked_file.h"

class QFileDialog;

namespace quillbarge {

class ArchiveFileDialog;

class FileSelectionScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    // The file dialog is open: the screen waits for the user and has nothing to animate.
    Q_PROPERTY(bool pickingFiles READ pickingFiles NOTIFY pickingFilesChanged)
    // The picked archives of UserInputs for the list: {"name", "size"} each, in order.
    Q_PROPERTY(QVariantList archives READ archives NOTIFY archivesChanged)

  public:
    // Stands in for the file dialog: the chosen paths, or nothing when cancelled.
    using FilePicker = std::function<std::optional<QStringList>()>;

    explicit FileSelectionScreenState(QObject* parent = nullptr);
    ~FileSelectionScreenState() override;

    const QString& statusMessage() const { return statusMessage_; }
    bool scanning() const { return scanning_; }
    bool pickingFiles() const { return pickingFiles_; }
    QVariantList archives() const;

    // Replaces the file dialog (tests); it is asked when "Select ZIP File(s)" is pressed.
    void setFilePicker(FilePicker picker) { picker_ = std::move(picker); }

    // "Select ZIP File(s)": opens the file dialog (or asks the picker set for tests).
    Q_INVOKABLE void pickAndScanZip();
    // The open file dialog, if any (tests select files in it).
    QFileDialog* fileDialog() const;
    // "Try with sample data".
    Q_INVOKABLE void tryWithSampleData();
    Q_INVOKABLE void back() const;
    Q_INVOKABLE void proceed() const;

    // The scan of these files (those without a path are left out).
    void startScanning(const QList<PickedFile>& files);

  signals:
    void statusMessageChanged();
    void scanningChanged();
    void archivesChanged();
    void pickingFilesChanged();

  protected:
    void ready() override;

  private:
    struct ActiveScan;

    void chosenPaths(const QStringList& paths);
    void pickCancelled();
    void setPickingFiles(bool picking);
    void onScanMessage(const Value& message);
    void storeResult(const Map& result);
    void endScan();
    // A scan that cannot go on: the console line, the dialog, and the end of the scan.
    void failScan(const std::exception& e);
    void setStatusMessage(const QString& message);
    void setScanning(bool scanning);

    QString statusMessage_;
    bool scanning_ = false;
    bool pickingFiles_ = false;
    InsertionOrderedMap<QString, PickedFile> filesByPath_;
    std::unique_ptr<ActiveScan> scan_;
    FilePicker picker_;
    // Made on the first pick; a child of this object, so that it closes with the screen
    // and never answers a screen that has gone.
    ArchiveFileDialog* fileDialog_ = nullptr;
};

}  // namespace quillbarge
