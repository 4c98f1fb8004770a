/*
 * Runs one copy of notes into Notion for the run screen and cleans up after it. The constructor
 * holds sample archives and records, per picked file, which scanned notes were chosen, left out or
 * unreadable. begin() resolves stable paths on background threads, then the log is cleared and the
 * upload worker spawned. The worker's first message must be its command port, answered with the
 * start bundle; later maps update status, log and counters or carry jobs run here. Any ending goes
 * through endRun() and finish() to handleCleanup(), which removes temporary copies, may offer
 * deleting the originals, and ends in cleanupDone().
 */
#include "app/screens/run_session.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <stop_token>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/screens/run_screen.h"
#include "app/services/universal_analytics_service.h"
#include "engine/helpers/errors.h"
#include "engine/helpers/file_streamer.h"
#include "engine/helpers/page_id.h"
#include "engine/runner/upload_run.h"
#include "platform/background_threads.h"
#include "platform/content_reader.h"
#include "platform/ffmpeg_runner.h"
#include "platform/keep_awake.h"
#include "platform/platform_token.h"
#include "platform/port_listener.h"
#include "platform/webp_encoder.h"

namespace quillbarge {

namespace {

// What the worker handle delivers on the run's port once the worker's thread has ended.
// The worker itself only ever sends its command port and maps.
constexpr const char* workerExitNotice = "quillbarge.upload-worker.exited";

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

std::string toStd(const QString& text) {
    return text.toStdString();
}

QString folderOr(const QString& chosen, QStandardPaths::StandardLocation fallback) {
    return chosen.isEmpty() ? QStandardPaths::writableLocation(fallback) : chosen;
}

bool isFinal(RunnerStatus status) {
    return status == RunnerStatus::completed || status == RunnerStatus::idle ||
           status == RunnerStatus::cancelled;
}

// Turns an analytics job's parameter map into event parameters: null gives none, int64 values stay
// numbers and every other value is read as text.
EventParameters eventParameters(const Value& value) {
    EventParameters parameters;
    if (value.isNull()) {
        return parameters;
    }
    for (const auto& [key, item] : value.as<Map>()) {
        if (const auto* number = item.getIf<std::int64_t>()) {
            parameters.insert(fromStd(key), QVariant::fromValue(static_cast<qint64>(*number)));
        } else {
            parameters.insert(fromStd(key), fromStd(item.as<std::string>()));
        }
    }
    return parameters;
}

// "1 <singular>" or "<n> <plural>".
QString counted(qint64 n, const char* singular, const char* plural) {
    // Example: counted(1, "note", "notes") gives "1 note" and counted(0, ...) gives "0 notes";
    // callers fold a verb into the words, as in "note was" and "notes were".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? singular : plural);
}

// "<name> <oneSays>" for one archive, "<n> archives <manySay>" for several.
QString archivesThat(const QStringList& names, const char* oneSays, const char* manySay) {
    // Example: {"a.zip"} gives "a.zip changed since the scan."; three names give "3 archives
    // changed since the scan.".
    return names.size() == 1 ? names.front() + QLatin1Char(' ') + QLatin1String(oneSays)
                             : QString::number(names.size()) + QStringLiteral(" archives ") +
                                   QLatin1String(manySay);
}

// Copies the user's current choices and the platform token into the start bundle; the archive
// paths keep the pick order, and onMessage() adds the per-archive note sets keyed by these same
// paths.
UploadDataBundle fillBundle(const UserInputs& inputs, std::string pageId,
                            std::vector<std::string> stablePaths) {
    UploadDataBundle bundle;
    bundle.platformAccessToken = platform::currentAccessToken();
    bundle.notionSecret = toStd(inputs.notionSecret());
    bundle.notionPageId = std::move(pageId);
    bundle.takeoutArchivePaths = std::move(stablePaths);
    for (const auto& [label, selected] : inputs.selectedLabels()) {
        bundle.selectedLabels.emplace(toStd(label), selected);
    }
    bundle.selectedPinned = inputs.selectedPinned();
    bundle.selectedArchived = inputs.selectedArchived();
    bundle.selectedTrashed = inputs.selectedTrashed();
    bundle.selectedOther = inputs.selectedOther();
    bundle.squashAttachments = inputs.squashAttachments();
    bundle.httpTimeoutSeconds = inputs.httpTimeoutSeconds();
    bundle.maxAttempts = inputs.maxAttempts();
    for (const auto& [entry, archive] : inputs.attachmentIndex()) {
        bundle.attachmentIndex.emplace(toStd(entry), toStd(archive));
    }
    return bundle;
}

}  // namespace

RunSession::RunSession(AppContext* app, RunScreenState* screen)
    : QObject(app),
      app_(app),
      logger_(app->logger()),
      screen_(screen),
      services_(app->services()),
      pickedFiles_(app->userInputs()->takeoutArchives()) {
    // pickedNotes_ gets one entry per picked file, left empty when the file has no path or no scan
    // result, so index i always matches pickedFiles_[i].
    const UserInputs& inputs = *app->userInputs();
    const NoteSet selected = inputs.selectedNotes();
    for (const PickedFile& file : pickedFiles_) {
        // A sample copy that this run reads stays while the run is on.
        if (file.path) {
            app->sampleArchives().hold(fromStd(*file.path));
        }
        const ArchiveNotes* scanned =
            file.path ? inputs.archiveNotes().find(fromStd(*file.path)) : nullptr;
        if (!scanned) {
            pickedNotes_.emplace_back();
            continue;
        }
        PickedNotes notes;
        notes.stamp = scanned->stamp;
        // Example: a scan of 10 notes with 7 selected gives 7 chosen and 3 left out; a left-out
        // note of none of the four kinds also counts as unreadable, so unreadable is always part
        // of leftOut.
        for (const auto& [entry, number] : scanned->notes) {
            if (selected.contains(number)) {
                notes.chosen.insert(toStd(entry));
                continue;
            }
            notes.leftOut.insert(toStd(entry));
            // Every note that the scan could read is of at least one kind.
            if (!inputs.pinnedNotes().contains(number) &&
                !inputs.archivedNotes().contains(number) &&
                !inputs.trashedNotes().contains(number) && !inputs.otherNotes().contains(number)) {
                notes.unreadable += 1;
            }
        }
        pickedNotes_.emplace_back(std::move(notes));
    }
}

RunSession::~RunSession() {
    // Releases the holds taken in the constructor, as long as the app context is still there.
    if (app_) {
        for (const PickedFile& file : pickedFiles_) {
            if (file.path) {
                app_->sampleArchives().release(fromStd(*file.path));
            }
        }
    }
    // Only when the application itself goes while a run is on.
    worker_.kill();
    if (port_) {
        port_->close();
    }
}

void RunSession::screenClosed() {
    screen_ = nullptr;
}

void RunSession::send(RunnerCommand command) const {
    // Does nothing before the worker has sent its command port or after finish() has reset it.
    if (workerPort_) {
        workerPort_->send(Map{{"command", command}});
    }
}

void RunSession::begin() {
    // Every picked file's path is resolved at once on threads of its own (a stream copy
    // can take long); the results come back to this thread in the order of the pick. A
    // copy that is still on when the program ends stops between two chunks.
    struct Resolution {
        std::mutex mutex;
        std::vector<std::string> paths;
        std::optional<QString> failure;
        std::size_t left = 0;
    };
    // Shared by every thread and the posted callback so it outlives this session; each thread
    // writes only its own index, which keeps the pick order however the threads finish.
    auto resolution = std::make_shared<Resolution>();
    resolution->paths.resize(static_cast<std::size_t>(pickedFiles_.size()));
    resolution->left = resolution->paths.size();
    // No picked files: the run goes on at once with no paths.
    if (resolution->left == 0) {
        onPathsResolved({}, std::nullopt);
        return;
    }
    // Stream copies go under the chosen documents folder, or the system documents location when
    // none was chosen.
    const std::filesystem::path documents = std::filesystem::path(
        toStd(folderOr(services_.documentsDir, QStandardPaths::DocumentsLocation)));
    // The session may be deleted before the threads finish; the posted callback checks this
    // guarded pointer on the main thread.
    QPointer<RunSession> self(this);
    for (std::size_t i = 0; i < resolution->paths.size(); ++i) {
        platform::BackgroundThreads::start(
            [self, resolution, i, documents,
             file = pickedFiles_[static_cast<qsizetype>(i)]](std::stop_token stop) {
                std::string path;
                std::optional<QString> failure;
                try {
                    path = copyStreamToStablePath(file, platform::defaultContentReader(), documents,
                                                  [&stop] { return stop.stop_requested(); });
                } catch (const std::exception& e) {
                    failure = fromStd(errorText(e));
                }
                // The first failure wins; later failures are dropped, but every thread still
                // counts down.
                std::lock_guard lock(resolution->mutex);
                resolution->paths[i] = std::move(path);
                if (failure && !resolution->failure) {
                    resolution->failure = std::move(failure);
                }
                // Only the last thread posts the result, through the application object so that it
                // runs on the main thread; nothing is posted once the program has asked the
                // threads to stop.
                if (--resolution->left == 0 && !stop.stop_requested()) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, resolution] {
                            if (self) {
                                self->onPathsResolved(std::move(resolution->paths),
                                                      resolution->failure);
                            }
                        },
                        Qt::QueuedConnection);
                }
            });
    }
}

