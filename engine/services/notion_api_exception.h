#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace quillbarge {

// A Notion request that Notion refused, or that got no response head in time.
class NotionApiException : public std::runtime_error {
  public:
    NotionApiException(std::string message, std::optional<std::string> body, int responseStatus)
        : std::runtime_error(textFormOf(message, body, responseStatus)),
          message_(std::move(message)),
          body_(std::move(body)),
          responseStatus_(responseStatus) {}

    const std::string& message() const { return message_; }
    // The response body as text; absent when no response arrived.
    const std::optional<std::string>& body() const { return body_; }
    // The response's status; 200 for a request that timed out.
    int responseStatus() const { return responseStatus_; }

    // "NotionApiException: [<status>] <message> " and, with a body, "- Body: <body>".
    std::string textForm() const { return what(); }

  private:
    static std::string textFormOf(const std::string& message,
                                  const std::optional<std::string>& body, int status) {
        std::string s = "NotionApiException: [" + std::to_string(status) + "] " + message + " ";
        if (body) {
            s += "- Body: " + *body;
        }
        return s;
    }

    std::string message_;
    std::optional<std::string> body_;
    int responseStatus_;
};

}  // namespace quillbarge
