#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform_token.h"

namespace quillbarge {

// Everything the upload worker needs for one run; filled from the user's inputs when
// the run starts and not changed afterwards. It is copied into the worker with the
// start command.
struct UploadDataBundle {
    platform::PlatformAccessToken platformAccessToken;
    // Bearer token of every Notion request; never logged.
    std::string notionSecret;
    // The parent page: 32 lower-case hexadecimal digits.
    std::string notionPageId;
    std::vector<std::string> takeoutArchivePaths;
    // A label is selected when it is a key; the empty name stands for notes without
    // labels.
    std::map<std::string, bool> selectedLabels;
    bool selectedPinned = false;
    bool selectedArchived = false;
    bool selectedTrashed = false;
    bool selectedOther = false;
    bool squashAttachments = false;
    std::int64_t httpTimeoutSeconds = 30;
    std::int64_t maxAttempts = 3;
    // Archive entry name to the path of the archive that holds it.
    std::unordered_map<std::string, std::string> attachmentIndex;
    // Per path of takeoutArchivePaths: the entry names of the notes that the user chose to
    // copy from that archive, as the scan found them. With it the run copies exactly these
    // notes (the filters above are not applied again) and counts every one that it cannot
    // reach as skipped; an archive without an entry here is walked with the filters.
    std::unordered_map<std::string, std::unordered_set<std::string>> expectedNotes;
    // Per path, beside expectedNotes: the entry names of the other notes that the scan
    // found there, which the choice leaves out. A note file of the archive that is in
    // neither set was not there at the scan.
    std::unordered_map<std::string, std::unordered_set<std::string>> leftOutNotes;

    bool operator==(const UploadDataBundle&) const = default;
};

}  // namespace quillbarge
