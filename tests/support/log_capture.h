#pragma once

// Collects the lines that a converter logs, for comparison with the expected lines.

#include <ostream>
#include <string>
#include <vector>

#include "engine/runner/message_status.h"

namespace quillbarge::test {

struct LogLine {
    MessageStatus level;
    std::string text;

    bool operator==(const LogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << "{" << name(line.level) << ", \"" << line.text << "\"}";
}

class LogCapture {
  public:
    LogFunction function() {
        return [this](const std::string& text, MessageStatus level) {
            lines.push_back({level, text});
        };
    }

    std::vector<LogLine> lines;
};

}  // namespace quillbarge::test