void RunSession::onPathsResolved(std::vector<std::string> stablePaths,
                                 std::optional<QString> failure) {
    if (failure) {
        // No run exists yet: the log keeps its lines, nothing is cleaned up and the screen
        // stays as it was.
        if (logger_) {
            logger_->error(*failure);
        }
        if (screen_) {
            // runEnded() puts the screen back to idle with no session; no worker or cleanup has
            // started.
            screen_->runEnded();
        }
        deleteLater();
        return;
    }
    stablePaths_ = std::move(stablePaths);

    // The previous run's log goes only once all paths are resolved, so the new log starts with the
    // start line.
    if (logger_) {
        logger_->clearHistory();
    }
    if (screen_) {
        screen_->clearLog();
    }
    if (logger_) {
        logger_->info(QStringLiteral("Upload started by user..."));
    }
    // The receive port must exist before startWorker(), which hands its send side to the worker.
    port_ = std::make_unique<ReceivePort>();
    services_.keepAwake->setEnabled(true);
    startWorker();
}

void RunSession::startWorker() {
    const std::optional<std::string> pageId =
        app_ ? extractNotionIdFromUrl(toStd(app_->userInputs()->notionPageURI())) : std::nullopt;
    if (!pageId) {
        endRun(fromStd(AppException("Invalid page ID").what()));
        return;
    }
    try {
        std::function<void(SendPort)> entry;
        // An entry set in the services replaces the built-in worker entry.
        if (services_.uploadWorkerEntry) {
            entry = services_.uploadWorkerEntry;
        } else {
            entry = [base = services_.notionApiBase](SendPort port) { isolateEntry(port, base); };
        }
        // The handle delivers workerExitNotice on port_ when the worker's thread ends, so a silent
        // exit still reaches onMessage().
        worker_ = platform::Worker::spawn<Value>(std::move(entry), port_->sendPort(),
                                                 Value(workerExitNotice));
    } catch (const std::exception& e) {
        endRun(fromStd(errorText(e)));
        return;
    }
    // Messages reach onMessage() one at a time on this object's event loop.
    platform::listenOnEventLoop<Value>(*port_, this,
                                       [this](Value message) { onMessage(std::move(message)); });
}

