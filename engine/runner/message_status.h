#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbarge {

// The level of a run log line. Crosses threads as its name; debug lines never leave
// the upload worker.
enum class MessageStatus { debug, verbose, info, error, critical };

std::string_view name(MessageStatus s);
// "MessageStatus.<name>"
std::string textForm(MessageStatus s);
std::optional<MessageStatus> messageStatusByName(std::string_view name);

// The converters' log callback: a line and its level, never awaited.
using LogFunction = std::function<void(const std::string& message, MessageStatus level)>;

}  // namespace quillbarge
