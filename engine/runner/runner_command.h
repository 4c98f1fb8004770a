#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbarge {

// What the user interface asks of the upload worker. The order is each value's index.
enum class RunnerCommand { start, pause, resume, cancel };

std::string_view name(RunnerCommand c);
// "RunnerCommand.<name>"
std::string textForm(RunnerCommand c);
std::optional<RunnerCommand> runnerCommandByName(std::string_view name);

}  // namespace quillbarge
