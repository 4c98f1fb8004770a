#pragma once

// The environment variable QUILLBARGE_NOTION_API_BASE points the whole program at a Notion
// stand-in on this machine, for tests and demonstrations. Only plain http addresses of the
// loopback interface are taken, so that the variable cannot send a user's secret anywhere
// else.

#include <optional>
#include <string>

#include <QString>

namespace quillbarge {

// The base address ("http://<host>:<port>") when `value` is an http address on 127.0.0.1,
// [::1] or localhost with a port and nothing after it but an optional "/"; else nothing.
std::optional<std::string> loopbackNotionApiBase(const QString& value);

// The base address that the environment asks for; empty when the variable is unset or
// refused (a refusal prints one console line).
std::string notionApiBaseFromEnvironment();

}  // namespace quillbarge
