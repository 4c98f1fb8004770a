#pragma once

// The id of a Notion page, taken from the address of the page or from plain text.

#include <optional>
#include <string>

namespace quillbarge {

// The first run of 32 lower-case hexadecimal digits (upper case does not count; a longer
// run gives its first 32).
// - A text that parses as a URI with a host: the host, in lower case, must be one of
//   Notion's page domains (build::notionPageDomains) or a subdomain of one, else there is
//   no id; the id is the first run in the first path segment (percent-decoded) that holds
//   one. The query and the fragment are never searched.
// - Any other text (no host, an empty host, or a malformed host or port): the first run
//   anywhere in it.
std::optional<std::string> extractNotionIdFromUrl(const std::string& text);

}  // namespace quillbarge
