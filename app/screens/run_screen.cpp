/*
 * Backs the Copy notes screen: RunScreenState holds the status, counters and log that the view
 * binds to, and the RunSession it creates runs the copy and reports back through setRunStatus,
 * setLastRunnerMessage, clearLog, askDeleteOriginals and runEnded. Log records and counter updates
 * are buffered and released by publish() at most every publishInterval, and a status change first
 * publishes whatever is still buffered. The delete-originals offer waits in waitingOffer_ until no
 * other dialog is open, and its answer reaches the stored callback at most once.
 */
#include "app/screens/run_screen.h"

#include <algorithm>

#include <QCoreApplication>

#include "app/helpers/clipboard.h"
#include "app/screens/run_session.h"
#include "app/services/universal_analytics_service.h"
#include "engine/helpers/errors.h"
#include "engine/runner/message_status.h"
#include "platform/keep_awake.h"

namespace quillbarge {

int LogLineModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children, and only the first shown_ records count,
    // so appended records stay hidden until showPending().
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant LogLineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) {
        return {};
    }
    // Rows run newest first: with shown_ = 5, row 0 reads records_[4] and row 4 reads records_[0].
    const LogRecord& record = *records_[shown_ - 1 - index.row()];
    switch (role) {
        case TextRole:
            return textLine(record);
        case LevelRole:
            return record.title;
        default:
            return {};
    }
}

QHash<int, QByteArray> LogLineModel::roleNames() const {
    return {{TextRole, "lineText"}, {LevelRole, "lineLevel"}};
}

// Called at screen start with the logger's history and with an empty list when a run clears the
// log; every record given is visible at once and none is pending.
void LogLineModel::reset(QList<LogRecordPtr> records) {
    beginResetModel();
    records_ = std::move(records);
    shown_ = records_.size();
    endResetModel();
}

// No row signal is sent here; the view learns of the record only through showPending().
void LogLineModel::append(LogRecordPtr record) {
    records_.append(std::move(record));
}

// Example: with 5 rows shown and 8 records, rows 0 to 2 are inserted, which data() maps to records
// 7, 6 and 5.
void LogLineModel::showPending() {
    if (!hasPending()) {
        return;
    }
    // The newest records are the first rows.
    beginInsertRows({}, 0, static_cast<int>(records_.size() - shown_ - 1));
    shown_ = records_.size();
    endInsertRows();
}

RunScreenState::RunScreenState(QObject* parent) : ScreenState(parent) {
    publishTimer_.setSingleShot(true);
    // Single-shot, so schedulePublish() arms it at most once until publish() runs and stops it.
    connect(&publishTimer_, &QTimer::timeout, this, &RunScreenState::publish);
    offerSettleTimer_.setSingleShot(true);
    // Drives the settle delay started by deleteOriginalsShown(); answerDeleteOriginals() stops it
    // so a late timeout cannot settle a dialog that is already answered.
    connect(&offerSettleTimer_, &QTimer::timeout, this,
            [this] { setOfferSettled(true); });
}

RunScreenState::~RunScreenState() {
    // Closing the screen: the lock goes off and the log subscription ends with this object;
    // a run that is still on goes on without the screen.
    if (session_) {
        session_->screenClosed();
    }
    // The pending answer is sent as nullopt later on the application's event loop, because this
    // object is being destroyed; the waiting session can still finish its cleanup.
    if (pendingDeleteAnswer_) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer = std::move(pendingDeleteAnswer_)] { answer(std::nullopt); },
            Qt::QueuedConnection);
    }
    if (app()) {
        app()->services().keepAwake->setEnabled(false);
    }
}

void RunScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("RunScreen"), QStringLiteral("Copy notes"),
                                        4);
    AppLogger* logger = app()->logger();
    // The screen opens with the logger's existing history as visible rows; later records come
    // through the subscription and wait for publish().
    logRecords_.reset(logger->history());
    logSubscription_ =
        connect(logger, &AppLogger::recordPublished, this, [this](LogRecordPtr record) {
            logRecords_.append(std::move(record));
            schedulePublish();
        });
    // The denominator of progress(), fixed at screen start from the user's selection.
    notesToCopy_ = userInputs()->selectedNotesCount();
    emit countersChanged();
    emit logChanged();
}

