#include "engine/services/notion_api_service.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "platform/text_codec.h"
#include "platform/worker.h"
#include "tests/support/notion_stand_in.h"

namespace quillbarge {
namespace {

using namespace std::chrono_literals;
using test::NotionStandIn;
using test::StandInFault;

// Lines given to a service's logger, from whatever thread.
class LogLines {
  public:
    // The callback captures this, so the LogLines must outlive every service given it. Each
    // appended line wakes any waitFor that is blocked on changed_.
    NotionApiService::Logger logger() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
            changed_.notify_all();
        };
    }
    // Returns a copy taken under the lock, so a test can read it while a worker is still logging.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Waits until a line starting with `prefix` arrives; gives it, or nothing.
    std::optional<std::string> waitFor(const std::string& prefix, std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        // The predicate rescans every line on each wake-up and keeps the first match, so a line
        // logged before the call is found at once. On timeout, found stays empty and nullopt is
        // returned.
        changed_.wait_for(lock, d, [&] {
            for (const auto& line : lines_) {
                if (line.starts_with(prefix)) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

  private:
    // Mutable so that the const lines() can still lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Sends an upload's bytes the way the attachment step does.
void sendBytes(const NotionStandIn& stand, const Json& slot, const std::string& fileName,
               const std::string& contentType, std::size_t size) {
    // These bytes go through a plain HttpClient, not the service, so the service neither logs nor
    // counts them. The first test filters them out by their /send path.
    platform::HttpClient client;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = slot.at("upload_url").get<std::string>();
    request.headers = {{"Authorization", "Bearer " + stand.token()},
                       {"Notion-Version", "2022-06-28"}};
    request.multipartFile =
        platform::HttpFilePart{"file", fileName, contentType, std::vector<std::uint8_t>(size, 7)};
    ASSERT_EQ(client.send(request).status, 200);
}

class NotionApiServiceTest : public ::testing::Test {
  protected:
    NotionApiService service(int timeoutSeconds = 2) {
        return NotionApiService(stand.token(), timeoutSeconds, log.logger(), stand.baseUrl());
    }

    NotionStandIn stand;
    LogLines log;
};

TEST_F(NotionApiServiceTest, EachRequestGoesOutWithItsExactBodyHeadersAndLogLine) {
    NotionApiService notion = service();
    const std::string parent = stand.addSharedPage("Imports");
    const Json properties = Json::parse(R"({
        "Name": {"title": [{"text": {"content": "Einkäufe 🛒"}}]},
        "Pinned": {"checkbox": true},
        "Archived": {"checkbox": false},
        "Created": {"date": {"start": "2023-02-23T10:15:00.123Z"}},
        "Edited": {"date": {"start": "2023-02-23T10:16:00.123456Z"}},
        "Color": {"select": {"name": "RED", "color": "red"}},
        "Labels": {"multi_select": [{"name": "Home"}, {"name": "Work"}]}})");
    const Json children = Json::parse(R"([
        {"object": "block", "type": "paragraph",
         "paragraph": {"rich_text": [{"text": {"content": "milk"}}]},
         "in_trash": false, "created_time": "2023-02-23T10:15:00.123Z"},
        {"object": "block", "type": "to_do",
         "to_do": {"rich_text": [{"type": "text", "text": {"content": "eggs"},
                                  "annotations": {"bold": true, "italic": false, "underline": false}}],
                   "checked": true}}])");

    // The calls run in the same order as the expected rows below. Each must produce exactly one
    // recorded request and one log line, in that order.
    notion.search();
    // createDatabase is given only a parent and a title, so the seven-column schema in the
    // expected body comes from the service itself, not from the page properties sent later.
    const std::string database = notion.createDatabase(parent, "Keep notes")["id"];
    const std::string page = notion.createPage(database, properties, children)["id"];
    const Json image = notion.createUploadSlot("photo.png", "image/png");
    sendBytes(stand, image, "photo.png", "image/png", 100);
    notion.attachImageUploadToPage(page, image["id"]);
    const Json audio = notion.createUploadSlot("memo.m4a", "audio/mp4");
    sendBytes(stand, audio, "memo.m4a", "audio/mp4", 100);
    notion.attachAudioUploadToPage(page, audio["id"]);

    const std::string imageId = image["id"];
    const std::string audioId = audio["id"];
    struct Row {
        std::string method;
        std::string path;
        std::string body;
    };
    // Bodies are compared as exact strings, so key order and compact serialisation matter, not
    // just JSON equality. The page row requires the service to send properties and children
    // exactly as dump() writes them.
    const std::vector<Row> expected = {
        {"POST", "/v1/search", R"({"filter":{"value":"page","property":"object"}})"},
        {"POST", "/v1/databases",
         R"({"parent":{"page_id":")" + parent +
             R"("},"title":[{"type":"text","text":{"content":"Keep notes"}}],"properties":{)"
             R"("Name":{"title":{}},"Labels":{"multi_select":{}},"Color":{"select":{}},)"
             R"("Pinned":{"checkbox":{}},"Archived":{"checkbox":{}},"Created":{"date":{}},)"
             R"("Edited":{"date":{}}}})"},
        {"POST", "/v1/pages",
         R"({"parent":{"database_id":")" + database + R"("},"properties":)" + properties.dump() +
             R"(,"children":)" + children.dump() + "}"},
        {"POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"photo.png","content_type":"image/png"})"},
        {"PATCH", "/v1/blocks/" + page + "/children",
         R"({"children":[{"type":"image","image":{"type":"file_upload","file_upload":{"id":")" +
             imageId + R"("},"caption":[]}}]})"},
        {"POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"memo.m4a","content_type":"audio/mp4"})"},
        {"PATCH", "/v1/blocks/" + page + "/children",
         R"({"children":[{"type":"audio","audio":{"type":"file_upload","file_upload":{"id":")" +
             audioId + R"("},"caption":[]}}]})"},
    };

    std::vector<test::StandInRequest> sent;
    // Requests from sendBytes bypass the service, so they are dropped here. That keeps the
    // recorded requests aligned one-to-one with the log lines.
    for (const auto& r : stand.requests()) {
        if (!r.path.ends_with("/send")) {
            sent.push_back(r);
        }
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(sent.size(), expected.size());
    // The log holds exactly one line per service request and none for the byte sends.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].method + " " + expected[i].path);
        EXPECT_EQ(sent[i].method, expected[i].method);
        EXPECT_EQ(sent[i].path, expected[i].path);
        EXPECT_EQ(sent[i].body, expected[i].body);
        EXPECT_EQ(sent[i].status, 200) << sent[i].body;
        EXPECT_EQ(sent[i].header("Authorization"), "Bearer " + stand.token());
        EXPECT_EQ(sent[i].header("Content-Type"), "application/json");
        EXPECT_EQ(sent[i].header("Notion-Version"), "2022-06-28");
        // No Expect header may go out with any request the service makes.
        EXPECT_EQ(sent[i].header("Expect"), std::nullopt);
        // For the search row this reads "NotionAPI Request [POST] <base>/v1/search Body:
        // {"filter":...}", with the same body text that was sent.
        EXPECT_EQ(lines[i], "NotionAPI Request [" + expected[i].method + "] " + stand.baseUrl() +
                                expected[i].path + " Body: " + expected[i].body);
    }

    // What the stand-in made of them.
    ASSERT_EQ(stand.pages().size(), 1u);
    const test::StandInPage created = stand.pages()[0];
    EXPECT_EQ(created.title, "Einkäufe 🛒");
    EXPECT_EQ(created.children, children);
    // Two blocks are appended after creation, and the loop below checks that each upload is tied
    // to that page with the right block type.
    ASSERT_EQ(created.appended.size(), 2u);
    for (const auto& [id, type] : {std::pair{imageId, "image"}, std::pair{audioId, "audio"}}) {
        auto upload = stand.upload(id);
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->attachments.size(), 1u);
        EXPECT_EQ(upload->attachments[0].pageId, page);
        EXPECT_EQ(upload->attachments[0].blockType, type);
    }
}

