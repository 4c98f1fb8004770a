#include "engine/runner/upload_run.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <QString>
#include <QSysInfo>

#include "engine/helpers/errors.h"
#include "engine/runner/upload_run_state.h"
#include "platform/worker.h"

namespace quillbarge {

namespace {

using namespace std::chrono_literals;

constexpr auto pauseRecheckInterval = 500ms;

std::string yesNo(bool b) {
    return b ? "yes" : "no";
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

// "Keep Notes Import - YYYY-MM-DD HH:MM:SS" in local time.
std::string databaseTitle() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("Keep Notes Import - ") + buffer;
}

// The text of a JSON value as a line shows it: a text as it is, anything else as JSON.
std::string jsonValueText(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Creates the database; false (after its critical line) when that failed.
bool createDatabase(UploadRunState& run) {
    try {
        const std::string title = databaseTitle();
        Json reply = run.notion.createDatabase(run.bundle.notionPageId, title);
        auto id = reply.find("id");
        if (id == reply.end() || !id->is_string()) {
            throw TypeError("the database reply has no text \"id\"");
        }
        run.databaseId = id->get<std::string>();
        run.portPrint("Created new Notion database \"" + title + "\" with ID: " + run.databaseId);
        run.portPrint(reply.dump(), MessageStatus::debug);
        return true;
    } catch (const NotionApiException& e) {
        const std::string status = std::to_string(e.responseStatus());
        if (!e.body()) {
            run.portPrint("Failed to create database. Status code: " + status,
                          MessageStatus::critical);
            return false;
        }
        try {
            Json body = Json::parse(*e.body());
            if (!body.is_object()) {
                throw TypeError("the refusal's body is no JSON object");
            }
            auto message = body.find("message");
            const std::string text = message == body.end() ? "null" : jsonValueText(*message);
            run.portPrint("Failed to create database: " + text + ". Status code: " + status + ".",
                          MessageStatus::critical);
            run.portPrint(*e.body(), MessageStatus::debug);
        } catch (const std::exception& parseFailure) {
            run.portPrint("Error creating database: " + errorText(parseFailure),
                          MessageStatus::critical);
        }
        return false;
    } catch (const std::exception& e) {
        run.portPrint("Error creating database: " + errorText(e), MessageStatus::critical);
        return false;
    }
}

void logConfiguration(UploadRunState& run) {
    const UploadDataBundle& b = run.bundle;
    std::vector<std::string> labels;
    for (const auto& [label, selected] : b.selectedLabels) {
        labels.push_back(label);
    }
    const std::string lines[] = {
        "OS: " + QSysInfo::prettyProductName().toStdString(),
        "Uploading to Notion page: " + b.notionPageId,
        "Uploading notes from the following Keep takeout archives: " +
            join(b.takeoutArchivePaths, ", "),
        "Uploading notes with the following tags: (" + join(labels, ", ") + ")",
        "Uploading pinned notes: " + yesNo(b.selectedPinned),
        "Uploading archived notes: " + yesNo(b.selectedArchived),
        "Uploading trashed notes: " + yesNo(b.selectedTrashed),
        "Uploading other notes: " + yesNo(b.selectedOther),
        "Uploading attachments squashed to under 5MB: " + yesNo(b.squashAttachments),
        "Uploading HTTP timeout in seconds: " + std::to_string(b.httpTimeoutSeconds),
        "Attachment index size: " + std::to_string(b.attachmentIndex.size()) + " entries",
    };
    for (const std::string& line : lines) {
        run.portPrint(line, MessageStatus::debug);
    }
}

enum class WalkEnd { finished, cancelled };

// "1 <singular>" or "<n> <plural>".
std::string counted(std::size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The notes that the user chose in the archive being walked, when the bundle names them,
// and which of them the walk has met. With the choice at hand the run copies exactly the
// chosen notes; a chosen note that is not copied counts as skipped exactly once, and a
// note that was not chosen never counts. A note file that the scan did not see is named
// in one line for the archive.
class ChosenNotes {
  public:
    ChosenNotes(const UploadDataBundle& bundle, const std::string& path) {
        if (auto it = bundle.expectedNotes.find(path); it != bundle.expectedNotes.end()) {
            chosen_ = &it->second;
        }
        if (auto it = bundle.leftOutNotes.find(path); it != bundle.leftOutNotes.end()) {
            leftOut_ = &it->second;
        }
    }

    // The archive could not be opened: every chosen note is out of reach. Counts them,
    // then sends the line that says why.
    void archiveUnreadable(UploadRunState& run, const std::string& failure) const {
        if (chosen_) {
            run.counters().skippedNotesCount += static_cast<std::int64_t>(chosen_->size());
        }
        run.portPrint(failure, MessageStatus::error);
    }

    // One note file of the archive. A skipped note is counted before the line that
    // reports it is sent.
    void handle(UploadRunState& run, const ZipArchive::Entry& entry, ZipArchive& archive,
                const std::string& path) {
        if (!chosen_) {
            // Without the choice at hand, the filters choose, and a note counts as skipped
            // when the run tried it.
            const NoteStepEnd end = processNoteEntry(run, entry, archive, path);
            if (end.outcome == NoteOutcome::refused || end.outcome == NoteOutcome::tooDeep) {
                run.counters().skippedNotesCount += 1;
            }
            sendRefusal(run, end);
            return;
        }
        if (!chosen_->contains(entry.name)) {
            if ((!leftOut_ || !leftOut_->contains(entry.name)) &&
                readsAsKeepNote(run, entry, archive)) {
                unseen_ += 1;
            }
            return;
        }
        const NoteStepEnd end = processNoteEntry(run, entry, archive, path, NoteFilters::chosen);
        if (met_.insert(entry.name).second && end.outcome != NoteOutcome::copied) {
            run.counters().skippedNotesCount += 1;
            if (end.outcome == NoteOutcome::notANote) {
                // The scan found a note here: the archive changed since.
                run.portPrint("Skipped note in file " + baseName(entry.name) +
                                  ": it is no Keep note any more; the archive changed since "
                                  "the scan.",
                              MessageStatus::error);
            }
        }
        sendRefusal(run, end);
    }

    // After the archive's last entry: chosen notes that the walk never met, and notes
    // that the scan never saw.
    void walkFinished(UploadRunState& run, const std::string& path) const {
        if (!chosen_) {
            return;
        }
        if (unseen_ != 0) {
            run.portPrint(counted(unseen_, "note was", "notes were") + " found in archive " + path +
                              " that the scan did not see, and not copied; it changed " +
                              "since the scan.",
                          MessageStatus::error);
        }
        std::size_t missing = 0;
        for (const std::string& name : *chosen_) {
            missing += met_.contains(name) ? 0 : 1;
        }
        if (missing == 0) {
            return;
        }
        run.counters().skippedNotesCount += static_cast<std::int64_t>(missing);
        run.portPrint(counted(missing, "selected note was", "selected notes were") +
                          " not found in archive " + path + "; it changed since the scan.",
                      MessageStatus::error);
    }

  private:
    static void sendRefusal(UploadRunState& run, const NoteStepEnd& end) {
        if (!end.refusal.empty()) {
            run.portPrint(end.refusal, MessageStatus::error);
        }
    }

    const std::unordered_set<std::string>* chosen_ = nullptr;
    const std::unordered_set<std::string>* leftOut_ = nullptr;
    std::unordered_set<std::string> met_;
    std::size_t unseen_ = 0;
};

WalkEnd walkArchives(UploadRunState& run, const std::function<bool()>& isPaused,
                     const std::function<bool()>& isCancelled) {
    for (const std::string& path : run.bundle.takeoutArchivePaths) {
        run.portPrint("Processing notes in archive " + path);
        ChosenNotes chosen(run.bundle, path);
        std::string failure;
        ZipArchive* archive = run.loadArchive(path, failure);
        if (!archive) {
            chosen.archiveUnreadable(run, failure);
            continue;
        }
        run.portPrint("Scanning " + baseName(path) + " for JSON files...", MessageStatus::verbose);
        for (const ZipArchive::Entry& entry : archive->entries()) {
            if (isCancelled()) {
                return WalkEnd::cancelled;
            }
            while (isPaused()) {
                platform::thisWorker::sleepFor(pauseRecheckInterval);
                if (isCancelled()) {
                    return WalkEnd::cancelled;
                }
            }
            if (!entry.isFile || !entry.name.ends_with(".json")) {
                continue;
            }
            // Only the first entry of a name is read, as the scan read it and as a lookup
            // by name finds it; a later one is never copied, whatever the filters say.
            if (!archive->isFirstOfName(entry)) {
                run.portPrint("Skipped a further entry named " + entry.name + " in archive " +
                                  path + ": only the first entry of a name is read.",
                              MessageStatus::error);
                continue;
            }
            chosen.handle(run, entry, *archive, path);
        }
        chosen.walkFinished(run, path);
        run.counters().archivesCount += 1;
    }
    return WalkEnd::finished;
}

// Opens the archives before anything is made in Notion. When there are archives to read
// and none of them opens, says why for each, counts every chosen note as skipped and
// gives false: the run has nothing to copy.
bool anyArchiveOpens(UploadRunState& run) {
    const std::vector<std::string>& paths = run.bundle.takeoutArchivePaths;
    std::vector<std::string> failures;
    for (const std::string& path : paths) {
        std::string failure;
        if (run.loadArchive(path, failure)) {
            return true;
        }
        failures.push_back(std::move(failure));
    }
    if (paths.empty()) {
        return true;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ChosenNotes(run.bundle, paths[i]).archiveUnreadable(run, failures[i]);
    }
    return false;
}

// The folder of an entry: its name up to its last "/" (empty at the top of the archive).
std::string_view folderOf(std::string_view entryName) {
    const auto slash = entryName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : entryName.substr(0, slash);
}

// Whether every entry of the archive is accounted for by the run: a note file whose page
// was made, its ".html" twin, "Labels.txt" beside such a note, the export's own index page,
// an attachment that was attached, or a folder entry without data. The index page is the
// one ".html" file in the top folder directly above such a note's folder; its name is
// translated, so it is not known by name, and an export writes only one: with several
// there, none of them counts. Anything else, any name written with a backslash, and any
// name that occurs more than once (only its first entry is ever read) is data that exists
// only in the archive.
bool everyEntryCopied(const ZipArchive& archive, const std::unordered_set<std::string>& copied) {
    if (archive.hasRepeatedNames()) {
        return false;
    }
    std::unordered_set<std::string_view> noteFolders;
    // Index folder to the number of ".html" files directly in it.
    std::unordered_map<std::string_view, int> indexFolders;
    for (const std::string& name : copied) {
        if (name.ends_with(".json")) {
            const std::string_view folder = folderOf(name);
            noteFolders.insert(folder);
            const auto slash = folder.find('/');
            if (slash != std::string_view::npos && folder.find('/', slash + 1) == folder.npos) {
                indexFolders.emplace(folder.substr(0, slash), 0);
            }
        }
    }
    for (const ZipArchive::Entry& entry : archive.entries()) {
        if (entry.isFile && entry.name.ends_with(".html")) {
            if (auto it = indexFolders.find(folderOf(entry.name)); it != indexFolders.end()) {
                it->second += 1;
            }
        }
    }
    const auto accounted = [&](const ZipArchive::Entry& entry) {
        const std::string& name = entry.name;
        if (name.find('\\') != std::string::npos) {
            return false;
        }
        if (!entry.isFile) {
            return entry.size == 0;
        }
        if (copied.contains(name)) {
            return true;
        }
        const std::string_view folder = folderOf(name);
        if (name.ends_with(".html")) {
            const std::string twin = name.substr(0, name.size() - 5) + ".json";
            const auto index = indexFolders.find(folder);
            if (copied.contains(twin) || (index != indexFolders.end() && index->second == 1)) {
                return true;
            }
        }
        return baseName(name) == "Labels.txt" && noteFolders.contains(folder);
    };
    for (const ZipArchive::Entry& entry : archive.entries()) {
        if (!accounted(entry)) {
            return false;
        }
    }
    return true;
}

// What the end of the run says of its archives, each path once: those whose every entry
// was accounted for (see above), and those in which a name occurs more than once.
struct ArchiveVerdicts {
    List whole;
    List repeatedNames;
};

ArchiveVerdicts judgeArchives(const UploadRunState& run) {
    static const std::unordered_set<std::string> none;
    ArchiveVerdicts verdicts;
    std::unordered_set<std::string> seen;
    for (const std::string& path : run.bundle.takeoutArchivePaths) {
        auto archive = run.archives.find(path);
        if (archive == run.archives.end() || !seen.insert(path).second) {
            continue;
        }
        auto copied = run.copiedEntries.find(path);
        if (everyEntryCopied(*archive->second,
                             copied == run.copiedEntries.end() ? none : copied->second)) {
            verdicts.whole.emplace_back(path);
        }
        if (archive->second->hasRepeatedNames()) {
            verdicts.repeatedNames.emplace_back(path);
        }
    }
    return verdicts;
}

}  // namespace

UploadRunState::UploadRunState(const UploadDataBundle& b, const SendPort& port,
                               const std::string& notionBaseUrl)
    : bundle(b),
      reporter(port),
      notion(
          b.notionSecret, static_cast<int>(b.httpTimeoutSeconds),
          [this](const std::string& line) { portPrint(line, MessageStatus::debug); },
          notionBaseUrl),
      audioConverter(
          [this](const std::string& m, MessageStatus l) { portPrint(m, l); },
          [this](const std::string& line) { return reporter.executeFfmpegOnMain(line); }),
      jpegConverter([this](const std::string& m, MessageStatus l) { portPrint(m, l); }),
      pngConverter([this](const std::string& m, MessageStatus l) { portPrint(m, l); }),
      webpConverter([this](const std::string& m, MessageStatus l) { portPrint(m, l); },
                    [this](const Bytes& bytes, int quality) {
                        return reporter.compressWebpOnMain(bytes, quality);
                    }) {}

ZipArchive* UploadRunState::getOrLoadArchive(const std::string& path) {
    std::string failure;
    ZipArchive* archive = loadArchive(path, failure);
    if (!archive) {
        portPrint(failure, MessageStatus::error);
    }
    return archive;
}

ZipArchive* UploadRunState::loadArchive(const std::string& path, std::string& failure) {
    if (auto it = archives.find(path); it != archives.end()) {
        return it->second.get();
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
        failure = "Archive not found: " + path;
        return nullptr;
    }
    try {
        auto archive = ZipArchive::open(path);
        ZipArchive* opened = archive.get();
        archives.emplace(path, std::move(archive));
        return opened;
    } catch (const std::exception& e) {
        failure = "Failed to load archive " + path + ": " + errorText(e);
        return nullptr;
    }
}

void _performUploads(const UploadDataBundle& bundle, const SendPort& port,
                     const std::function<bool()>& isPaused,
                     const std::function<bool()>& isCancelled, const std::string& notionBaseUrl) {
    std::unique_ptr<UploadRunState> run;
    RunReporter fallback(port);  // reports a failure of the set-up itself
    auto cleanUp = [&] {
        if (run) {
            run->releaseArchives();
        }
        RunReporter& reporter = run ? run->reporter : fallback;
        reporter.portPrint("Work process ended.", MessageStatus::info, RunnerStatus::idle);
    };
    try {
        run = std::make_unique<UploadRunState>(bundle, port, notionBaseUrl);
        if (!anyArchiveOpens(*run)) {
            run->portPrint(
                "Nothing was copied: none of the picked archives could be opened, so "
                "no Notion database was created.",
                MessageStatus::critical);
            cleanUp();
            return;
        }
        run->portPrint("Creating new Notion database...", MessageStatus::verbose);
        if (!createDatabase(*run)) {
            cleanUp();
            return;
        }
        logConfiguration(*run);
        if (walkArchives(*run, isPaused, isCancelled) == WalkEnd::cancelled) {
            cleanUp();
            return;
        }
        run->reporter.sendUsageEvent("notes_batch_uploaded", bundle.squashAttachments);
        // The last line of a completed run also names the archives whose every file was
        // accounted for, the only ones the user may be offered to delete, and those that
        // hold a name more than once.
        Map complete = runnerMessage("Upload complete!", MessageStatus::info,
                                     RunnerStatus::completed, run->counters());
        ArchiveVerdicts verdicts = judgeArchives(*run);
        complete.set(std::string(kWholeArchivesKey), std::move(verdicts.whole));
        complete.set(std::string(kRepeatedNameArchivesKey), std::move(verdicts.repeatedNames));
        port.send(Value(std::move(complete)));
    } catch (const std::exception& e) {
        RunReporter& reporter = run ? run->reporter : fallback;
        reporter.sendUsageEvent("notes_batch_failed", bundle.squashAttachments);
        reporter.portPrint("An unexpected error occurred during Notion upload: " + errorText(e),
                           MessageStatus::critical, RunnerStatus::idle);
    }
    cleanUp();
}

void isolateEntry(const SendPort& port) {
    isolateEntry(port, NotionApiService::defaultBaseUrl());
}

void isolateEntry(const SendPort& port, const std::string& notionBaseUrl) {
    isolateEntry(port, [notionBaseUrl](const UploadDataBundle& bundle, const SendPort& uiPort,
                                       const std::function<bool()>& isPaused,
                                       const std::function<bool()>& isCancelled) {
        _performUploads(bundle, uiPort, isPaused, isCancelled, notionBaseUrl);
    });
}

}  // namespace quillbarge
