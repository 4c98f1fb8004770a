#pragma once

#include <functional>

#include "engine/data/message.h"
#include "engine/data/upload_data_bundle.h"

namespace quillbarge {

// The run of one start command: creates the import database under the parent page,
// walks the archives entry by entry, copies every selected note with its attachments,
// obeys pause and cancel between entries, and reports every step to `port`. Returns
// after its clean-up on every way out; failures are reported, never raised.
void _performUploads(const UploadDataBundle& bundle, const SendPort& port,
                     const std::function<bool()>& isPaused,
                     const std::function<bool()>& isCancelled);

// The upload worker's entry in the product: isolateEntry with the real run.
void isolateEntry(const SendPort& port);

}  // namespace quillbarge
