/*
 * Sends the program's JSON requests to the Notion REST API and turns the answers into JSON
 * objects. Each public method builds a body and a path under baseUrl_ and hands them to _post or
 * _patch, and both of those go through _sendRequest. That routine adds the bearer secret and
 * version headers and sends over the service's single client_. It then decodes the body by the
 * charset its Content-Type names, and waits and resends while Notion answers with a
 * come-back-later status. It accepts only status 200 with a JSON object. The attach methods add
 * one image or audio block, naming an upload by its id, to a page's children.
 */
#include "engine/services/notion_api_service.h"

#include <chrono>
#include <optional>

#include "build_settings.h"
#include "engine/helpers/retry_after.h"
#include "platform/http_client.h"
#include "platform/media_type.h"
#include "platform/text_codec.h"
#include "platform/worker.h"

namespace quillbarge {

namespace {

// Sent as the Notion-Version header of every request that _sendRequest builds.
constexpr const char* notionVersion = "2022-06-28";

// Compares byte by byte and folds only ASCII A to Z to lower case, so other bytes must match
// exactly. Unequal lengths fail at once: "UTF-8" equals "utf-8", but "utf-8 " does not.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// True when name matches one entry of names, ignoring ASCII case; an empty list gives false.
bool isAnyOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto candidate : names) {
        if (equalsIgnoringCase(name, candidate)) {
            return true;
        }
    }
    return false;
}

// The registered names and aliases of the three character sets read by name.
enum class Charset { utf8, latin1, ascii };

// Comparison ignores case, so "ISO-8859-1" and "Latin1" both give latin1. Any name outside the
// three lists, such as "utf-16", gives nullopt, which decodeBody treats as Latin-1.
std::optional<Charset> charsetNamed(std::string_view name) {
    if (isAnyOf(name, {"utf-8", "csutf8"})) {
        return Charset::utf8;
    }
    if (isAnyOf(name, {"iso-8859-1", "iso_8859-1:1987", "iso-ir-100", "iso_8859-1", "latin1", "l1",
                       "ibm819", "cp819", "csisolatin1"})) {
        return Charset::latin1;
    }
    if (isAnyOf(name, {"us-ascii", "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986",
                       "iso_646.irv:1991", "iso646-us", "us", "ibm367", "cp367", "csascii"})) {
        return Charset::ascii;
    }
    return std::nullopt;
}

// The response body as text: UTF-8 for JSON without a charset, the named charset when
// it is one of the three above, Latin-1 otherwise (no Content-Type included). Throws
// platform::TextDecodingError for bytes that are not valid in that charset.
std::string decodeBody(const platform::HttpResponse& response) {
    // Latin-1 stays when there is no Content-Type header or when the header does not parse as a
    // media type.
    Charset charset = Charset::latin1;
    if (auto contentType = response.header("Content-Type")) {
        if (auto mediaType = platform::MediaType::tryParse(*contentType)) {
            auto named = mediaType->parameter("charset");
            // An explicit charset decides even for JSON: "application/json; charset=us-ascii"
            // decodes as ASCII, while plain "application/json" gets UTF-8.
            if (named) {
                charset = charsetNamed(*named).value_or(Charset::latin1);
            } else if (mediaType->essence() == "application/json") {
                charset = Charset::utf8;
            }
        }
    }
    switch (charset) {
        case Charset::utf8:
            return platform::decodeUtf8(response.body);
        case Charset::ascii:
            return platform::decodeAscii(response.body);
        case Charset::latin1:
            break;
    }
    return platform::decodeLatin1(response.body);
}

}  // namespace

// Has no trailing slash, so the request methods can append paths that begin with "/v1/".
std::string NotionApiService::defaultBaseUrl() {
    return "https://" + std::string(build::notionApiHost);
}

// Each service makes and owns its own HttpClient, released along with the service. The secret is
// kept as given and goes into every request's Authorization header.
NotionApiService::NotionApiService(std::string secret, int timeoutSeconds, Logger logger,
                                   std::string baseUrl)
    : secret_(std::move(secret)),
      client_(std::make_unique<platform::HttpClient>()),
      timeoutSeconds_(timeoutSeconds),
      logger_(std::move(logger)),
      baseUrl_(std::move(baseUrl)) {}

NotionApiService::~NotionApiService() = default;

void NotionApiService::close() {
    client_->close();
}

// Asks only for objects of type page. An empty cursor leaves the start_cursor field out, which
// requests the first answer page.
Json NotionApiService::search(const std::string& startCursor) {
    Json body = {{"filter", {{"value", "page"}, {"property", "object"}}}};
    if (!startCursor.empty()) {
        body["start_cursor"] = startCursor;
    }
    return _post(baseUrl_ + "/v1/search", body);
}

// Makes a database under the page with a one-element rich-text title and seven properties. Each
// property's empty object picks its type and sets nothing further.
Json NotionApiService::createDatabase(const std::string& pageId, const std::string& title) {
    Json body = Json::object();
    body["parent"] = {{"page_id", pageId}};
    body["title"] = Json::array({{{"type", "text"}, {"text", {{"content", title}}}}});
    Json properties = Json::object();
    properties["Name"] = {{"title", Json::object()}};
    properties["Labels"] = {{"multi_select", Json::object()}};
    properties["Color"] = {{"select", Json::object()}};
    properties["Pinned"] = {{"checkbox", Json::object()}};
    properties["Archived"] = {{"checkbox", Json::object()}};
    properties["Created"] = {{"date", Json::object()}};
    properties["Edited"] = {{"date", Json::object()}};
    body["properties"] = std::move(properties);
    return _post(baseUrl_ + "/v1/databases", body);
}