void RunSession::onMessage(Value message) {
    // After endRun() every further message is dropped.
    if (ended_) {
        return;
    }
    // Handshake: the first message must be the worker's command port, and only then is the start
    // bundle sent.
    if (!portSignalDone_) {
        portSignalDone_ = true;
        const SendPort* commands = message.getIf<SendPort>();
        if (!commands) {
            endRun(QStringLiteral("Isolate failed to send its SendPort."));
            return;
        }
        workerPort_ = *commands;
        if (!app_) {
            endRun(QStringLiteral("The application has been closed."));
            return;
        }
        UploadDataBundle bundle = fillBundle(
            *app_->userInputs(),
            *extractNotionIdFromUrl(toStd(app_->userInputs()->notionPageURI())), stablePaths_);
        // Expected and left-out notes are keyed by stable path, and only for files with a scan
        // result.
        for (std::size_t i = 0; i < pickedNotes_.size() && i < stablePaths_.size(); ++i) {
            if (pickedNotes_[i]) {
                bundle.expectedNotes.emplace(stablePaths_[i], pickedNotes_[i]->chosen);
                bundle.leftOutNotes.emplace(stablePaths_[i], pickedNotes_[i]->leftOut);
            }
        }
        if (!bundle.platformAccessToken.valid()) {
            endRun(fromStd(AppException("The platform access token is missing.").what()));
            return;
        }
        workerPort_->send(Map{{"command", RunnerCommand::start}, {"data", std::move(bundle)}});
        return;
    }
    // Reaching this means no final status was handled, since that closes the port and sets ended_
    // first.
    if (const auto* text = message.getIf<std::string>(); text && *text == workerExitNotice) {
        endRun(fromStd(
            AppException("The upload worker ended without reporting the end of the run.").what()));
        return;
    }
    if (const Map* map = message.getIf<Map>()) {
        handleMap(*map);
    }
}

