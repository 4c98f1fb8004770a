#include "engine/runner/upload_run.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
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
// and which of them the walk has met. A chosen note that is not copied counts as skipped
// exactly once; a note that was not chosen never counts as skipped.
class ChosenNotes {
  public:
    ChosenNotes(const UploadDataBundle& bundle, const std::string& path) {
        if (auto it = bundle.expectedNotes.find(path); it != bundle.expectedNotes.end()) {
            chosen_ = &it->second;
        }
    }

    // The archive could not be opened: every chosen note is out of reach.
    void archiveUnreadable(UploadRunState& run) const {
        if (chosen_) {
            run.counters().skippedNotesCount += static_cast<std::int64_t>(chosen_->size());
        }
    }

    // What the note step did with one note file of the archive.
    void noteHandled(UploadRunState& run, const ZipArchive::Entry& entry, NoteOutcome outcome) {
        if (outcome == NoteOutcome::copied) {
            if (chosen_) {
                met_.insert(entry.name);
            }
            return;
        }
        if (!chosen_) {
            // Without the choice at hand, a note counts as skipped when the run tried it.
            if (outcome == NoteOutcome::refused || outcome == NoteOutcome::tooDeep) {
                run.counters().skippedNotesCount += 1;
            }
            return;
        }
        if (!chosen_->contains(entry.name) || !met_.insert(entry.name).second) {
            return;
        }
        // The scan found a chosen note here. A file that is no note now, or one that the
        // filters leave out, means the archive changed since: that is said once, here.
        if (outcome == NoteOutcome::notANote) {
            run.portPrint("Skipped note in file " + baseName(entry.name) +
                              ": it is no Keep note any more; the archive changed since the scan.",
                          MessageStatus::error);
        } else if (outcome == NoteOutcome::filteredOut) {
            run.portPrint("Skipped note in file " + baseName(entry.name) +
                              ": the filters no longer select it; the archive changed since the "
                              "scan.",
                          MessageStatus::error);
        }
        run.counters().skippedNotesCount += 1;
    }

    // After the archive's last entry: chosen notes that the walk never met.
    void walkFinished(UploadRunState& run, const std::string& path) const {
        if (!chosen_) {
            return;
        }
        std::size_t missing = 0;
        for (const std::string& name : *chosen_) {
            missing += met_.contains(name) ? 0 : 1;
        }
        if (missing == 0) {
            return;
        }
        run.portPrint(counted(missing, "selected note was", "selected notes were") +
                          " not found in archive " + path + "; it changed since the scan.",
                      MessageStatus::error);
        run.counters().skippedNotesCount += static_cast<std::int64_t>(missing);
    }

  private:
    const std::unordered_set<std::string>* chosen_ = nullptr;
    std::unordered_set<std::string> met_;
};

WalkEnd walkArchives(UploadRunState& run, const std::function<bool()>& isPaused,
                     const std::function<bool()>& isCancelled) {
    for (const std::string& path : run.bundle.takeoutArchivePaths) {
        run.portPrint("Processing notes in archive " + path);
        ChosenNotes chosen(run.bundle, path);
        ZipArchive* archive = run.getOrLoadArchive(path);
        if (!archive) {
            chosen.archiveUnreadable(run);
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
            if (entry.isFile && entry.name.ends_with(".json")) {
                chosen.noteHandled(run, entry, processNoteEntry(run, entry, *archive, path));
            }
        }
        chosen.walkFinished(run, path);
        run.counters().archivesCount += 1;
    }
    return WalkEnd::finished;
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
    if (auto it = archives.find(path); it != archives.end()) {
        return it->second.get();
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec)) {
        portPrint("Archive not found: " + path, MessageStatus::error);
        return nullptr;
    }
    try {
        auto archive = ZipArchive::open(path);
        ZipArchive* opened = archive.get();
        archives.emplace(path, std::move(archive));
        return opened;
    } catch (const std::exception& e) {
        portPrint("Failed to load archive " + path + ": " + errorText(e), MessageStatus::error);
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
        run->portPrint("Upload complete!", MessageStatus::info, RunnerStatus::completed);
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