TEST_F(NotionApiServiceTest, BytesThatAreNotUtf8InOurTextsGoOutAsReplacementCharacters) {
    NotionApiService notion = service();
    const Json slot = notion.createUploadSlot("caf\xE9.png", "image/png");
    EXPECT_EQ(slot["filename"], "caf\uFFFD.png");
    EXPECT_EQ(stand.requests().back().body, R"({"mode":"single_part","filename":"caf)"
                                            "\uFFFD"
                                            R"(.png","content_type":"image/png"})");
}

TEST_F(NotionApiServiceTest, TheSearchAnswerIsTheDecodedObject) {
    stand.addSharedPage("Imports");
    NotionApiService notion = service();
    const Json result = notion.search();
    ASSERT_EQ(result["results"].size(), 1u);
    EXPECT_EQ(result["results"][0]["object"], "page");
    EXPECT_TRUE(
        result["results"][0]["url"].get<std::string>().starts_with("https://www.notion.so/"));
}

// 250 rows of an import, edited after the one shared page: answer pages of at most 100
// results, the newest first, each after the first asked for by the previous one's cursor,
// give every page once.
TEST_F(NotionApiServiceTest, TheSearchIsReadOnByTheCursorOfEachAnswer) {
    // The shared page is created first, so it is the oldest and must come last in newest-first
    // order.
    const std::string shared = stand.addSharedPage("Imports");
    NotionApiService notion = service();
    const std::string database = notion.createDatabase(shared, "Keep notes")["id"];
    std::vector<std::string> newestFirst;
    for (int i = 0; i < 250; ++i) {
        const Json title = {{"title", {{{"text", {{"content", "Note " + std::to_string(i)}}}}}}};
        // Inserting each new id at the front keeps the list newest first.
        newestFirst.insert(newestFirst.begin(),
                           notion.createPage(database, {{"Name", title}}, Json::array())["id"]);
    }
    newestFirst.push_back(shared);
    // Setup requests are cleared so that only the search calls are counted below.
    stand.clearRequests();

    std::vector<std::string> found;
    std::vector<std::size_t> sizes;
    std::vector<std::string> cursors;
    std::string cursor;
    // The loop allows at most five rounds. 250 notes plus the shared page make 251 pages, which at
    // 100 per answer need three answers: 100, 100 and 51.
    for (int page = 0; page < 5; ++page) {
        const Json answer = notion.search(cursor);
        sizes.push_back(answer.at("results").size());
        for (const Json& result : answer.at("results")) {
            found.push_back(result.at("id"));
        }
        // has_more alone decides when to stop, and the last answer must then carry a null
        // next_cursor.
        if (answer.at("has_more") != true) {
            EXPECT_TRUE(answer.at("next_cursor").is_null());
            break;
        }
        cursor = answer.at("next_cursor");
        cursors.push_back(cursor);
    }
    // The database itself is not among the results, since the search filters to pages.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 51}));
    EXPECT_EQ(found, newestFirst);

    const std::string filter = R"("filter":{"value":"page","property":"object"})";
    const auto sent = stand.requests("POST", "/v1/search");
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(cursors.size(), 2u);
    // The first request has no start_cursor key at all, not an empty one. Later requests add the
    // key after the filter, using the cursor from the previous answer.
    EXPECT_EQ(sent[0].body, "{" + filter + "}");
    EXPECT_EQ(sent[1].body, "{" + filter + R"(,"start_cursor":")" + cursors[0] + "\"}");
    EXPECT_EQ(sent[2].body, "{" + filter + R"(,"start_cursor":")" + cursors[1] + "\"}");
}