void RunSession::handleMap(const Map& map) {
    // The parts of one message in this order; a final status ends the run only after the
    // message's own line has been written.
    const char* where = "runnerStatus";
    // where names the part being handled when an exception leaves, for the listener's failure
    // line.
    bool finalStatus = false;
    try {
        if (const Value* status = map.find("runnerStatus"); status && !status->isNull()) {
            const std::string& statusName = status->as<std::string>();
            const std::optional<RunnerStatus> value = runnerStatusByName(statusName);
            if (!value) {
                throw AppException("Unknown runner status: " + statusName);
            }
            if (screen_) {
                screen_->setRunStatus(*value);
            }
            if (isFinal(*value)) {
                // No message that the worker sent after this one is handled.
                port_->close();
                finalStatus = true;
            }
            if (*value == RunnerStatus::completed) {
                // Paths that the completed run lists as fully accounted for, or as holding
                // repeated entry names, feed reasonToKeep().
                for (const auto& [key, into] :
                     {std::pair{kWholeArchivesKey, &wholeArchives_},
                      std::pair{kRepeatedNameArchivesKey, &repeatedNameArchives_}}) {
                    if (const Value* paths = map.find(key)) {
                        for (const Value& path : paths->as<List>()) {
                            into->insert(path.as<std::string>());
                        }
                    }
                }
            }
        }
        where = "messageStatus";
        if (const Value* level = map.find("messageStatus"); level && !level->isNull()) {
            // Counted even without a screen; reasonToKeep() keeps the originals when any error was
            // reported.
            if (const auto* name = level->getIf<std::string>();
                name && (*name == "error" || *name == "critical")) {
                errorLines_ += 1;
            }
            if (screen_) {
                screen_->_logRunnerMessage(map);
                // The counters are replaced only by a message carrying at least one counter key,
                // and then by the whole message.
                static const char* const counterKeys[] = {
                    "archivesCount",           "notesCount",
                    "skippedNotesCount",       "attachmentsCount",
                    "skippedAttachmentsCount", "skippedOverLimitAttachmentsCount"};
                for (const char* key : counterKeys) {
                    if (map.contains(key)) {
                        screen_->setLastRunnerMessage(map);
                        break;
                    }
                }
            }
        }
        where = "type";
        if (map.contains("type")) {
            handleJob(map);
        }
    } catch (const std::exception& e) {
        // An exception from any part, jobs included, ends the run through listenerFailed().
        if (finalStatus) {
            ended_ = true;  // the end signal has completed already: one failure line only
        }
        listenerFailed(fromStd(errorText(e)), QString::fromLatin1(where));
        return;
    }
    if (finalStatus) {
        // The end comes only after the message's status, line and job have all been handled.
        endRun(std::nullopt);
    }
}

