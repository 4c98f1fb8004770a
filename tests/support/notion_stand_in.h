#pragma once

// An in-process stand-in for the Notion REST API (version 2022-06-28), for tests.
//
// It listens on 127.0.0.1 on a free port over plain HTTP and serves the endpoints the
// program uses:
//   POST  /v1/search
//   POST  /v1/databases
//   POST  /v1/pages
//   POST  /v1/file_uploads
//   POST  /v1/file_uploads/{id}/send      (multipart/form-data, part "file")
//   PATCH /v1/blocks/{id}/children
// Each request is checked the way Notion checks it, in this order: the bearer token
// (401 unauthorized), the Notion-Version header (400 missing_version; only
// "2022-06-28" is served), ids in the path (400 "path failed validation: ..."), the
// Content-Type (application/json, or multipart/form-data for the send), the JSON body
// (400 invalid_json), its shape with unknown keys refused (400 validation_error "body
// failed validation: body.<path> should be ..., instead was `<json>`."), and then the
// objects it names (404 object_not_found for a page, database, block or upload that
// does not exist or is not shared). Refusals are Notion error objects
// {"object":"error","status":...,"code":...,"message":...,"request_id":...}; answers
// carry "Content-Type: application/json; charset=utf-8" and Notion's shapes (dashed
// lower-case ids, urls "https://www.notion.so/<id without dashes>").
//
// Rules enforced beyond the shapes:
//   - at most 100 blocks in any children list, blocks nested at most two levels deep,
//     at most 100 items in any rich-text list, text.content and link urls of at most 2000
//     UTF-16 code units (an emoji counts 2), a request body of at most 500,000 bytes
//     (413 beyond);
//   - block keys: "object", "type" and the type's own key; "in_trash", "created_time"
//     and "last_edited_time" are accepted unless Options::rejectCommonBlockKeys; any
//     other key ("archived", "is_archived", "id", ...) is refused;
//   - block types served: paragraph, heading_1/2/3, bulleted_list_item,
//     numbered_list_item, quote, to_do, toggle, divider, bookmark, embed, image, audio;
//   - select and multi_select option names without commas ("Invalid select option,
//     commas not allowed: <name>"); page properties must exist in the database's schema
//     ("<key> is not a property that exists.") and match its type; date texts must be
//     ISO 8601 (date, or date and time with optional fraction and offset);
//   - file uploads: single_part only; a filename is required; content_type and the
//     filename's extension must be supported and match each other ("The content type
//     <mime> is not supported for the File Upload API."; audio/3gpp, audio/amr and
//     audio/x-m4a are not); the send needs the part "file", an upload in status
//     "pending", at most Options::maxUploadBytes bytes ("File size of N bytes exceeds
//     the limit of 5242880.") and a part content type equal to the upload's;
//   - an image block takes only an uploaded image upload, an audio block only an
//     uploaded audio upload; the upload is then recorded as attached to that page.
// Wordings that Notion does not document are the stand-in's own.
//
// Everything is thread-safe. Queries return copies.
//
// Typical use:
//   NotionStandIn stand;
//   std::string parent = stand.addSharedPage("Imports");
//   NotionApiService service(stand.token(), 2, {}, stand.baseUrl());
//   ...
//   EXPECT_EQ(stand.pages().size(), 3u);
//   stand.injectFault("POST", "/v1/pages", StandInFault::rateLimited("1"));

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/helpers/json.h"

namespace quillbarge::test {

// One received request as the stand-in saw it.
struct StandInPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

struct StandInRequest {
    std::string method;
    std::string path;  // without the query
    // Names as received; sorted by name without letter case, not in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    // The raw body; empty for multipart bodies, whose parts are in `parts`.
    std::string body;
    // The parsed body when it was JSON.
    std::optional<Json> json;
    std::vector<StandInPart> parts;
    // The status answered; 0 while unanswered and for a dropped connection.
    int status = 0;
    // Which connection it came on: 1 for the first connection the stand-in saw, and so on.
    int connection = 0;
    // True when an injected fault answered (or dropped) it.
    bool faulted = false;

