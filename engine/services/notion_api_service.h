#pragma once

// The program's client of the Notion REST API. Every request carries the secret as its
// bearer token; only status 200 with a JSON object counts as success. Refusals and
// time-outs raise NotionApiException; network, decoding and JSON errors reach the
// caller as they are. One service keeps one connection alive across its requests and
// is used from one thread at a time.

#include <functional>
#include <memory>
#include <string>

#include "engine/helpers/json.h"
#include "engine/services/notion_api_exception.h"

namespace quillbarge {

namespace platform {
class HttpClient;
}

class NotionApiService {
  public:
    using Logger = std::function<void(const std::string& line)>;

    // https:// and the Notion API host of the build settings.
    static std::string defaultBaseUrl();

    explicit NotionApiService(std::string secret, int timeoutSeconds = 30, Logger logger = {},
                              std::string baseUrl = defaultBaseUrl());
    ~NotionApiService();
    NotionApiService(const NotionApiService&) = delete;
    NotionApiService& operator=(const NotionApiService&) = delete;

    // Releases the connection; the service is not used afterwards.
    void close();

    // How long each request waits for the response head.
    int timeoutSeconds() const { return timeoutSeconds_; }
    // The address that every request of this service goes to, as given.
    const std::string& baseUrl() const { return baseUrl_; }

    // One answer page of the pages shared with the integration, most recently edited
    // first; a later page starts at the previous answer's "next_cursor" (empty: the first).
    Json search(const std::string& startCursor = {});
    Json createDatabase(const std::string& pageId, const std::string& title);
    Json createPage(const std::string& databaseId, const Json& properties, const Json& children);
    Json createUploadSlot(const std::string& fileName, const std::string& contentType);
    Json attachImageUploadToPage(const std::string& pageId, const std::string& uploadId);
    Json attachAudioUploadToPage(const std::string& pageId, const std::string& uploadId);

  private:
    Json _post(const std::string& url, const Json& body);
    Json _patch(const std::string& url, const Json& body);
    Json _sendRequest(const std::string& method, const std::string& url, const Json& body);

    std::string secret_;
    std::unique_ptr<platform::HttpClient> client_;
    int timeoutSeconds_;
    Logger logger_;
    std::string baseUrl_;
};

}  // namespace quillbarge
