#pragma once

// What a note file of a Keep export may be before the engine reads it: how large, how
// deeply its JSON and its HTML may nest, and which JSON objects are Keep notes at all. A
// full Takeout export holds other products' JSON beside the notes, and a damaged or
// hostile archive may hold anything; these bounds keep one such file from costing more
// than itself. Real notes stay far below every bound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/helpers/json.h"

namespace quillbarge {

// A ".json" entry larger than this (uncompressed) is no note and is never read.
inline constexpr std::uint64_t kMaxNoteFileBytes = 8 * 1024 * 1024;
// JSON nesting (objects and lists) beyond this many levels makes a note unreadable.
inline constexpr std::size_t kMaxNoteJsonDepth = 64;
// HTML nesting beyond this many elements makes a note unreadable.
inline constexpr std::size_t kMaxNoteHtmlDepth = 512;

// The deepest nesting of objects and lists in a JSON text (a top-level object is 1),
// counted outside strings; it stops at the first level above `limit` and gives it. Text
// that is no JSON gives some number; the parser reports it afterwards.
std::size_t jsonNestingDepth(std::string_view json, std::size_t limit);

// An upper estimate of how deeply a parser nests the elements of an HTML text, stopping
// at the first level above `limit`. An end tag closes only the innermost open element of
// its name, and a p, li, dt, dd or option closes one of its own name directly around it;
// every other start tag of a non-void element opens a level. Well-formed markup gives its
// exact depth; markup that a parser repairs never gives less than the parser builds.
std::size_t htmlNestingDepth(std::string_view html, std::size_t limit);

// A Keep note: an object with "userEditedTimestampUsec" and at least one of
// "textContent", "listContent" or "title" (whatever their values).
bool isKeepNote(const Json& json);

}  // namespace quillbarge
