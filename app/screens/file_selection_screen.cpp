/*
 * Drives the Takeout archive step. Files come from a file dialog or an injected picker, or from a
 * copy of the bundled sample, and are then scanned by a background worker that talks through
 * ports. The worker first sends its command port, and the screen answers with the scan request.
 * After that it sends status maps, then a COMPLETE map, which is parsed in full before anything
 * goes into the shared user inputs. filesByPath_ links each requested path back to its picked
 * file, and scan_ holds the port, worker and delivery object of the running scan until endScan
 * takes them down.
 */
#include "app/screens/file_selection_screen.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTimer>

#include "app/helpers/archive_file_dialog.h"
#include "app/helpers/error.h"
#include "app/services/universal_analytics_service.h"
#include "engine/helpers/errors.h"
#include "engine/runner/metadata_extractor.h"
#include "platform/port_listener.h"
#include "platform/worker.h"

namespace quillbarge {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file that is missing at pick time gets size 0 instead of failing; the scan decides whether it
// is usable.
PickedFile pickedFromPath(const QString& path) {
    const QFileInfo info(path);
    return PickedFile{path.toStdString(), info.fileName().toStdString(),
                      info.exists() ? info.size() : 0, std::nullopt};
}

NoteSet noteSet(const Value& value) {
    NoteSet notes;
    for (std::int64_t note : value.as<IntSet>()) {
        notes.insert(note);
    }
    return notes;
}

// A missing key throws TypeError with the key's name. Inside onScanMessage that ends up in
// failScan.
const Value& field(const Map& map, std::string_view key) {
    const Value* value = map.find(key);
    if (!value) {
        throw TypeError("the message has no \"" + std::string(key) + "\"");
    }
    return *value;
}

// {"entries", "numbers", "size", "modified"} of one scanned archive.
ArchiveNotes archiveNotesOf(const Map& record) {
    const List& entries = field(record, "entries").as<List>();
    const List& numbers = field(record, "numbers").as<List>();
    // entries and numbers are parallel lists: entry i pairs with note number i.
    if (entries.size() != numbers.size()) {
        throw TypeError("an archive's note entries and numbers differ in length");
    }
    ArchiveNotes notes;
    notes.notes.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        notes.notes.emplace_back(fromUtf8(entries[i].as<std::string>()),
                                 numbers[i].as<std::int64_t>());
    }
    const Value& size = field(record, "size");
    const Value& modified = field(record, "modified");
    // The stamp is set only when both size and modified are non-null; otherwise it keeps its
    // default.
    if (!size.isNull() && !modified.isNull()) {
        notes.stamp = FileStamp{size.as<std::int64_t>(), modified.as<std::int64_t>()};
    }
    return notes;
}

}  // namespace

// The one scan that is running. Its receive port gets the worker's messages, and paths is what the
// scan request sends.
struct FileSelectionScreenState::ActiveScan {
    ReceivePort port;
    platform::Worker worker;
    std::vector<std::string> paths;
    // Receives the port's deliveries; deleted with the scan so none outlives it.
    QObject* delivery = nullptr;
};

FileSelectionScreenState::FileSelectionScreenState(QObject* parent)
    : ScreenState(parent),
      statusMessage_(QStringLiteral("Select one or more ZIP file(s) to scan for Keep notes.")) {}

FileSelectionScreenState::~FileSelectionScreenState() {
    // A scan that is still running ends with the screen; nothing of it is stored.
    if (scan_) {
        // The delivery object is a child of this state, so it is destroyed along with it.
        scan_->worker.kill();
    }
}

void FileSelectionScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("FileSelectionScreen"),
                                        QStringLiteral("Takeout archives"), 2);
    // archivesChanged is re-emitted on every change of the user inputs, so QML rebuilds the list
    // from takeoutArchives.
    connect(userInputs(), &UserInputs::changed, this, &FileSelectionScreenState::archivesChanged);
}

QVariantList FileSelectionScreenState::archives() const {
    QVariantList list;
    if (!userInputs()) {
        return list;
    }
    for (const PickedFile& file : userInputs()->takeoutArchives()) {
        list.append(QVariantMap{{QStringLiteral("name"), fromUtf8(file.name)},
                                {QStringLiteral("size"), static_cast<double>(file.size)}});
    }
    return list;
}

void FileSelectionScreenState::pickAndScanZip() {
    // Scanning is set at once, while the picker is still open. pickCancelled or the scan's end
    // clears it.
    setScanning(true);
    setStatusMessage(QStringLiteral("Awaiting file selection..."));
    setPickingFiles(true);
    if (picker_) {
        // Like the dialog, the stand-in answers after this call has returned.
        QTimer::singleShot(0, this, [this] {
            // An empty optional from the picker counts as a cancel.
            if (auto paths = picker_()) {
                chosenPaths(*paths);
            } else {
                pickCancelled();
            }
        });
        return;
    }
    // The dialog is made once and reused, so its signals are connected only once and each choice
    // arrives once.
    if (!fileDialog_) {
        fileDialog_ = new ArchiveFileDialog(this);
        connect(fileDialog_, &ArchiveFileDialog::chosen, this,
                &FileSelectionScreenState::chosenPaths);
        connect(fileDialog_, &ArchiveFileDialog::cancelled, this,
                &FileSelectionScreenState::pickCancelled);
    }
    // The dialog is parented to the view's window, or to none when there is no view.
    fileDialog_->open(view() ? view()->window() : nullptr);
}