// properties and children are sent exactly as given, so the caller must shape them to the target
// database's properties and to Notion's block format.
Json NotionApiService::createPage(const std::string& databaseId, const Json& properties,
                                  const Json& children) {
    Json body = Json::object();
    body["parent"] = {{"database_id", databaseId}};
    body["properties"] = properties;
    body["children"] = children;
    return _post(baseUrl_ + "/v1/pages", body);
}

// Asks Notion for a single-part upload described only by file name and content type; no file bytes
// go out in this request.
Json NotionApiService::createUploadSlot(const std::string& fileName,
                                        const std::string& contentType) {
    Json body = Json::object();
    body["mode"] = "single_part";
    body["filename"] = fileName;
    body["content_type"] = contentType;
    return _post(baseUrl_ + "/v1/file_uploads", body);
}

namespace {

// For type "image" and id "u1" the body is
// {"children":[{"type":"image","image":{"type":"file_upload","file_upload":{"id":"u1"},"caption":[]}}]}.
// The block's content sits under a key equal to its type, which lets one helper serve both image
// and audio.
Json mediaBlockBody(const std::string& type, const std::string& uploadId) {
    Json media = Json::object();
    media["type"] = "file_upload";
    media["file_upload"] = {{"id", uploadId}};
    media["caption"] = Json::array();
    Json block = Json::object();
    block["type"] = type;
    block[type] = std::move(media);
    return {{"children", Json::array({std::move(block)})}};
}

}  // namespace

Json NotionApiService::attachImageUploadToPage(const std::string& pageId,
                                               const std::string& uploadId) {
    // A PATCH on the page's block children endpoint appends this one block after the page's
    // existing content.
    return _patch(baseUrl_ + "/v1/blocks/" + pageId + "/children",
                  mediaBlockBody("image", uploadId));
}

Json NotionApiService::attachAudioUploadToPage(const std::string& pageId,
                                               const std::string& uploadId) {
    return _patch(baseUrl_ + "/v1/blocks/" + pageId + "/children",
                  mediaBlockBody("audio", uploadId));
}

// _post and _patch differ only in the method name they pass to _sendRequest.
Json NotionApiService::_post(const std::string& url, const Json& body) {
    return _sendRequest("POST", url, body);
}

Json NotionApiService::_patch(const std::string& url, const Json& body) {
    return _sendRequest("PATCH", url, body);
}

Json NotionApiService::_sendRequest(const std::string& method, const std::string& url,
                                    const Json& body) {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    // The logged line below holds the method, URL and body, but not these headers and so not the
    // secret.
    request.headers = {{"Authorization", "Bearer " + secret_},
                       {"Content-Type", "application/json"},
                       {"Notion-Version", notionVersion}};
    // Invalid UTF-8 in our own texts goes out as U+FFFD instead of failing the request.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The head timeout is counted from the start of the request, so connecting and sending the
    // body use up the same seconds.
    request.headTimeout = std::chrono::seconds(timeoutSeconds_);
    request.headTimeoutFrom = platform::HttpRequest::HeadTimeoutFrom::requestStart;

    if (logger_) {
        logger_("NotionAPI Request [" + method + "] " + url + " Body: " + request.body);
    }

    // retry counts the come-back-later answers seen so far, starting at 1. Once it passes
    // kMaxComeBackLaterRetries, such an answer falls through to the status check and is thrown
    // like any other refusal.
    for (int retry = 1;; ++retry) {
        platform::HttpResponse response;
        try {
            response = client_->send(request);
        } catch (const platform::HttpTimeout&) {
            // Notion may still carry the request out; only the wait ends here.
            throw NotionApiException(
                "Request timed out after " + std::to_string(timeoutSeconds_) + " seconds",
                std::nullopt, 200);
        }
        // Decoded before the status check so that a refusal can carry its body as text. A decoding
        // failure leaves here as platform::TextDecodingError, whatever the status.
        std::string text = decodeBody(response);

        // Notion asks to come back later and has carried out nothing, whatever the method;
        // the same request succeeds after the wait.
        if (asksToComeBackLater(response.status) && retry <= kMaxComeBackLaterRetries) {
            // The wait comes from this answer's own Retry-After header, so each refusal can set a
            // different pause.
            const int wait = retryAfterSeconds(response.header("Retry-After"));
            if (logger_) {
                logger_(std::string(response.status == 429 ? "NotionAPI rate limited"
                                                           : "NotionAPI overloaded") +
                        ": waiting " + secondsText(wait) + " before retry " +
                        std::to_string(retry) + " of " + std::to_string(kMaxComeBackLaterRetries));
            }
            // Only a completed sleep resends the same request object with unchanged headers and
            // body; otherwise the code falls through to the status check below.
            if (platform::thisWorker::sleepFor(std::chrono::seconds(wait))) {
                continue;
            }
            // Killed while waiting: give up with the refusal at hand.
        }

        // Any status but 200, other 2xx codes included, counts as a refusal; the exception keeps
        // the decoded body and the status.
        if (response.status != 200) {
            throw NotionApiException(
                "Call to " + url + " failed with status " + std::to_string(response.status),
                std::move(text), response.status);
        }
        // A 200 body that is not JSON makes the JSON library throw its own parse error, which is
        // not wrapped in NotionApiException.
        Json result = Json::parse(text);
        // A body holding only the JSON literal null parses without error, so it has to be caught
        // here.
        if (result.is_null()) {
            throw NotionApiException("Call to " + url + " returned status 200 but a null body",
                                     std::move(text), 200);
        }
        // Arrays, strings, numbers and booleans end in a JSON type error, so a caller can always
        // index a returned result as an object.
        if (!result.is_object()) {
            throw Json::type_error::create(
                302, "type must be object, but is " + std::string(result.type_name()), &result);
        }
        return result;
    }
}

}  // namespace quillbarge
