/*
 * Maps the runner's command, status and message-level enums to lower-case names and back, through
 * one name table per enum in which a value's underlying number is its index. textForm prefixes the
 * name with the enum's type name: the RunnerStatus whose number is 1 gives "RunnerStatus.paused".
 */
#include <array>
#include <string>

#include "engine/runner/message_status.h"
#include "engine/runner/runner_command.h"
#include "engine/runner/runner_status.h"

namespace quillbarge {

namespace {

// Linear search, case-sensitive: the first index whose name equals the wanted one is cast back to
// the enum, and an unknown name gives nothing.
template <class E, std::size_t N>
std::optional<E> byName(const std::array<std::string_view, N>& names, std::string_view wanted) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == wanted) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 4> commandNames{"start", "pause", "resume", "cancel"};
constexpr std::array<std::string_view, 5> statusNames{"idle", "paused", "running", "completed",
                                                      "cancelled"};
constexpr std::array<std::string_view, 5> levelNames{"debug", "verbose", "info", "error",
                                                     "critical"};

}  // namespace

std::string_view name(RunnerCommand c) {
    // at() throws std::out_of_range for a number outside the table instead of reading past it.
    return commandNames.at(static_cast<std::size_t>(c));
}
std::string textForm(RunnerCommand c) {
    return "RunnerCommand." + std::string(name(c));
}
std::optional<RunnerCommand> runnerCommandByName(std::string_view n) {
    return byName<RunnerCommand>(commandNames, n);
}

std::string_view name(RunnerStatus s) {
    return statusNames.at(static_cast<std::size_t>(s));
}
std::string textForm(RunnerStatus s) {
    return "RunnerStatus." + std::string(name(s));
}
std::optional<RunnerStatus> runnerStatusByName(std::string_view n) {
    return byName<RunnerStatus>(statusNames, n);
}

std::string_view name(MessageStatus s) {
    return levelNames.at(static_cast<std::size_t>(s));
}
std::string textForm(MessageStatus s) {
    return "MessageStatus." + std::string(name(s));
}
std::optional<MessageStatus> messageStatusByName(std::string_view n) {
    return byName<MessageStatus>(levelNames, n);
}

}  // namespace quillbarge