// What a failed call raised, in comparable form.
struct Failure {
    // none means the call returned normally. Every other kind names the handler in failureOf that
    // caught the exception.
    enum class Kind {
        none,
        notion,
        typeError,
        parseError,
        decoding,
        network,
        other
    } kind = Kind::none;
    // Only a NotionApiException fills status, body and textForm. Other kinds keep status 0 and
    // carry just the what() text in message.
    int status = 0;
    std::string message;
    // Empty when the NotionApiException had no body at all, as with a timeout; this is distinct
    // from an empty body string.
    std::optional<std::string> body;
    std::string textForm;
};

// Handlers are tried from the most specific type down to std::exception, so the first matching one
// decides the kind. A thrown type that does not derive from std::exception is not caught here.
Failure failureOf(const std::function<void()>& call) {
    Failure f;
    try {
        call();
    } catch (const NotionApiException& e) {
        f.kind = Failure::Kind::notion;
        f.status = e.responseStatus();
        f.message = e.message();
        f.body = e.body();
        f.textForm = e.textForm();
    } catch (const Json::type_error& e) {
        f.kind = Failure::Kind::typeError;
        f.message = e.what();
    } catch (const Json::parse_error& e) {
        f.kind = Failure::Kind::parseError;
        f.message = e.what();
    } catch (const platform::TextDecodingError& e) {
        f.kind = Failure::Kind::decoding;
        f.message = e.what();
    } catch (const platform::HttpError& e) {
        f.kind = Failure::Kind::network;
        f.message = e.what();
    } catch (const std::exception& e) {
        f.kind = Failure::Kind::other;
        f.message = e.what();
    }
    return f;
}