void RunSession::handleJob(const Map& map) {
    // Each job answers on its own replyPort from a callback on this thread; analytics sends no
    // reply and an unknown type is ignored.
    const std::string& job = map.at("type").as<std::string>();
    if (job == "ffmpeg") {
        const std::string& command = map.at("command").as<std::string>();
        const SendPort reply = map.at("replyPort").as<SendPort>();
        // Looks FFmpeg up once per process, before its first command line.
        const platform::FfmpegRunner& runner = platform::FfmpegRunner::initialise();
        // The program runs beside the event loop; the window stays responsive meanwhile.
        runner.start(command, this, [reply](platform::FfmpegResult result) {
            // Logs travel back only on failure; a zero return code sends an empty text.
            reply.send(Map{{"returnCode", result.returnCode},
                           {"logs", result.returnCode == 0 ? std::string() : result.logs}});
        });
    } else if (job == "webp_compress") {
        Bytes bytes = map.at("bytes").as<Bytes>();
        const auto quality = static_cast<int>(map.at("quality").as<std::int64_t>());
        const SendPort reply = map.at("replyPort").as<SendPort>();
        platform::encodeWebpAsync(std::move(bytes), quality, this,
                                  [reply](std::optional<Bytes> encoded) {
                                      // A failed encoding is answered with a null value.
                                      reply.send(encoded ? Value(std::move(*encoded)) : Value());
                                  });
    } else if (job == "analytics") {
        const std::string& name = map.at("name").as<std::string>();
        const Value* parameters = map.find("parameters");
        UniversalAnalytics::logEvent(fromStd(name),
                                     parameters ? eventParameters(*parameters) : EventParameters{});
    }
}

void RunSession::listenerFailed(const QString& exception, const QString& where) {
    // endRun() adds the exception's own line and count as well unless ended_ is already set.
    errorLines_ += 1;
    if (logger_) {
        logger_->error(QStringLiteral("Isolate message processing failed in listener."), exception,
                       QStringLiteral("#0 RunSession::onMessage (handling \"") + where +
                           QStringLiteral("\" of a message from the upload worker)"));
    }
    // Closed before endRun() so that no later worker message is handled.
    port_->close();
    endRun(exception);
}

void RunSession::endRun(std::optional<QString> failure) {
    // Only the first end logs its failure; later calls go straight to finish(), which guards
    // itself with finished_.
    if (!ended_) {
        ended_ = true;
        if (failure) {
            errorLines_ += 1;
            if (logger_) {
                logger_->error(*failure);
            }
        }
    }
    finish();
}

void RunSession::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // After this send() does nothing, the port is closed and the keep-awake lock is off.
    worker_.kill();
    workerPort_.reset();
    if (port_) {
        port_->close();
    }
    services_.keepAwake->setEnabled(false);
    // Read after every status message has been handled; without a screen it is idle, which rules
    // out the offer.
    statusAtEnd_ = screen_ ? screen_->runStatus() : RunnerStatus::idle;
    handleCleanup();
}

bool RunSession::isSampleArchive(const QString& path) const {
    // Only a copy that the Takeout archives screen wrote; a picked file of the same name
    // is an ordinary archive.
    return app_ && app_->sampleArchives().contains(path);
}

