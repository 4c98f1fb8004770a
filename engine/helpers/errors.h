#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace quillbarge {

// A failure that the program itself raises with a message for people. Its text form,
// used in log lines and dialogs, is "Exception: " followed by the message.
class AppException : public std::runtime_error {
  public:
    explicit AppException(const std::string& message)
        : std::runtime_error("Exception: " + message), message_(message) {}

    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

// Raised by an image squash whose worker has been killed: the squash ends between its steps
// (the decoding, each resize, each encoding try) without a result. No failure of the
// attachment: the run ends with its worker, whose later lines go nowhere.
class SquashStopped : public std::runtime_error {
  public:
    SquashStopped() : std::runtime_error("the squash was stopped") {}
};

// The text form of any failure, for log lines: what() of our own exceptions is already
// their text form; failures of libraries keep their own text.
inline std::string errorText(const std::exception& e) {
    return e.what();
}
std::string errorText(const std::exception_ptr& e);

}  // namespace quillbarge