QString RunScreenState::runStatusName() const {
    return QString::fromLatin1(name(runStatus_));
}

qint64 RunScreenState::counter(const char* key) const {
    // Reads one int64 counter from the last worker message that carried counters; no message, a
    // missing key or a non-integer value all read as 0.
    if (!lastRunnerMessage_) {
        return 0;
    }
    const Value* value = lastRunnerMessage_->find(key);
    const auto* number = value ? value->getIf<std::int64_t>() : nullptr;
    return number ? *number : 0;
}

double RunScreenState::progress() const {
    if (notesToCopy_ <= 0) {
        return 0.0;
    }
    // Example: 30 notes copied of 120 gives 0.25; a count past notesToCopy_ is capped at 1.0.
    return std::min(1.0, static_cast<double>(notesCount()) / static_cast<double>(notesToCopy_));
}

void RunScreenState::startUploadNotes() {
    // session_ is cleared only by runEnded(), so presses until then are ignored; the session is
    // parented to the app, not to this screen.
    if (!app() || session_) {
        return;
    }
    session_ = new RunSession(app(), this);
    session_->begin();
}

void RunScreenState::pauseUpload() {
    // The status itself changes only when the worker reports it; the keep-awake lock is released
    // right away.
    if (runStatus_ != RunnerStatus::running) {
        return;
    }
    app()->services().keepAwake->setEnabled(false);
    if (session_) {
        session_->send(RunnerCommand::pause);
    }
}

void RunScreenState::resumeUpload() {
    if (runStatus_ != RunnerStatus::paused) {
        return;
    }
    app()->services().keepAwake->setEnabled(true);
    if (session_) {
        session_->send(RunnerCommand::resume);
    }
}

void RunScreenState::cancelUpload() {
    // Only a running or paused run asks for confirmation; in any other state the press does
    // nothing.
    if (runStatus_ == RunnerStatus::running || runStatus_ == RunnerStatus::paused) {
        emit stopConfirmationRequested();
    }
}

void RunScreenState::confirmStop() {
    // The dialog stays when the run ends under it; its "Stop" then finds no worker to
    // tell, and writes nothing.
    if (session_) {
        session_->send(RunnerCommand::cancel);
    }
    app()->services().keepAwake->setEnabled(false);
}

void RunScreenState::copyLogs() {
    QStringList lines;
    for (const LogRecordPtr& record : logRecords_.records()) {
        lines << textLine(*record);
    }
    copyToClipboard(lines.join(QLatin1Char('\n')), view());
}

void RunScreenState::exitApp() {
    // Refused only while running; a paused, idle or finished run lets the process end.
    if (runStatus_ != RunnerStatus::running) {
        app()->services().endProcess(0);
    }
}

void RunScreenState::setOtherDialogOpen(bool open) {
    if (open == otherDialogOpen_) {
        return;
    }
    otherDialogOpen_ = open;
    emit otherDialogOpenChanged();
    if (!open && waitingOffer_) {
        // Once the closing dialog has finished handling its own answer.
        QMetaObject::invokeMethod(this, &RunScreenState::offerWhenNoDialogIsOpen,
                                  Qt::QueuedConnection);
    }
}

void RunScreenState::offerWhenNoDialogIsOpen() {
    // Also reached straight from askDeleteOriginals(); waitingOffer_ is cleared so a later dialog
    // close does not show the offer again.
    if (!waitingOffer_ || otherDialogOpen_) {
        return;
    }
    const QStringList names = std::move(*waitingOffer_);
    waitingOffer_.reset();
    emit deleteOriginalsRequested(names);
}