QFileDialog* FileSelectionScreenState::fileDialog() const {
    // The dialog is given only while it is open; otherwise the result is null.
    return fileDialog_ && fileDialog_->isOpen() ? fileDialog_->dialog() : nullptr;
}

void FileSelectionScreenState::chosenPaths(const QStringList& paths) {
    setPickingFiles(false);
    QList<PickedFile> files;
    for (const QString& path : paths) {
        files.append(pickedFromPath(path));
    }
    startScanning(files);
}

void FileSelectionScreenState::pickCancelled() {
    setPickingFiles(false);
    setStatusMessage(QStringLiteral("File selection cancelled."));
    setScanning(false);
}

void FileSelectionScreenState::tryWithSampleData() {
    setScanning(true);
    setStatusMessage(QStringLiteral("Loading sample data..."));
    PickedFile sample;
    try {
        QFile asset(QStringLiteral(":/assets/data/") + SampleArchives::fileName());
        if (!asset.open(QIODevice::ReadOnly)) {
            throw AppException("Cannot read the sample archive: " +
                               asset.errorString().toStdString());
        }
        const QByteArray bytes = asset.readAll();
        // A non-empty temporaryDir from the services overrides the system's temporary folder.
        const QString folder = app()->services().temporaryDir.isEmpty()
                                   ? QDir::tempPath()
                                   : app()->services().temporaryDir;
        // write may throw AppException, which is caught below. It also removes earlier copies that
        // no run holds.
        const QString path = app()->sampleArchives().write(bytes, folder);
        sample = PickedFile{path.toStdString(), SampleArchives::fileName().toStdString(),
                            bytes.size(), std::nullopt};
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        std::fprintf(stderr, "Error loading sample data: %s\n", e.what());
        setStatusMessage(QStringLiteral("Error loading sample data."));
        setScanning(false);
        recordAndShowError(QStringLiteral("Sample Data Error"),
                           QStringLiteral("Failed to load sample data asset: ") + text, view());
        return;
    }
    startScanning({sample});
}

void FileSelectionScreenState::startScanning(const QList<PickedFile>& files) {
    std::vector<std::string> paths;
    // filesByPath_ is rebuilt for each scan. Files without a path are skipped, so two files of
    // which one has no path give "Found 1 ZIP files".
    filesByPath_.clear();
    for (const PickedFile& file : files) {
        if (file.path) {
            paths.push_back(*file.path);
            filesByPath_.insert(fromUtf8(*file.path), file);
        }
    }
    setScanning(true);
    setStatusMessage(
        QStringLiteral("Found %1 ZIP files. Starting background scan...").arg(paths.size()));
    // The "Found" message is replaced at once when there is nothing to scan.
    if (paths.empty()) {
        setStatusMessage(QStringLiteral("No valid ZIP file paths were selected."));
        setScanning(false);
        return;
    }
    try {
        scan_ = std::make_unique<ActiveScan>();
        scan_->paths = std::move(paths);
        scan_->delivery = new QObject(this);
        // The listener is attached before the worker starts, so the worker's first message (its
        // command port) has a receiver. Deleting the delivery object ends the listening.
        platform::listenOnEventLoop<Value>(scan_->port, scan_->delivery,
                                           [this](Value message) { onScanMessage(message); });
        scan_->worker = startScanWorker(scan_->port.sendPort());
    } catch (const std::exception& e) {
        failScan(e);
    }
}

void FileSelectionScreenState::failScan(const std::exception& e) {
    std::fprintf(stderr, "Error spawning or communicating with Isolate: %s\n", e.what());
    recordAndShowError(QStringLiteral("Isolate Error"),
                       QStringLiteral("An error occurred during background processing: ") +
                           QString::fromUtf8(e.what()) + QStringLiteral(". Please try again."),
                       view());
    endScan();
}

