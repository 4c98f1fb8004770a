#pragma once

// UTF-16 measures of UTF-8 text. Notion counts the lengths of texts in UTF-16 code units
// (a character outside the Basic Multilingual Plane counts two), so every length, limit and
// cut of a text sent there goes through these helpers.
//
// Malformed UTF-8 (a stray continuation byte, a truncated or overlong sequence, an encoded
// surrogate) counts one unit per offending byte, as its U+FFFD replacement would, and a cut
// never falls inside a well-formed sequence.

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillbarge {

// The number of UTF-16 code units of the text.
std::size_t utf16Length(std::string_view utf8);

// The length in bytes of the longest prefix of the text that holds at most maxUnits UTF-16
// code units and ends on a character boundary. A character outside the Basic Multilingual
// Plane whose two units would straddle the limit stays out of the prefix.
std::size_t utf16PrefixBytes(std::string_view utf8, std::size_t maxUnits);

// Cuts the text into consecutive pieces of maxUnits UTF-16 code units from the start; the
// last piece holds the rest. A character is never split: when the two units of a surrogate
// pair would fall on both sides of a cut, the pair opens the next piece and the earlier
// piece is one unit shorter. So every piece holds at most maxUnits units and whole
// characters only (maxUnits must be at least 2 for that; a smaller limit still makes
// progress with one character per piece). An empty text gives no pieces. The views point
// into the argument.
std::vector<std::string_view> splitByUtf16(std::string_view utf8, std::size_t maxUnits);

// The text without leading and trailing white space: the characters with the Unicode
// White_Space property and U+FEFF (zero width no-break space, the byte order mark). The
// view points into the argument.
std::string_view trimWhitespace(std::string_view utf8);

}  // namespace quillbarge