TEST_F(NotionApiServiceTest, RefusalsAndUnusableAnswersFailAsTheirKind) {
    using Kind = Failure::Kind;
    const std::string errorBody =
        R"({"object":"error","status":400,"code":"validation_error","message":"bad"})";
    struct Row {
        const char* name;
        StandInFault fault;
        Kind kind;
        int status;
        std::string body;  // for NotionApiException
    };
    // Any non-200 status becomes a NotionApiException carrying the raw body, even 201 with an
    // object or 204 with no body. A 200 JSON null is one too, with its own message. A 200 value of
    // another JSON type escapes as the JSON library's type_error, and text that does not parse
    // escapes as its parse_error.
    const std::vector<Row> rows = {
        {"400 with an error object", StandInFault::respond(400, errorBody), Kind::notion, 400,
         errorBody},
        {"201 with an object", StandInFault::respond(201, R"({"object":"page"})"), Kind::notion,
         201, R"({"object":"page"})"},
        {"204 without a body", StandInFault::respond(204, "", std::nullopt), Kind::notion, 204, ""},
        {"502 page of a proxy", StandInFault::respond(502, "<html>Bad gateway</html>", "text/html"),
         Kind::notion, 502, "<html>Bad gateway</html>"},
        {"200 null", StandInFault::respond(200, "null"), Kind::notion, 200, "null"},
        {"200 array", StandInFault::respond(200, "[1]"), Kind::typeError, 0, ""},
        {"200 text", StandInFault::respond(200, R"("page")"), Kind::typeError, 0, ""},
        {"200 number", StandInFault::respond(200, "3"), Kind::typeError, 0, ""},
        {"200 boolean", StandInFault::respond(200, "true"), Kind::typeError, 0, ""},
        {"200 not JSON", StandInFault::respond(200, "<html>ok</html>"), Kind::parseError, 0, ""},
        {"200 empty", StandInFault::respond(200, ""), Kind::parseError, 0, ""},
    };
    NotionApiService notion = service();
    const std::string url = stand.baseUrl() + "/v1/search";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        stand.injectFault("POST", "/v1/search", row.fault);
        const Failure f = failureOf([&] { notion.search(); });
        ASSERT_EQ(f.kind, row.kind) << f.message;
        // Only a NotionApiException carries a status, body and text form worth comparing.
        if (row.kind != Kind::notion) {
            continue;
        }
        EXPECT_EQ(f.status, row.status);
        EXPECT_EQ(f.body, row.body);
        // For the 502 row the message is "Call to <base>/v1/search failed with status 502". The
        // text form wraps it as "NotionApiException: [502] " + message + " - Body: <html>Bad
        // gateway</html>".
        const std::string message =
            row.status == 200
                ? "Call to " + url + " returned status 200 but a null body"
                : "Call to " + url + " failed with status " + std::to_string(row.status);
        EXPECT_EQ(f.message, message);
        EXPECT_EQ(f.textForm, "NotionApiException: [" + std::to_string(row.status) + "] " +
                                  message + " - Body: " + row.body);
    }
    // Each was sent once: nothing but a rate limit or an overload is tried again.
    EXPECT_EQ(stand.requests().size(), rows.size());
}