    // The first header of that name, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
};

struct StandInDatabase {
    std::string id;            // dashed
    std::string parentPageId;  // dashed
    std::string title;         // plain text of the title
    // The schema as the stand-in keeps it: name -> {"id", "name", "type", <type>: config};
    // select options that pages added appear in their config's "options".
    Json properties;
};

struct StandInAttachment {
    std::string pageId;     // dashed
    std::string blockType;  // "image" or "audio"
};

struct StandInPage {
    std::string id;  // dashed
    // Shared pages (addSharedPage) sit in the workspace; created pages in a database or
    // under a page.
    bool shared = false;
    std::optional<std::string> databaseId;
    std::optional<std::string> parentPageId;
    std::string title;  // plain text of the title property
    Json properties;    // as the request gave them (shared pages: empty object)
    Json children;      // the blocks given at creation, in order
    Json appended;      // blocks appended later, in order
};

struct StandInUpload {
    std::string id;  // dashed
    std::string fileName;
    std::string contentType;
    std::string status;  // "pending" or "uploaded"
    std::string bytes;
    std::string partFileName;
    std::string partContentType;
    std::vector<StandInAttachment> attachments;
};

// A fault answers (or delays, or drops) the next matching requests.
//   - `status` set: the request is not carried out; the stand-in answers status, body,
//     contentType (none when nullopt) and extraHeaders instead.
//   - `dropConnection`: the request is not carried out and the connection is closed
//     without any answer.
//   - otherwise the request is carried out as usual, and only the answer is late
//     (delayBeforeHead) or slow (bodyPause).
// delayBeforeHead applies in every case; bodyPause sends the head at once and then the
// body in pieces of bodyChunk bytes with that pause before each piece.
struct StandInFault {
    std::optional<int> status;
    std::string body;
    std::optional<std::string> contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    bool dropConnection = false;
    std::chrono::milliseconds delayBeforeHead{0};
    std::chrono::milliseconds bodyPause{0};
    std::size_t bodyChunk = 16;

    // Any status with any body bytes; contentType nullopt sends no Content-Type.
    static StandInFault respond(int status, std::string body,
                                std::optional<std::string> contentType = "application/json");
    // A Notion error object.
    static StandInFault notionError(int status, std::string code, std::string message);
    // 429 rate_limited with this Retry-After value (none when nullopt).
    static StandInFault rateLimited(std::optional<std::string> retryAfter = "1");
    // 529 service_overload with this Retry-After value (none when nullopt).
    static StandInFault overloaded(std::optional<std::string> retryAfter = "1");
    static StandInFault delayHead(std::chrono::milliseconds delay);
    static StandInFault slowBody(std::chrono::milliseconds pause, std::size_t chunk = 16);
    static StandInFault drop();
};

class NotionStandIn {
  public:
    struct Options {
        // The one bearer token accepted.
        std::string token = "secret_stand_in_token";
        std::size_t maxUploadBytes = 5242880;
        std::size_t maxPayloadBytes = 500000;
        // Unconfirmed whether Notion refuses these block keys; off accepts them.
        bool rejectCommonBlockKeys = false;
        // Notion's rate limit: on average this many requests a second, bursts of as many
        // at once; a request beyond it is answered 429 rate_limited with "Retry-After: 1"
        // and not carried out. 0 sets no limit.
        int requestsPerSecond = 0;
        // Answers leave at least this far apart, in order of arrival (a paced service:
        // 333 ms is about Notion's 3 requests a second). 0 answers as soon as it can.
        std::chrono::milliseconds minimumAnswerInterval{0};
        // Unconfirmed which header check comes first; off checks the token first.
        bool checkVersionBeforeToken = false;
        // Server threads; each open connection holds one.
        int threads = 32;
    };

    NotionStandIn();
    explicit NotionStandIn(Options options);
    // Stops the server; open connections are closed and pending delays end at once.
    ~NotionStandIn();
    NotionStandIn(const NotionStandIn&) = delete;
    NotionStandIn& operator=(const NotionStandIn&) = delete;

    // "http://127.0.0.1:<port>", the base for NotionApiService.
    std::string baseUrl() const;
    int port() const;
    const std::string& token() const;

    // A page shared with the integration (a parent for databases); returns its dashed id.
    std::string addSharedPage(const std::string& title = "Keep Imports");

    // Faults. `pathPattern` is the request path with "*" matching any run of characters
    // ("/v1/blocks/*/children", "/v1/file_uploads*"); `method` empty matches any method.
    // The fault serves the next `count` matching requests (a negative count: all of them).
    // Faults are tried in the order they were injected.
    void injectFault(std::string method, std::string pathPattern, StandInFault fault,
                     int count = 1);
    void clearFaults();

    // Every request so far, in arrival order; or those matching method and pattern.
    std::vector<StandInRequest> requests() const;
    std::vector<StandInRequest> requests(std::string_view method,
                                         std::string_view pathPattern) const;
    void clearRequests();
    // Distinct connections seen so far.
    int connectionCount() const;

    std::vector<StandInDatabase> databases() const;
    // Pages created through POST /v1/pages, in creation order.
    std::vector<StandInPage> pages() const;
    std::vector<StandInPage> sharedPages() const;
    // Any page by id (with or without dashes).
    std::optional<StandInPage> page(const std::string& id) const;
    std::vector<StandInUpload> uploads() const;
    std::optional<StandInUpload> upload(const std::string& id) const;

    // "0123abcd-..." from 32 hex digits with or without dashes; nothing otherwise.
    static std::optional<std::string> dashedId(std::string_view id);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbarge::test
