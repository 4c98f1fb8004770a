#pragma once

// Reading the content behind a URI as a stream of byte chunks, for picked files that
// the platform hands out as content identifiers instead of paths.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QUrl>

namespace quillbarge::platform {

// One open content stream, read once from start to end.
class ContentStream {
  public:
    virtual ~ContentStream() = default;
    // The next chunk of bytes, in order; nothing after the last one. Throws when reading
    // fails.
    virtual std::optional<std::vector<std::uint8_t>> next() = 0;
};

class ContentReader {
  public:
    virtual ~ContentReader() = default;
    // Opens the content behind uri; throws when there is none or it cannot be read.
    virtual std::unique_ptr<ContentStream> open(const QUrl& uri) = 0;
};

// Serves file: URIs from the local file system, in chunks of 64 KiB; any other scheme
// is refused.
class FileContentReader : public ContentReader {
  public:
    std::unique_ptr<ContentStream> open(const QUrl& uri) override;
};

// The reader of this platform.
ContentReader& defaultContentReader();

}  // namespace quillbarge::platform
