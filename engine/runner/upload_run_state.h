#pragma once

// What one run holds and what its steps share: counters and reporting, the Notion
// client, the converters, the opened archives and the database id. Created when the
// run starts and released when it ends.

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/data/upload_data_bundle.h"
#include "engine/helpers/audio_converter.h"
#include "engine/helpers/jpeg_converter.h"
#include "engine/helpers/json.h"
#include "engine/helpers/path_text.h"
#include "engine/helpers/png_converter.h"
#include "engine/helpers/webp_converter.h"
#include "engine/helpers/zip_archive.h"
#include "engine/runner/isolate_runner.h"
#include "engine/services/notion_api_service.h"
#include "platform/http_client.h"

namespace quillbarge {

struct UploadRunState {
    UploadRunState(const UploadDataBundle& bundle, const SendPort& port,
                   const std::string& notionBaseUrl);

    // Debug lines never leave the worker; every other line goes to the user interface.
    void portPrint(const std::string& message, MessageStatus level = MessageStatus::info,
                   std::optional<RunnerStatus> runnerStatus = std::nullopt) {
        reporter.portPrint(message, level, runnerStatus);
    }
    RunCounters& counters() { return reporter.counters; }

    // The opened archive for the path, opened at most once per run; null (after an
    // error line) when the file is missing or is no readable archive.
    ZipArchive* getOrLoadArchive(const std::string& path);
    // The same without the line: null with the line's text in `failure`.
    ZipArchive* loadArchive(const std::string& path, std::string& failure);

    // Closes every archive and its file; nothing is kept afterwards.
    void releaseArchives() { archives.clear(); }

    const UploadDataBundle& bundle;
    RunReporter reporter;
    NotionApiService notion;
    AudioConverter audioConverter;
    JpegConverter jpegConverter;
    PngConverter pngConverter;
    WebpConverter webpConverter;
    // The byte uploads go to the addresses that Notion hands out, outside the API client.
    platform::HttpClient uploadClient;
    std::string databaseId;
    // Set once Notion has refused the blocks' trash flag and times; blocks then go out
    // without them for the rest of the run.
    bool leaveOutBlockMetadata = false;
    // Archive path (as given) to the opened archive, which owns its open file.
    std::map<std::string, std::unique_ptr<ZipArchive>> archives;
    // Archive path to the entries whose content reached Notion: the note files whose page
    // was made and the attachments that were attached.
    std::map<std::string, std::unordered_set<std::string>> copiedEntries;
};

// How the note step ended for one entry. Only `copied` changes a counter there
// (notesCount, before the line that reports it); whether the others count as skipped
// notes is the walk's decision, which knows the notes the user chose (see
// UploadDataBundle::expectedNotes).
enum class NoteOutcome {
    copied,      // the page exists (at least its first part)
    refused,     // with its line: Notion refused the page, or a value of the note is malformed
    tooDeep,     // with its line: the note nests too deeply to be handled safely
    unreadable,  // with its line: the file could not be read or parsed
    notANote,    // without a line: too large for a note, or JSON without a note's keys
    filteredOut  // without a line: the kind and label filters leave it out
};

// The note step's end, with the error line of a refused, too deep or unreadable note still
// unsent: the walk counts the note as it decides, then sends the line, so that the line
// carries its count.
struct NoteStepEnd {
    NoteOutcome outcome;
    std::string refusal;  // empty when the outcome has no line
};

// Whether the kind and label filters of the bundle apply to the note, or the note was
// chosen by name already.
enum class NoteFilters { apply, chosen };

// The note step: one archive entry whose name ends with ".json". Raises only failures
// that must end the run.
NoteStepEnd processNoteEntry(UploadRunState& run, const ZipArchive::Entry& entry,
                             ZipArchive& archive, const std::string& archivePath,
                             NoteFilters filters = NoteFilters::apply);

// Reads the entry as the note step does, without copying it: true when it holds a Keep
// note. A file that cannot be read gets the note step's line.
bool readsAsKeepNote(UploadRunState& run, const ZipArchive::Entry& entry, ZipArchive& archive);

// The attachment step for one element of a note's "attachments".
void processAttachment(UploadRunState& run, const Json& attachment, const std::string& title,
                       const std::string& pageId, const std::string& noteEntryName,
                       ZipArchive& archive, const std::string& archivePath);

// "YYYY-MM-DDTHH:MM:SS.mmmZ", with the three microsecond digits before the Z when the
// microseconds within the millisecond are not 0.
std::string timeTextFromMicros(std::int64_t microsecondsSinceEpoch);

}  // namespace quillbarge
