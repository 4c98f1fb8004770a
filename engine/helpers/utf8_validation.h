#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillbarge {

// Strict UTF-8 check (the well-formed sequences of Unicode's table 3-7): no overlong
// forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF, no truncated or stray
// continuation bytes. Gives the byte offset of the first malformed sequence, or nothing
// when the whole text is well formed.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

}  // namespace quillbarge
