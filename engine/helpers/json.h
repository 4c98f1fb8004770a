#pragma once

#include <nlohmann/json.hpp>

namespace quillbarge {

// Every request body, block and note is an ordered JSON value: keys stay in the order
// they were written, as Notion requests and the messages need.
using Json = nlohmann::ordered_json;

}  // namespace quillbarge
