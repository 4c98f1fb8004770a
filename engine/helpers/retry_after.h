#pragma once

// How long to wait when Notion asks the client to come back later: status 429
// ("rate_limited") or 529 ("service_overload"). Notion has carried out nothing of such a
// request, so the same request may be sent again after the wait.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillbarge {

// How many times one request is sent again after such an answer.
inline constexpr int kMaxComeBackLaterRetries = 5;

// 429 or 529.
bool asksToComeBackLater(int status);

// The wait that a Retry-After value asks for, in whole seconds from 0 to 60: delta
// seconds, or the time from `now` until an HTTP date (rounded up; a date already past
// gives 0). A missing or unreadable value gives 1.
int retryAfterSeconds(const std::optional<std::string>& header,
                      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A wait for the log: "1 second", "<n> seconds" (also "0 seconds").
std::string secondsText(int seconds);

// The instant that an HTTP date names, in any of the three forms that HTTP allows:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994". Nothing for any other text.
std::optional<std::chrono::system_clock::time_point> parseHttpDate(std::string_view text);

}  // namespace quillbarge
