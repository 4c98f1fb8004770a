#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/data/picked_file.h"
#include "platform/content_reader.h"

namespace quillbarge {

// A plain file path that holds the picked file's bytes, for the upload worker to open.
// - Without a content identifier: its own path, nothing copied; AppException "File
//   identifier or path is null. Cannot proceed." when it has no path either.
// - With one: the content is streamed into a new file of the picked file's name in the
//   user's documents directory, which then belongs to the caller. An existing file is
//   never overwritten: the copy takes the first free name of "name (1).ext",
//   "name (2).ext", ... A failed copy leaves nothing behind and throws AppException
//   "Failed to finalize file copy: <failure>". When the documents directory cannot be
//   found, that failure reaches the caller as it is.
// Blocks until the copy is done; run it off the user-interface thread.
std::string copyStreamToStablePath(const PickedFile& file);

// The same with the content reader and the destination folder given. When stopRequested
// is given, it is asked between chunks; once it turns true the copy is given up like a
// failed one (nothing left behind, AppException).
std::string copyStreamToStablePath(const PickedFile& file, platform::ContentReader& reader,
                                   const std::filesystem::path& documentsDirectory,
                                   const std::function<bool()>& stopRequested = {});

}  // namespace quillbarge