TEST_F(NotionApiServiceTest, NoResponseHeadInTimeIsATimeOutWithoutBody) {
    NotionApiService notion = service(1);
    const std::string parent = stand.addSharedPage();
    stand.injectFault("POST", "/v1/databases", StandInFault::delayHead(1800ms));
    const auto start = std::chrono::steady_clock::now();
    const Failure f = failureOf([&] { notion.createDatabase(parent, "Keep"); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1800ms);
    ASSERT_EQ(f.kind, Failure::Kind::notion) << f.message;
    EXPECT_EQ(f.message, "Request timed out after 1 seconds");
    EXPECT_EQ(f.body, std::nullopt);
    // A timeout reports status 200 and no body. Without a body, the text form has no " - Body: "
    // part and ends with the space after the message.
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.textForm, "NotionApiException: [200] Request timed out after 1 seconds ");
    // The request is not withdrawn: the stand-in carried it out.
    EXPECT_EQ(stand.databases().size(), 1u);

    // A service built from a token alone uses a 30-second timeout.
    EXPECT_EQ(NotionApiService("secret").timeoutSeconds(), 30);
}

TEST_F(NotionApiServiceTest, ASlowBodyAfterATimelyHeadIsReadToItsEnd) {
    NotionApiService notion = service(1);
    const std::string body =
        R"({"object":"list","results":[],"filler":")" + std::string(200, 'x') + R"("})";
    StandInFault slow = StandInFault::respond(200, body);
    slow.bodyPause = 100ms;
    // The body is 40 + 200 + 2 = 242 bytes, so chunks of 242 / 14 = 17 bytes make 15 pieces
    // separated by 100 ms pauses. That totals about 1.5 s, longer than the 1-second timeout, yet
    // the read must still succeed because the head arrived in time.
    slow.bodyChunk = body.size() / 14;  // about 1.5 s for the whole body
    stand.injectFault("POST", "/v1/search", slow);
    Json result;
    ASSERT_NO_THROW(result = notion.search());
    EXPECT_EQ(result, Json::parse(body));
}

TEST_F(NotionApiServiceTest, NetworkFailuresReachTheCallerUnwrapped) {
    NotionApiService notion = service();
    // A dropped connection surfaces as platform::HttpError, not wrapped in NotionApiException.
    stand.injectFault("POST", "/v1/search", StandInFault::drop());
    EXPECT_EQ(failureOf([&] { notion.search(); }).kind, Failure::Kind::network);

    // Nothing listens on the port of a stand-in that has gone.
    std::string goneUrl;
    {
        NotionStandIn gone;
        goneUrl = gone.baseUrl();
    }
    // An empty logger is accepted by the constructor.
    NotionApiService refused(stand.token(), 1, {}, goneUrl);
    EXPECT_EQ(failureOf([&] { refused.search(); }).kind, Failure::Kind::network);
}