void FileSelectionScreenState::onScanMessage(const Value& message) {
    // A message delivered after endScan finds no scan and is ignored.
    if (!scan_) {
        return;
    }
    try {
        // The worker's first message is its command port, answered with the scan request for the
        // paths.
        if (const SendPort* commands = message.getIf<SendPort>()) {
            commands->send(Value(scanRequest(scan_->paths)));
            return;
        }
        if (isScanWorkerExitNotice(message)) {
            // The worker ended without a result (after a fatal error): nothing is stored.
            endScan();
            return;
        }
        const Map* map = message.getIf<Map>();
        const Value* status = map ? map->find("status") : nullptr;
        const std::string* kind = status ? status->getIf<std::string>() : nullptr;
        // A map without a string status is ignored.
        if (!kind) {
            return;
        }
        if (*kind == "PROCESSING" || *kind == "SCANNING") {
            setStatusMessage(fromUtf8(field(*map, "message").as<std::string>()));
        } else if (*kind == "ERROR") {
            const std::string& body = field(*map, "body").as<std::string>();
            std::fprintf(stderr, "Worker Isolate Error: %s\n", body.c_str());
            recordAndShowError(fromUtf8(field(*map, "title").as<std::string>()), fromUtf8(body),
                               view());
        } else if (*kind == "COMPLETE") {
            // A parse error in storeResult throws to the catch below, and failScan then ends the
            // scan as well.
            storeResult(*map);
            endScan();
        }
    } catch (const std::exception& e) {
        failScan(e);
    }
}

void FileSelectionScreenState::storeResult(const Map& result) {
    // Everything is read before anything is stored, so a malformed result stores nothing.
    QList<PickedFile> archives;
    // Paths that the screen did not ask for are skipped. Stored archives keep the name and size
    // from the pick.
    for (const Value& path : field(result, "zipPaths").as<List>()) {
        if (const PickedFile* file = filesByPath_.find(fromUtf8(path.as<std::string>()))) {
            archives.append(*file);
        }
    }
    LabelIndex labels;
    for (const auto& [name, notes] : field(result, "labels").as<Map>()) {
        labels.insert(fromUtf8(name), noteSet(notes));
    }
    NoteSet pinned = noteSet(field(result, "pinned"));
    NoteSet archived = noteSet(field(result, "archived"));
    NoteSet trashed = noteSet(field(result, "trashed"));
    NoteSet other = noteSet(field(result, "other"));
    const std::int64_t notesTotal = field(result, "notesTotal").as<std::int64_t>();
    AttachmentIndex attachments;
    for (const auto& [entry, archive] : field(result, "attachmentIndex").as<Map>()) {
        attachments.insert(fromUtf8(entry), fromUtf8(archive.as<std::string>()));
    }
    ArchiveNotesIndex archiveNotes;
    for (const auto& [path, record] : field(result, "archiveNotes").as<Map>()) {
        archiveNotes.insert(fromUtf8(path), archiveNotesOf(record.as<Map>()));
    }

    // The counts are taken before the moves empty the containers.
    const auto archiveCount = archives.size();
    const auto labelCount = labels.size();
    UserInputs* inputs = userInputs();
    inputs->setTakeoutArchives(std::move(archives));
    inputs->setLabelsInvertedIndex(std::move(labels));
    inputs->setPinnedNotes(std::move(pinned));
    inputs->setArchivedNotes(std::move(archived));
    inputs->setTrashedNotes(std::move(trashed));
    inputs->setOtherNotes(std::move(other));
    // The selected count starts as the total of every note found.
    inputs->setSelectedNotesCount(notesTotal);
    inputs->setAttachmentIndex(std::move(attachments));
    inputs->setArchiveNotes(std::move(archiveNotes));
    // With 42 notes, 2 archives and 5 labels, this reads "Scan complete! 42 notes from 2
    // archive(s). 5 labels were found."
    setStatusMessage(notesTotal < 1
                         ? QStringLiteral("Scan complete! No notes added from valid archives.")
                         : QStringLiteral("Scan complete! %1 notes from %2 archive(s). %3 labels "
                                          "were found.")
                               .arg(notesTotal)
                               .arg(archiveCount)
                               .arg(labelCount));
}

void FileSelectionScreenState::endScan() {
    if (scan_) {
        // deleteLater, because endScan can run inside the delivery object's own callback
        // (onScanMessage), where deleting it at once would pull it away mid-call.
        scan_->worker.kill();
        scan_->port.close();
        if (scan_->delivery) {
            scan_->delivery->deleteLater();
        }
        scan_.reset();
    }
    setScanning(false);
}

void FileSelectionScreenState::back() const {
    // The navigator never pops its first screen.
    app()->navigator()->pop();
}

void FileSelectionScreenState::proceed() const {
    app()->navigator()->push(QStringLiteral("/filter"));
}

void FileSelectionScreenState::setStatusMessage(const QString& message) {
    statusMessage_ = message;
    emit statusMessageChanged();
}

void FileSelectionScreenState::setPickingFiles(bool picking) {
    // This emits only on a real change, while setScanning and setStatusMessage emit on every call.
    if (pickingFiles_ != picking) {
        pickingFiles_ = picking;
        emit pickingFilesChanged();
    }
}

void FileSelectionScreenState::setScanning(bool scanning) {
    scanning_ = scanning;
    emit scanningChanged();
}

}  // namespace quillbarge
