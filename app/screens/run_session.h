#pragma once

// One copy run of the Copy notes screen, from the press of Start until its files are
// cleaned up: resolving the archives' paths, the upload worker and its receive port, the
// listener with the three user-interface jobs, and the end of the run.
//
// A session belongs to the application context, not to the screen: a run whose screen
// was closed goes on to its end (its listener still serves the worker's jobs) and then
// deletes itself. While the screen is open, the session reports to it; once the screen
// has gone it changes nothing of it.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/app_context.h"
#include "engine/data/message.h"
#include "engine/data/picked_file.h"
#include "engine/helpers/file_stamp.h"
#include "engine/runner/runner_status.h"
#include "platform/worker.h"

namespace quillbarge {

class RunScreenState;

class RunSession : public QObject {
  public:
    // Made by the screen on Start; begin() runs the whole run.
    RunSession(AppContext* app, RunScreenState* screen);
    ~RunSession() override;

    void begin();

    // The command port of the run's worker; nothing outside the span between its arrival
    // and the end of the run.
    const std::optional<SendPort>& workerPort() const { return workerPort_; }
    void send(RunnerCommand command) const;

    // The screen has been closed: nothing of it is touched from now on.
    void screenClosed();

  private:
    void onPathsResolved(std::vector<std::string> stablePaths, std::optional<QString> failure);
    void startWorker();
    void onMessage(Value message);
    void handleMap(const Map& map);
    void handleJob(const Map& map);
    void listenerFailed(const QString& exception, const QString& where);
    // The end signal: completes (no failure) or fails with the failure's text, whose line
    // is written; only the first call counts. Then the end of the run (finish).
    void endRun(std::optional<QString> failure);
    void finish();
    bool isSampleArchive(const QString& path) const;
    void handleCleanup();
    void log(LogLevel level, const QString& message);
    void cleanupDone();

    // What the run is meant to copy from one picked file, taken when Start is pressed.
    struct PickedNotes {
        // The entry names of the notes that the filters select, and of the others.
        std::unordered_set<std::string> chosen;
        std::unordered_set<std::string> leftOut;
        // How many of the others the scan could not read (it filed them under no kind),
        // so that no filter could select them.
        qint64 unreadable = 0;
        // The archive's file as the scan saw it.
        std::optional<FileStamp> stamp;
    };
    // Why the picked archives must stay after a completed run: the one line that says so,
    // or nothing when they may be offered for deletion.
    std::optional<QString> reasonToKeep(const std::vector<qsizetype>& offered) const;
    // Whether the picked file is still as the scan saw it.
    bool unchangedSinceScan(qsizetype pick) const;
    // Deletes the offered picks on the user's "Yes", each only while it is unchanged.
    void deleteOriginals(const std::vector<qsizetype>& offered);

    QPointer<AppContext> app_;
    QPointer<AppLogger> logger_;
    QPointer<RunScreenState> screen_;
    AppServices services_;
    QList<PickedFile> pickedFiles_;
    // One per picked file, in the same order; nothing for a file that the last scan did
    // not read.
    std::vector<std::optional<PickedNotes>> pickedNotes_;
    std::vector<std::string> stablePaths_;
    // Lines at error or critical written during the run, the worker's and the session's.
    qint64 errorLines_ = 0;
    // The archives (by path) whose every file the completed run accounted for, and those
    // in which it found a name more than once.
    std::unordered_set<std::string> wholeArchives_;
    std::unordered_set<std::string> repeatedNameArchives_;

    std::unique_ptr<ReceivePort> port_;
    platform::Worker worker_;
    std::optional<SendPort> workerPort_;
    bool portSignalDone_ = false;
    bool ended_ = false;
    bool finished_ = false;
    // The status that the screen showed when the clean-up began.
    RunnerStatus statusAtEnd_ = RunnerStatus::idle;
};

}  // namespace quillbarge
