#pragma once

// The scanning worker: reads the picked Takeout archives once and builds the note index
// (note numbers by label and by kind, the archives that hold notes, and where each
// archive entry lies) without blocking the user interface.
//
// Protocol, all messages maps with text keys unless said otherwise:
//   worker -> UI, first:  the send end of the worker's command port (a SendPort)
//   UI -> worker:         ScanRequest  {"command": "PROCESS_PATHS", "paths": [text...]}
//   worker -> UI:         ScanUpdate   {"status": "PROCESSING" | "SCANNING", "message"}
//                         ScanError    {"status": "ERROR", "title", "body"}
//                         a line for developers, which screens ignore:
//                                      {"status": "VERBOSE", "message"}
//                         ScanResult   {"status": "COMPLETE", "zipPaths", "labels",
//                                       "pinned", "archived", "trashed", "other",
//                                       "notesTotal", "zipFilesTotal", "attachmentIndex",
//                                       "archiveNotes"}
// "archiveNotes" maps every scanned archive path to {"entries", "numbers", "size",
// "modified"}: the entry names of its notes and their note numbers (two lists, one
// position per note, in the archive's order), and the archive file's size and
// modification time just before the scan opened it (see FileStamp; null when the file
// could not be looked at), so that a later change of the file can be told.
// A ".json" entry that is no Keep note (too large, or JSON without a note's keys, such
// as other products' data in a full Takeout export) gets one VERBOSE line, no number and
// no ScanError; so does a later entry of a note file's name (an archive may hold one name
// twice), which is never read. The worker serves one ScanRequest; anything else that
// reaches its port before it is ignored. It ends after the ScanResult or after a fatal
// ScanError (which is then its last message).

#include <string>
#include <vector>

#include "engine/data/message.h"
#include "platform/worker.h"

namespace quillbarge {

// The worker's entry: `port` is the send end of the user interface's receive port, the
// only port the worker sends to. Returns when the worker is done (after its result, a
// fatal error, or a kill).
void metadataExtractorEntry(const SendPort& port);

// The status of the developers' line above.
inline constexpr const char* scanVerboseStatus = "VERBOSE";

// The ScanRequest for these archive paths.
Map scanRequest(const std::vector<std::string>& paths);

// What a worker started by startScanWorker leaves on the user interface's port after
// its thread has ended, however it ended: {"status": "EXITED"}. A listener that sees it
// before a ScanResult knows that none will come.
inline constexpr const char* scanWorkerExitedStatus = "EXITED";
Map scanWorkerExitNotice();
bool isScanWorkerExitNotice(const Value& message);

// Starts one scanning worker that reports to uiPort and leaves the exit notice there
// when it ends. The caller kills it when its scan is over.
platform::Worker startScanWorker(const SendPort& uiPort);

}  // namespace quillbarge