TEST_F(NotionApiServiceTest, TheBodyIsDecodedByTheResponseContentType) {
    struct Row {
        std::optional<std::string> contentType;
        std::string value;                    // raw bytes inside {"v":"..."}
        std::optional<std::string> expected;  // nothing: a decoding error
    };
    // Without a charset, application/json in any letter case is decoded as UTF-8. A missing type,
    // text/plain without a charset, or an unparsable type turns each byte into one character, as
    // the "Ã©" rows show. A named charset decides the decoding otherwise, and bytes invalid under
    // the chosen rule raise TextDecodingError instead of being replaced.
    const std::vector<Row> rows = {
        {"application/json", "\xC3\xA9", "é"},
        {"Application/JSON", "\xC3\xA9", "é"},
        {"application/json; charset=utf-8", "\xC3\xA9", "é"},
        {"application/json; charset=\"UTF-8\"", "\xC3\xA9", "é"},
        {"text/plain; charset=utf-8", "\xC3\xA9", "é"},
        {"application/json; charset=ISO-8859-1", "\xE9", "é"},
        {"application/json; charset=latin1", "\xE9", "é"},
        {"application/json; charset=US-ASCII", "abc", "abc"},
        {std::nullopt, "\xC3\xA9", "Ã©"},
        {"text/plain", "\xC3\xA9", "Ã©"},
        {"application/json; charset=windows-1252", "\x80", "\xC2\x80"},
        {"not a media type", "\xE9", "é"},
        {"application/json", "\xE9", std::nullopt},
        {"application/json; charset=utf-8", "\xF0\x9F\x98", std::nullopt},
        {"application/json; charset=utf-8", "\xED\xA0\x80", std::nullopt},
        {"application/json; charset=us-ascii", "\xE9", std::nullopt},
    };
    NotionApiService notion = service();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.contentType.value_or("(none)") + " / " + row.value);
        stand.injectFault(
            "POST", "/v1/search",
            StandInFault::respond(200, R"({"v":")" + row.value + R"("})", row.contentType));
        Json result;
        // result is assigned inside the lambda, so it stays default when the call throws.
        const Failure f = failureOf([&] { result = notion.search(); });
        if (row.expected) {
            ASSERT_EQ(f.kind, Failure::Kind::none) << f.message;
            EXPECT_EQ(result["v"], *row.expected);
        } else {
            EXPECT_EQ(f.kind, Failure::Kind::decoding) << f.message;
        }
    }

    // A refusal's body is decoded by the same rule before it goes into the exception.
    stand.injectFault("POST", "/v1/search",
                      StandInFault::respond(400, "{\"v\":\"\xE9\"}", std::nullopt));
    const Failure refusal = failureOf([&] { notion.search(); });
    ASSERT_EQ(refusal.kind, Failure::Kind::notion);
    EXPECT_EQ(refusal.body, "{\"v\":\"é\"}");
}

TEST_F(NotionApiServiceTest, AllRequestsOfAServiceShareOneConnection) {
    NotionApiService notion = service();
    for (int i = 0; i < 20; ++i) {
        // The searches run one after another on the same service object.
        notion.search();
    }
    EXPECT_EQ(stand.connectionCount(), 1);
    for (const auto& r : stand.requests()) {
        EXPECT_EQ(r.connection, 1);
    }
}

