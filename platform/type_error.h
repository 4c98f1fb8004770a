#pragma once

#include <stdexcept>
#include <string>

namespace quillbarge::platform {

// A value of the wrong kind where a message, reply or document needed another one.
class TypeError : public std::runtime_error {
  public:
    explicit TypeError(const std::string& what) : std::runtime_error("TypeError: " + what) {}
};

}  // namespace quillbarge::platform
