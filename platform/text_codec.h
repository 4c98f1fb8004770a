#pragma once

// Strict decoding of bytes into UTF-8 text. Each decoder either gives the whole text or
// throws TextDecodingError naming the first byte that is not valid in its character set.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillbarge::platform {

class TextDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence. A byte order mark is kept as a character.
std::string decodeUtf8(std::span<const std::uint8_t> bytes);
// ISO-8859-1: every byte is the character of that number.
std::string decodeLatin1(std::span<const std::uint8_t> bytes);
// US-ASCII: bytes 0 to 127 only.
std::string decodeAscii(std::span<const std::uint8_t> bytes);

// The offset of the first byte that breaks UTF-8, or npos when the text is valid.
std::size_t firstInvalidUtf8(std::string_view text);

}  // namespace quillbarge::platform