TEST_F(NotionApiServiceTest, RateLimitedRequestsAreSentAgainAfterRetryAfter) {
    struct Row {
        const char* name;
        StandInFault fault;
        int limitedTimes;
        std::string waitLine;
    };
    // A Retry-After of 0 makes the waits instant. A missing header defaults to 1 second, written
    // in the singular. An overload gets its own wording but counts against the same limit of five
    // retries.
    const std::vector<Row> rows = {
        {"once, Retry-After 0", StandInFault::rateLimited("0"), 1,
         "NotionAPI rate limited: waiting 0 seconds"},
        {"once, without Retry-After", StandInFault::rateLimited(std::nullopt), 1,
         "NotionAPI rate limited: waiting 1 second"},
        {"five times, Retry-After 0", StandInFault::rateLimited("0"), 5,
         "NotionAPI rate limited: waiting 0 seconds"},
        {"overloaded twice, Retry-After 0", StandInFault::overloaded("0"), 2,
         "NotionAPI overloaded: waiting 0 seconds"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NotionStandIn limited;
        LogLines lines;
        NotionApiService notion(limited.token(), 2, lines.logger(), limited.baseUrl());
        // The fault answers the first limitedTimes requests, after which the search goes through
        // and returns a list.
        limited.injectFault("POST", "/v1/search", row.fault, row.limitedTimes);
        Json result;
        ASSERT_NO_THROW(result = notion.search());
        EXPECT_EQ(result["object"], "list");
        const auto sent = limited.requests();
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(row.limitedTimes + 1));
        for (const auto& r : sent) {
            // Every retry resends exactly the first body.
            EXPECT_EQ(r.body, sent[0].body);
        }
        // Only the first attempt is logged as a request. Each retry adds just a wait line,
        // numbered from 1 up to limitedTimes and always "of 5".
        std::vector<std::string> expected = {"NotionAPI Request [POST] " + limited.baseUrl() +
                                             "/v1/search Body: " + sent[0].body};
        for (int i = 1; i <= row.limitedTimes; ++i) {
            expected.push_back(row.waitLine + " before retry " + std::to_string(i) + " of 5");
        }
        EXPECT_EQ(lines.lines(), expected);
    }
}

TEST_F(NotionApiServiceTest, ARateLimitThatOutlastsFiveRetriesIsTheRefusal) {
    NotionApiService notion = service();
    // Six limited answers outlast the first try plus five retries. The sixth 429, with its
    // rate_limited body, becomes the failure.
    stand.injectFault("POST", "/v1/search", StandInFault::rateLimited("0"), 6);
    const Failure f = failureOf([&] { notion.search(); });
    ASSERT_EQ(f.kind, Failure::Kind::notion);
    EXPECT_EQ(f.status, 429);
    EXPECT_EQ(f.message, "Call to " + stand.baseUrl() + "/v1/search failed with status 429");
    ASSERT_TRUE(f.body);
    EXPECT_EQ(Json::parse(*f.body)["code"], "rate_limited");
    EXPECT_EQ(stand.requests().size(), 6u);
    // The log holds the request line and five wait lines, and no line for the final refusal.
    EXPECT_EQ(log.lines().size(), 6u);  // the request line and five waits
}