void RunSession::handleCleanup() {
    // The run's temporary files (stream copies and the sample archive) always go; the
    // picked archives only on the user's word.
    QStringList temporary;
    QStringList offered;
    std::vector<qsizetype> offeredPicks;
    // Example: a picked path that is its own stable path is offered as an original; a file without
    // a path, or one copied elsewhere, has its stable copy listed as temporary; a sample archive
    // is always temporary and never offered.
    for (qsizetype i = 0; i < pickedFiles_.size(); ++i) {
        const PickedFile& file = pickedFiles_[i];
        const QString path = file.path ? fromStd(*file.path) : QString();
        const QString stable = static_cast<std::size_t>(i) < stablePaths_.size()
                                   ? fromStd(stablePaths_[static_cast<std::size_t>(i)])
                                   : QString();
        const bool copied = !file.path || stable != path;
        if (copied && !stable.isEmpty()) {
            temporary << stable;
        }
        if (file.path && isSampleArchive(path)) {
            temporary << path;
        } else if (!copied) {
            offered << path;
            offeredPicks.push_back(i);
        }
    }
    // Files already gone are skipped without a line.
    for (const QString& path : temporary) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        if (QFile::remove(path)) {
            if (isSampleArchive(path)) {
                log(LogLevel::info, QStringLiteral("Deleted: the sample archive's temporary copy"));
                // A removed sample copy is also dropped from the sample archive register.
                app_->sampleArchives().discard(path);
            } else {
                log(LogLevel::info, QStringLiteral("Deleted: copy ") + name);
            }
        } else {
            log(LogLevel::error, QStringLiteral("Failed to delete temporary file: ") + name);
        }
    }

    // Originals are offered only after a completed run while the screen is still there; otherwise
    // cleanup ends here.
    if (offered.isEmpty() || !screen_ || statusAtEnd_ != RunnerStatus::completed) {
        cleanupDone();
        return;
    }
    if (const std::optional<QString> reason = reasonToKeep(offeredPicks)) {
        log(LogLevel::info, QStringLiteral("Kept the original files: ") + *reason);
        cleanupDone();
        return;
    }
    QStringList names;
    for (const QString& path : offered) {
        names << QFileInfo(path).fileName();
    }
    QPointer<RunSession> self(this);
    // The session waits for the answer: only Yes deletes, while No, a closed dialog or a destroyed
    // screen (nullopt) keep the files, and cleanup ends either way.
    screen_->askDeleteOriginals(names, [self, offeredPicks](std::optional<bool> answer) {
        if (!self) {
            return;
        }
        if (answer.value_or(false)) {
            self->deleteOriginals(offeredPicks);
        }
        self->cleanupDone();
    });
}

void RunSession::deleteOriginals(const std::vector<qsizetype>& offered) {
    for (qsizetype i : offered) {
        // Offered picks always have a path, since only a file with a path can count as not copied.
        const QString path = fromStd(*pickedFiles_[i].path);
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        // The dialog may have stood open for any time: a file changed meanwhile holds
        // what the run never read.
        if (!unchangedSinceScan(i)) {
            log(LogLevel::warning, QStringLiteral("Kept the original file: ") + name +
                                       QStringLiteral(" changed since the scan."));
            continue;
        }
        if (QFile::remove(path)) {
            log(LogLevel::info, QStringLiteral("Deleted original: ") + name);
        } else {
            log(LogLevel::error, QStringLiteral("Failed to delete original file: ") + name);
        }
    }
}

bool RunSession::unchangedSinceScan(qsizetype pick) const {
    // An archive that no scan has read is not known at all.
    const auto& notes = pickedNotes_[static_cast<std::size_t>(pick)];
    // False without a scan result or scan stamp; otherwise the file's current stamp must equal the
    // one taken at scan time.
    return notes && notes->stamp && fileStampOf(*pickedFiles_[pick].path) == notes->stamp;
}

