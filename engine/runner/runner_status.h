#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbarge {

// The state of the upload worker and of its run. Crosses threads as its name.
enum class RunnerStatus { idle, paused, running, completed, cancelled };

std::string_view name(RunnerStatus s);
// "RunnerStatus.<name>"
std::string textForm(RunnerStatus s);
std::optional<RunnerStatus> runnerStatusByName(std::string_view name);

}  // namespace quillbarge