TEST_F(NotionApiServiceTest, OnlyAnOverloadOfAPageCreationIsWaitedOutAndSentAgain) {
    const Json properties = Json::parse(R"({"Name": {"title": [{"text": {"content": "Note"}}]}})");
    struct Row {
        const char* name;
        StandInFault fault;
        int status;  // of the failure; 0: none
        std::size_t sent;
        std::size_t pages;
    };
    // Only the 529 row is sent twice, and its second send creates the page. The 500 and 503 rows
    // are sent once and leave no page. Status 0 means the default Failure, that is, no exception.
    const std::vector<Row> rows = {
        {"529", StandInFault::overloaded("0"), 0, 2, 1},
        // The page may exist already: these are the caller's to judge.
        {"500", StandInFault::notionError(500, "internal_server_error", "Unexpected error."), 500,
         1, 0},
        {"503", StandInFault::notionError(503, "service_unavailable", "Unavailable."), 503, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NotionStandIn fresh;
        NotionApiService notion(fresh.token(), 2, {}, fresh.baseUrl());
        const std::string database =
            notion.createDatabase(fresh.addSharedPage(), "Keep")["id"].get<std::string>();
        fresh.injectFault("POST", "/v1/pages", row.fault);
        const Failure f =
            failureOf([&] { notion.createPage(database, properties, Json::array()); });
        EXPECT_EQ(f.status, row.status) << f.message;
        EXPECT_EQ(fresh.requests("POST", "/v1/pages").size(), row.sent);
        EXPECT_EQ(fresh.pages().size(), row.pages);
    }
}

// Runs one search in a worker that is killed once the rate-limit wait line shows.
class RateLimitWaitInWorker : public ::testing::Test {
  protected:
    // Held through a shared_ptr so the worker's copy stays valid whatever happens to run's stack
    // frame.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Failure> failure;
    };

    // The wait line, and what the killed worker's search ended with.
    std::pair<std::optional<std::string>, Failure> run(const std::optional<std::string>& value) {
        // The count is -1, unlike the finite counts used elsewhere. The worker is killed during
        // its first wait in any case.
        stand.injectFault("POST", "/v1/search", StandInFault::rateLimited(value), -1);
        auto outcome = std::make_shared<Outcome>();
        const std::string token = stand.token();
        const std::string base = stand.baseUrl();
        // Token, base URL and logger are copied into the worker lambda by value. The logger still
        // writes into this fixture's lines, which waitFor watches.
        auto logger = lines.logger();
        platform::ReceivePort<int> exits;
        auto worker = platform::Worker::spawn<int>(
            [=](platform::SendPort<int>) {
                NotionApiService notion(token, 2, logger, base);
                Failure f = failureOf([&] { notion.search(); });
                std::lock_guard lock(outcome->mutex);
                outcome->failure = f;
                outcome->done.notify_all();
            },
            exits.sendPort(), 0);
        // Waits up to 3 s for the first wait line and then kills the worker, while its search is
        // waiting to retry.
        auto line = lines.waitFor("NotionAPI rate limited", 3s);
        worker.kill();
        std::unique_lock lock(outcome->mutex);
        // The killed worker still stores its Failure. If none arrives within 3 s, value_or yields
        // a Failure of kind none, and the checks fail.
        outcome->done.wait_for(lock, 3s, [&] { return outcome->failure.has_value(); });
        // Waits up to 3 s for the worker to exit; the test expects it to.
        EXPECT_TRUE(worker.waitForExit(3s));
        return {line, outcome->failure.value_or(Failure{})};
    }

    NotionStandIn stand;
    LogLines lines;
};

TEST_F(RateLimitWaitInWorker, WaitsWholeSecondsUpToAMinuteAndEndsAtOnceWhenKilled) {
    struct Row {
        std::optional<std::string> retryAfter;
        std::string wait;
    };
    // Retry-After is read as whole seconds after trimming and is capped at 60, so 120 and the
    // 23-digit value both give 60. Non-numeric, negative, empty or missing values give 1 second,
    // and 1.5 also gives 1 second. The far-future HTTP date hits the 60-second cap.
    const std::vector<Row> rows = {
        {"7", "7 seconds"},
        {"60", "60 seconds"},
        {"120", "60 seconds"},
        {"99999999999999999999999", "60 seconds"},
        {" 3 ", "3 seconds"},
        {"1.5", "1 second"},
        {"soon", "1 second"},
        {"-3", "1 second"},
        {"", "1 second"},
        {std::nullopt, "1 second"},
        {"Thu, 21 Oct 2100 07:28:00 GMT", "60 seconds"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.retryAfter.value_or("(none)"));
        stand.clearFaults();
        stand.clearRequests();
        lines.clear();
        const auto start = std::chrono::steady_clock::now();
        auto [line, failure] = run(row.retryAfter);
        // Even the 60-second waits must end within 900 ms of the start, because the kill ends the
        // wait at once.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
        EXPECT_EQ(line, "NotionAPI rate limited: waiting " + row.wait + " before retry 1 of 5");
        // The kill ends the wait; the refusal at hand is the failure.
        EXPECT_EQ(failure.kind, Failure::Kind::notion) << failure.message;
        EXPECT_EQ(failure.status, 429);
        // Only the first request went out; no retry happened before the kill.
        EXPECT_EQ(stand.requests().size(), 1u);
    }
}

}  // namespace
}  // namespace quillbarge
