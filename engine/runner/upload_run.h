#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/data/message.h"
#include "engine/data/upload_data_bundle.h"
#include "engine/services/notion_api_service.h"

namespace quillbarge {

// The key of the "Upload complete!" RunnerMessage that lists the paths of the run's
// archives whose every file the run accounted for: its notes copied, their ".html" twins,
// "Labels.txt", the export's index page and the attachments that were attached.
inline constexpr std::string_view kWholeArchivesKey = "wholeArchives";
// The key of the same message that lists the paths of the run's archives in which a name
// occurs more than once; only the first entry of such a name is read.
inline constexpr std::string_view kRepeatedNameArchivesKey = "repeatedNameArchives";

// The run of one start command: creates the import database under the parent page,
// walks the archives entry by entry, copies every selected note with its attachments,
// obeys pause and cancel between entries, and reports every step to `port`. Returns
// after its clean-up on every way out; failures are reported, never raised.
// `notionBaseUrl` is where the Notion API is reached: the real service unless a test
// points the run at a stand-in.
void _performUploads(const UploadDataBundle& bundle, const SendPort& port,
                     const std::function<bool()>& isPaused,
                     const std::function<bool()>& isCancelled,
                     const std::string& notionBaseUrl = NotionApiService::defaultBaseUrl());

// The upload worker's entry in the product: isolateEntry with the real run.
void isolateEntry(const SendPort& port);

// The worker's entry with the real run against another address of the Notion API.
void isolateEntry(const SendPort& port, const std::string& notionBaseUrl);

}  // namespace quillbarge