std::optional<QString> RunSession::reasonToKeep(const std::vector<qsizetype>& offered) const {
    // Whatever the run did not copy exists only in the picked archives; the reasons are
    // checked in this order and the first that holds is the one reported.
    const qint64 skippedNotes = screen_->skippedNotesCount();
    // screen_ is not null here because handleCleanup() checks it before calling.
    const qint64 skippedAttachments = screen_->skippedAttachmentsCount();
    // Example: 2 skipped notes and 1 skipped attachment give "2 notes and 1 attachment were not
    // copied.".
    if (skippedNotes != 0 && skippedAttachments != 0) {
        return counted(skippedNotes, "note", "notes") + QStringLiteral(" and ") +
               counted(skippedAttachments, "attachment", "attachments") +
               QStringLiteral(" were not copied.");
    }
    if (skippedNotes != 0) {
        return counted(skippedNotes, "note was", "notes were") + QStringLiteral(" not copied.");
    }
    if (skippedAttachments != 0) {
        return counted(skippedAttachments, "attachment was", "attachments were") +
               QStringLiteral(" not copied.");
    }
    // The notes that the run was not given: those the scan could not read, and those
    // that the filters left out.
    qint64 unreadable = 0;
    qint64 filteredOut = 0;
    for (qsizetype i : offered) {
        if (const auto& notes = pickedNotes_[static_cast<std::size_t>(i)]) {
            unreadable += notes->unreadable;
            // Unreadable notes are also in leftOut, so they are subtracted: 3 left out with 1
            // unreadable gives 1 unreadable and 2 filtered out.
            filteredOut += static_cast<qint64>(notes->leftOut.size()) - notes->unreadable;
        }
    }
    const QString notRead =
        counted(unreadable, "note", "notes") + QStringLiteral(" could not be read");
    const QString notChosen = counted(filteredOut, "note was", "notes were") +
                              QStringLiteral(" left out by the filters.");
    // That case reads "1 note could not be read and 2 notes were left out by the filters.".
    if (unreadable != 0 && filteredOut != 0) {
        return notRead + QStringLiteral(" and ") + notChosen;
    }
    if (unreadable != 0) {
        return notRead + QLatin1Char('.');
    }
    if (filteredOut != 0) {
        return notChosen;
    }
    // What the scan saw of an archive is what the run copied only while its file stays as
    // it was.
    QStringList changed;
    for (qsizetype i : offered) {
        if (!unchangedSinceScan(i)) {
            changed << fromStd(pickedFiles_[i].name);
        }
    }
    if (!changed.isEmpty()) {
        return archivesThat(changed, "changed since the scan.", "changed since the scan.");
    }
    // Only the first entry of a name was read; what a later one holds is unknown.
    QStringList repeated;
    for (qsizetype i : offered) {
        if (repeatedNameArchives_.contains(*pickedFiles_[i].path)) {
            repeated << fromStd(pickedFiles_[i].name);
        }
    }
    if (!repeated.isEmpty()) {
        return archivesThat(repeated, "holds entries that share a name.",
                            "hold entries that share a name.");
    }
    // Any error or critical line, or a listener failure, keeps the files, as in "the run reported
    // 1 error.".
    if (errorLines_ != 0) {
        return QStringLiteral("the run reported ") + counted(errorLines_, "error", "errors") +
               QLatin1Char('.');
    }
    // Only an archive whose every file the run accounted for holds nothing else.
    QStringList mixed;
    for (qsizetype i : offered) {
        // An archive that no completed status listed under kWholeArchivesKey counts as holding
        // more.
        if (!wholeArchives_.contains(*pickedFiles_[i].path)) {
            mixed << fromStd(pickedFiles_[i].name);
        }
    }
    if (!mixed.isEmpty()) {
        return archivesThat(mixed, "holds more than the Keep export.",
                            "hold more than the Keep export.");
    }
    // No reason found: the user is asked.
    return std::nullopt;
}

void RunSession::log(LogLevel level, const QString& message) {
    // Logging is skipped once the logger is gone.
    if (logger_) {
        logger_->log(level, message);
    }
}

void RunSession::cleanupDone() {
    // Tells the screen the run is over and deletes this session after the current event; the
    // destructor then releases the sample holds.
    if (screen_) {
        screen_->runEnded();
    }
    deleteLater();
}

}  // namespace quillbarge