void RunScreenState::deleteOriginalsShown() {
    // Each showing restarts the settle period, so a press right after the dialog appears does not
    // count.
    setOfferSettled(false);
    offerSettleTimer_.start(offerSettleTime);
}

void RunScreenState::setOfferSettled(bool settled) {
    if (settled == offerSettled_) {
        return;
    }
    offerSettled_ = settled;
    emit offerSettledChanged();
}

void RunScreenState::answerDeleteOriginals(int answer) {
    offerSettleTimer_.stop();
    setOfferSettled(false);
    if (!pendingDeleteAnswer_) {
        return;
    }
    // Moved out and then explicitly cleared because a moved-from std::function is left in an
    // unspecified state; the callback, which can end the run, then finds no answer pending.
    auto callback = std::move(pendingDeleteAnswer_);
    pendingDeleteAnswer_ = nullptr;
    // 1 gives true, 0 gives false and -1 gives nullopt; any other non-negative value counts as
    // false.
    callback(answer < 0 ? std::nullopt : std::optional<bool>(answer == 1));
}

void RunScreenState::_logRunnerMessage(const Map& message) {
    // The status name must map to a MessageStatus, whose position in the enum picks the LogLevel
    // from levels[]; the line then returns to this screen through the logger and the subscription
    // made in ready().
    const std::string& levelName = message.at("messageStatus").as<std::string>();
    const std::optional<MessageStatus> level = messageStatusByName(levelName);
    if (!level) {
        throw AppException("Unknown message status: " + levelName);
    }
    const QString line = QString::fromStdString(message.at("message").as<std::string>());
    static constexpr LogLevel levels[] = {LogLevel::debug, LogLevel::verbose, LogLevel::info,
                                          LogLevel::error, LogLevel::critical};
    app()->logger()->log(levels[static_cast<int>(*level)], line);
}

void RunScreenState::setRunStatus(RunnerStatus status) {
    // What arrived before the status is shown with it, so the lines and counters never lag
    // behind the buttons.
    publish();
    runStatus_ = status;
    emit runStatusChanged();
}

void RunScreenState::setLastRunnerMessage(const Map& message) {
    lastRunnerMessage_ = message;
    countersPending_ = true;
    schedulePublish();
}

void RunScreenState::clearLog() {
    logRecords_.reset({});
    emit logChanged();
}

void RunScreenState::schedulePublish() {
    // Example: 100 ms after the last publish the timer waits 150 ms; after 400 ms, or before any
    // publish, it waits 0 ms. A timer already running covers the new data too.
    if (publishTimer_.isActive()) {
        return;
    }
    // A line after a quiet spell shows on the next turn of the event loop; lines that
    // follow it closely wait for the rest of the interval and come together.
    const auto waited = std::chrono::milliseconds(
        sincePublish_.isValid() ? sincePublish_.elapsed() : publishInterval.count());
    publishTimer_.start(std::max(std::chrono::milliseconds(0), publishInterval - waited));
}

void RunScreenState::publish() {
    publishTimer_.stop();
    // Restarts the interval that schedulePublish() measures from.
    sincePublish_.start();
    if (countersPending_) {
        countersPending_ = false;
        emit countersChanged();
    }
    if (logRecords_.hasPending()) {
        // hasLog can only turn true here, so logChanged is emitted only when the first rows
        // appear; clearLog() emits it for the other direction.
        const bool hadLog = hasLog();
        logRecords_.showPending();
        if (!hadLog) {
            emit logChanged();
        }
    }
}

void RunScreenState::askDeleteOriginals(const QStringList& names,
                                        std::function<void(std::optional<bool>)> answer) {
    // A later ask replaces any earlier callback and names.
    pendingDeleteAnswer_ = std::move(answer);
    waitingOffer_ = names;
    offerWhenNoDialogIsOpen();
}

void RunScreenState::runEnded() {
    // Cleared before the status so that runInProgress() is already false when idle reaches the
    // view.
    session_ = nullptr;
    setRunStatus(RunnerStatus::idle);
}

}  // namespace quillbarge
