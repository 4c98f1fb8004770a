#pragma once

// A small HTTP client over libcurl. One client keeps its connection alive across its
// requests and is used by one thread at a time. TLS peers are always verified against
// the system's certificates.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillbarge::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpFilePart {
    std::string fieldName;
    std::string fileName;
    std::string contentType;
    std::vector<std::uint8_t> bytes;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    // The body as sent; ignored when multipartFile is set.
    std::string body;
    // A multipart/form-data body of exactly this one file part.
    std::optional<HttpFilePart> multipartFile;

    // Bounds the wait for the response's status line and headers. Counted from the
    // start of the request (connecting and sending included), or only from the moment
    // the request body has been sent. Reading the body afterwards is never bounded by it.
    enum class HeadTimeoutFrom { requestStart, bodySent };
    std::optional<std::chrono::milliseconds> headTimeout;
    HeadTimeoutFrom headTimeoutFrom = HeadTimeoutFrom::requestStart;

    // Abort a transfer that stays under `bytesPerSecond` for `period`.
    struct LowSpeedLimit {
        long bytesPerSecond = 0;
        std::chrono::seconds period{0};
    };
    std::optional<LowSpeedLimit> lowSpeedLimit;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;  // in arrival order, names as received
    std::vector<std::uint8_t> body;

    // The first header of that name, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// No response head within the head time-out, or a transfer that stayed under its
// low-speed limit.
class HttpTimeout : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Connection refused, name resolution, TLS, a dropped connection, an abort.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
  public:
    // `shouldAbort` is polled during transfers; true aborts the transfer with HttpError.
    // By default it aborts when the calling worker is killed.
    explicit HttpClient(std::function<bool()> shouldAbort = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse send(const HttpRequest& request);
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbarge::platform
