#pragma once

// The Copy notes screen's state: one copy run at a time into Notion through the upload
// worker, its commands, the live log and the counters, and the clean-up of files after
// the run. The view (RunScreen.qml) only lays out and binds to it.

#include <chrono>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "app/helpers/app_logger.h"
#include "app/screen_state.h"
#include "engine/data/message.h"
#include "engine/runner/runner_status.h"

namespace quillbarge {

class RunSession;

// The run log as the screen shows it: one row per record, the newest first. Appended
// records wait until showPending() adds them all in one insertion, so that a burst of
// lines costs the view one relayout and one repaint.
class LogLineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

  public:
    enum Role { TextRole = Qt::UserRole + 1, LevelRole };

    explicit LogLineModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every record, oldest first, those not yet shown included.
    const QList<LogRecordPtr>& records() const { return records_; }
    // Shows exactly these records.
    void reset(QList<LogRecordPtr> records);
    // Keeps the record for the next showPending().
    void append(LogRecordPtr record);
    bool hasPending() const { return shown_ < records_.size(); }
    void showPending();

  private:
    QList<LogRecordPtr> records_;
    // The first shown_ records are rows.
    qsizetype shown_ = 0;
};

class RunScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    // The name of the status that the upload worker last reported ("idle", "running", ...).
    // It reaches the view at once; new log lines and counters at most every
    // publishInterval, however fast the worker reports, so that the window repaints a few
    // times a second and not once per message.
    Q_PROPERTY(QString runStatus READ runStatusName NOTIFY runStatusChanged)
    Q_PROPERTY(bool hasCounters READ hasCounters NOTIFY countersChanged)
    Q_PROPERTY(int archivesCount READ archivesCount NOTIFY countersChanged)
    Q_PROPERTY(int notesCount READ notesCount NOTIFY countersChanged)
    Q_PROPERTY(int skippedNotesCount READ skippedNotesCount NOTIFY countersChanged)
    Q_PROPERTY(int attachmentsCount READ attachmentsCount NOTIFY countersChanged)
    Q_PROPERTY(int skippedAttachmentsCount READ skippedAttachmentsCount NOTIFY countersChanged)
    Q_PROPERTY(int notesToCopy READ notesToCopy NOTIFY countersChanged)
    // Notes copied as a fraction of notesToCopy, at most 1 (0 when there is nothing to copy).
    Q_PROPERTY(double progress READ progress NOTIFY countersChanged)
    Q_PROPERTY(QObject* logModel READ logModel CONSTANT)
    // The log shows at least one line.
    Q_PROPERTY(bool hasLog READ hasLog NOTIFY logChanged)
    // Another dialog of the screen stands open (the view binds it). "Delete original
    // files?" waits until none does, so that no click or key meant for that dialog can
    // answer it.
    Q_PROPERTY(bool otherDialogOpen READ otherDialogOpen WRITE setOtherDialogOpen NOTIFY
                   otherDialogOpenChanged)
    // "Delete original files?" has stood on screen for offerSettleTime: only then do its
    // "Yes" and a press outside it count, so that a press on its way when the offer
    // appears neither deletes the user's files nor dismisses the question.
    Q_PROPERTY(bool offerSettled READ offerSettled NOTIFY
                   offerSettledChanged)

  public:
    static constexpr std::chrono::milliseconds publishInterval{250};
    static constexpr std::chrono::milliseconds offerSettleTime{1000};

    explicit RunScreenState(QObject* parent = nullptr);
    ~RunScreenState() override;

    RunnerStatus runStatus() const { return runStatus_; }
    QString runStatusName() const;
    bool hasCounters() const { return lastRunnerMessage_.has_value(); }
    qint64 archivesCount() const { return counter("archivesCount"); }
    qint64 notesCount() const { return counter("notesCount"); }
    qint64 skippedNotesCount() const { return counter("skippedNotesCount"); }
    qint64 attachmentsCount() const { return counter("attachmentsCount"); }
    qint64 skippedAttachmentsCount() const { return counter("skippedAttachmentsCount"); }
    qint64 notesToCopy() const { return notesToCopy_; }
    double progress() const;
    QObject* logModel() { return &logRecords_; }
    bool hasLog() const { return logRecords_.rowCount() > 0; }
    // Every record of the screen's log, oldest first, also those not yet shown.
    const QList<LogRecordPtr>& logRecords() const { return logRecords_.records(); }
    // A run of this screen is on: from the press of Start until its end has been handled.
    bool runInProgress() const { return !session_.isNull(); }
    bool otherDialogOpen() const { return otherDialogOpen_; }
    void setOtherDialogOpen(bool open);
    bool offerSettled() const { return offerSettled_; }

    // Start: one whole run. A press while a run of this screen is still on is ignored.
    Q_INVOKABLE void startUploadNotes();
    Q_INVOKABLE void pauseUpload();
    Q_INVOKABLE void resumeUpload();
    // Asks "Stop processing?" (stopConfirmationRequested); the dialog's "Stop" calls
    // confirmStop.
    Q_INVOKABLE void cancelUpload();
    Q_INVOKABLE void confirmStop();
    // "Copy logs": every line, oldest first, to the clipboard (also lines not yet shown).
    Q_INVOKABLE void copyLogs();
    // "Exit": ends the process at once with exit code 0.
    Q_INVOKABLE void exitApp();
    // The view has finished opening "Delete original files?": it settles offerSettleTime
    // later.
    Q_INVOKABLE void deleteOriginalsShown();
    // The answer of "Delete original files?": 1 for "Yes", 0 for "No", -1 when the dialog
    // was closed in another way.
    Q_INVOKABLE void answerDeleteOriginals(int answer);

    // Writes a worker message that carries "messageStatus" to the run log at that level.
    // Throws when the level names no MessageStatus or "message" is not a text.
    void _logRunnerMessage(const Map& message);

  signals:
    void runStatusChanged();
    void countersChanged();
    void logChanged();
    void stopConfirmationRequested();
    void otherDialogOpenChanged();
    void offerSettledChanged();
    // The view shows "Delete original files?" with these base names.
    void deleteOriginalsRequested(const QStringList& names);

  protected:
    void ready() override;

  private:
    friend class RunSession;

    qint64 counter(const char* key) const;

    // For the run of this screen.
    void setRunStatus(RunnerStatus status);
    void setLastRunnerMessage(const Map& message);
    void clearLog();
    void askDeleteOriginals(const QStringList& names,
                            std::function<void(std::optional<bool>)> answer);
    void runEnded();
    // Shows the offer that waits, unless another dialog stands open.
    void offerWhenNoDialogIsOpen();
    void setOfferSettled(bool settled);
    // Shows the lines and counters that arrived since the last time, now or as soon as
    // publishInterval has passed since then.
    void schedulePublish();
    void publish();

    RunnerStatus runStatus_ = RunnerStatus::idle;
    std::optional<Map> lastRunnerMessage_;
    LogLineModel logRecords_;
    QMetaObject::Connection logSubscription_;
    qint64 notesToCopy_ = 0;
    QPointer<RunSession> session_;
    std::function<void(std::optional<bool>)> pendingDeleteAnswer_;
    // The names of an offer that waits for the other dialogs to close.
    std::optional<QStringList> waitingOffer_;
    bool otherDialogOpen_ = false;
    bool offerSettled_ = false;
    QTimer offerSettleTimer_;
    bool countersPending_ = false;
    QTimer publishTimer_;
    QElapsedTimer sincePublish_;
};

}  // namespace quillbarge
