#include "tests/support/notion_stand_in.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/services/notion_api_service.h"
#include "platform/http_client.h"

namespace quillbarge::test {
namespace {

// The stand-in must refuse what Notion refuses; otherwise the end-to-end tests built on
// it would pass requests that fail against the real service.
class NotionStandInTest : public ::testing::Test {
  protected:
    struct Reply {
        int status = 0;
        Json body;
    };

    explicit NotionStandInTest(NotionStandIn::Options options = {}) : stand(std::move(options)) {}

    // Order matters here: the database needs the parent and the page needs the database. pending
    // is left unsent, while image and audio are sent and become uploaded.
    void SetUp() override {
        parent = stand.addSharedPage("Imports");
        database = notion.createDatabase(parent, "Keep notes")["id"];
        page = notion.createPage(database, Json::parse(nameOnly), Json::array())["id"];
        pending = notion.createUploadSlot("later.png", "image/png")["id"];
        image = uploaded("photo.png", "image/png");
        audio = uploaded("memo.m4a", "audio/mp4");
    }

    // Asserts that the send succeeded but returns the id either way, so a failure shows up at this
    // call.
    std::string uploaded(const std::string& name, const std::string& type) {
        const std::string id = notion.createUploadSlot(name, type)["id"];
        EXPECT_EQ(sendFile(id, "file", name, type, 10).status, 200);
        return id;
    }

    // Replaces {db}, {page}, {parent}, {pending}, {image}, {audio} and {unknown}.
    std::string filled(std::string text) const {
        // {unknown} is a well-formed id that none of the setup calls produced, which is what the
        // not-found cases rely on.
        const std::pair<const char*, std::string> values[] = {
            {"{db}", database},
            {"{page}", page},
            {"{parent}", parent},
            {"{pending}", pending},
            {"{image}", image},
            {"{audio}", audio},
            {"{unknown}", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}};
        for (const auto& [key, value] : values) {
            // The search restarts from the beginning after each replacement, so every occurrence
            // of the key is replaced.
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, std::string(key).size(), value);
            }
        }
        return text;
    }

    // Goes straight through HttpClient, so bodies the service would never build can be sent. The
    // placeholders in path and body are filled first.
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               platform::HttpHeaders headers) {
        platform::HttpRequest request;
        request.method = method;
        request.url = stand.baseUrl() + filled(path);
        request.headers = std::move(headers);
        request.body = filled(body);
        platform::HttpResponse response = client.send(request);
        Reply reply;
        reply.status = response.status;
        // Every reply, refusal or not, must be JSON. Otherwise Json::parse throws here and the
        // test fails at this point.
        reply.body = Json::parse(response.body.begin(), response.body.end());
        return reply;
    }
    Reply send(const std::string& method, const std::string& path, const std::string& body) {
        return send(method, path, body, jsonHeaders());
    }
    platform::HttpHeaders jsonHeaders() const {
        return {{"Authorization", "Bearer " + stand.token()},
                {"Content-Type", "application/json"},
                {"Notion-Version", "2022-06-28"}};
    }

    // Posts one multipart part of size bytes, all 0xAB, to the slot's send path. The field name is
    // a parameter so that a wrong field can be tried.
    Reply sendFile(const std::string& uploadId, const std::string& field, const std::string& name,
                   const std::string& type, std::size_t size) {
        platform::HttpRequest request;
        request.method = "POST";
        request.url = stand.baseUrl() + "/v1/file_uploads/" + uploadId + "/send";
        request.headers = {{"Authorization", "Bearer " + stand.token()},
                           {"Notion-Version", "2022-06-28"}};
        request.multipartFile =
            platform::HttpFilePart{field, name, type, std::vector<std::uint8_t>(size, 0xAB)};
        platform::HttpResponse response = client.send(request);
        return {response.status, Json::parse(response.body.begin(), response.body.end())};
    }

    // extra is spliced in after the closing brace of the paragraph object, so it must begin with a
    // comma, and any keys it holds belong to the block itself.
    static std::string paragraph(const std::string& text, const std::string& extra = "") {
        return R"({"object":"block","type":"paragraph","paragraph":{"rich_text":[{"text":{"content":")" +
               text + R"("}}]})" + extra + "}";
    }
    // Builds a JSON array of n paragraphs with texts p0, p1 and so on; for example, paragraphs(2)
    // holds p0 and p1.
    static std::string paragraphs(int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) {
            out += (i ? "," : "") + paragraph("p" + std::to_string(i));
        }
        return out + "]";
    }
    // {db} is left as a placeholder for send to fill.
    static std::string pageBody(const std::string& properties, const std::string& children) {
        return R"({"parent":{"database_id":"{db}"},"properties":)" + properties +
               R"(,"children":)" + children + "}";
    }
    // property must be a complete "key":value pair, which is added after Name.
    static std::string withProperty(const std::string& property) {
        return R"({"Name":{"title":[{"text":{"content":"x"}}]},)" + property + "}";
    }
    // Builds an append body of one image or audio block that points to the upload by id, with an
    // empty caption.
    static std::string mediaBlock(const std::string& type, const std::string& upload) {
        return R"({"children":[{"type":")" + type + R"(",")" + type +
               R"(":{"type":"file_upload","file_upload":{"id":")" + upload +
               R"("},"caption":[]}}]})";
    }

    // The minimal properties of a valid page: only the title column Name.
    static constexpr const char* nameOnly = R"({"Name":{"title":[{"text":{"content":"x"}}]}})";

    NotionStandIn stand;
    NotionApiService notion{stand.token(), 2, {}, stand.baseUrl()};
    platform::HttpClient client;
    std::string parent, database, page, pending, image, audio;
};

struct Case {
    const char* name;
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string code;     // for refusals
    std::string message;  // for refusals; placeholders allowed
};

TEST_F(NotionStandInTest, RefusesWhatNotionRefusesAndTakesWhatItTakes) {
    // Marks the code and message of accepted cases, which the loop never reads.
    const std::string ok = "";
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 code units
    // One paragraph whose rich_text holds 101 items, one more than allowed.
    std::string manyItems = R"([{"object":"block","type":"paragraph","paragraph":{"rich_text":[)";
    for (int i = 0; i < 101; ++i) {
        manyItems += std::string(i ? "," : "") + R"({"text":{"content":"a"}})";
    }
    manyItems += "]}}]";
    // A paragraph holding a paragraph that holds a third block. The refusal names the children
    // array at the second level, which may not be present.
    const std::string nested = R"([{"type":"paragraph","paragraph":{"rich_text":[],"children":[)"
                               R"({"type":"paragraph","paragraph":{"rich_text":[],"children":[)" +
                               paragraph("deep") + "]}}]}}]";
    // Appended to every not-found message.
    const std::string notShared =
        ". Make sure the relevant pages and databases are shared with your integration.";
    // Left open after "properties": so each case appends its own schema and the closing brace.
    const std::string databaseBody =
        R"({"parent":{"page_id":"{parent}"},"title":[{"type":"text","text":{"content":"t"}}],)"
        R"("properties":)";

    // Worked limits: 1998 'a's plus the emoji make 2000 UTF-16 code units and pass, while 1999
    // plus it make 2001 and fail, even though the emoji is four bytes. 100 children pass and 101
    // fail. Expected messages may contain placeholders, which the loop fills before comparing.
    // DBNODASH stands for the database id with its dashes removed, which must be accepted.
    const std::vector<Case> cases = {
        // children and rich text limits
        {"100 children", "POST", "/v1/pages", pageBody(nameOnly, paragraphs(100)), 200, ok, ok},
        {"101 children", "POST", "/v1/pages", pageBody(nameOnly, paragraphs(101)), 400,
         "validation_error",
         "body failed validation: body.children.length should be ≤ `100`, instead was `101`."},
        {"2000 code units with an emoji", "POST", "/v1/pages",
         pageBody(nameOnly, "[" + paragraph(std::string(1998, 'a') + emoji) + "]"), 200, ok, ok},
        {"2001 code units with an emoji", "POST", "/v1/pages",
         pageBody(nameOnly, "[" + paragraph(std::string(1999, 'a') + emoji) + "]"), 400,
         "validation_error",
         "body failed validation: body.children[0].paragraph.rich_text[0].text.content.length "
         "should be ≤ `2000`, instead was `2001`."},
        {"101 rich text items", "POST", "/v1/pages", pageBody(nameOnly, manyItems), 400,
         "validation_error",
         "body failed validation: body.children[0].paragraph.rich_text.length should be ≤ "
         "`100`, instead was `101`."},
        {"three levels of blocks", "POST", "/v1/pages", pageBody(nameOnly, nested), 400,
         "validation_error",
         "body failed validation: body.children[0].paragraph.children[0].paragraph.children "
         "should be not present, instead was `[" +
             paragraph("deep") + "]`."},
        // block keys
        {"the note's common block keys", "POST", "/v1/pages",
         pageBody(nameOnly,
                  "[" +
                      paragraph("a", R"(,"in_trash":false,)"
                                     R"("created_time":"2023-02-23T10:15:00.123Z",)"
                                     R"("last_edited_time":"2023-02-23T10:15:00.123456Z")") +
                      "]"),
         200, ok, ok},
        {"archived on a block", "POST", "/v1/pages",
         pageBody(nameOnly, "[" + paragraph("a", R"(,"archived":false)") + "]"), 400,
         "validation_error",
         "body failed validation: body.children[0].archived should be not present, instead was "
         "`false`."},
        {"is_archived on a block", "PATCH", "/v1/blocks/{page}/children",
         R"({"children":[)" + paragraph("a", R"(,"is_archived":true)") + "]}", 400,
         "validation_error",
         "body failed validation: body.children[0].is_archived should be not present, instead "
         "was `true`."},
        {"annotations inside text", "POST", "/v1/pages",
         pageBody(
             nameOnly,
             R"([{"type":"paragraph","paragraph":{"rich_text":[{"text":{"content":"a","annotations":{}}}]}}])"),
         400, "validation_error",
         "body failed validation: body.children[0].paragraph.rich_text[0].text.annotations should "
         "be not present, instead was `{}`."},
        // properties against the schema
        {"every kind of property the program sets", "POST", "/v1/pages",
         pageBody(
             R"({"Name":{"title":[{"text":{"content":"x"}}]},"Pinned":{"checkbox":true},)"
             R"("Archived":{"checkbox":false},"Created":{"date":{"start":"2023-02-23T10:15:00.123Z"}},)"
             R"("Edited":{"date":{"start":"2023-02-23T10:15:00.123456Z"}},)"
             R"("Color":{"select":{"name":"RED","color":"red"}},)"
             R"("Labels":{"multi_select":[{"name":"Home"},{"name":"Work 🏠"}]}})",
             "[]"),
         200, ok, ok},
        {"a comma in a select name", "POST", "/v1/pages",
         pageBody(withProperty(R"("Color":{"select":{"name":"Red, dark","color":"red"}})"), "[]"),
         400, "validation_error", "Invalid select option, commas not allowed: Red, dark"},
        {"a comma in a label", "POST", "/v1/pages",
         pageBody(withProperty(R"("Labels":{"multi_select":[{"name":"ok"},{"name":"a,b"}]})"),
                  "[]"),
         400, "validation_error", "Invalid select option, commas not allowed: a,b"},
        {"a property the database lacks", "POST", "/v1/pages",
         pageBody(withProperty(R"("Colour":{"select":{"name":"red"}})"), "[]"), 400,
         "validation_error", "Colour is not a property that exists."},
        {"a value of another type", "POST", "/v1/pages",
         pageBody(withProperty(R"("Pinned":{"select":{"name":"yes"}})"), "[]"), 400,
         "validation_error", "Pinned is expected to be checkbox."},
        {"a checkbox of null", "POST", "/v1/pages",
         pageBody(withProperty(R"("Pinned":{"checkbox":null})"), "[]"), 400, "validation_error",
         "body failed validation: body.properties.Pinned.checkbox should be a boolean, instead "
         "was `null`."},
        {"a day that does not exist", "POST", "/v1/pages",
         pageBody(withProperty(R"("Created":{"date":{"start":"2023-02-29T10:15:00.000Z"}})"), "[]"),
         400, "validation_error",
         "body failed validation: body.properties.Created.date.start should be a valid ISO 8601 "
         "date string, instead was `\"2023-02-29T10:15:00.000Z\"`."},
        {"a date that is not ISO 8601", "POST", "/v1/pages",
         pageBody(withProperty(R"("Created":{"date":{"start":"23/02/2023"}})"), "[]"), 400,
         "validation_error",
         "body failed validation: body.properties.Created.date.start should be a valid ISO 8601 "
         "date string, instead was `\"23/02/2023\"`."},
        // ids and parents
        {"a database id that is no uuid", "POST", "/v1/pages",
         R"({"parent":{"database_id":"not-a-uuid"},"properties":{}})", 400, "validation_error",
         "body failed validation: body.parent.database_id should be a valid uuid, instead was "
         "`\"not-a-uuid\"`."},
        {"a database id without dashes", "POST", "/v1/pages",
         R"({"parent":{"database_id":"DBNODASH"},"properties":{}})", 200, ok, ok},
        {"a database that does not exist", "POST", "/v1/pages",
         R"({"parent":{"database_id":"{unknown}"},"properties":{}})", 404, "object_not_found",
         "Could not find database with ID: {unknown}" + notShared},
        {"a database under a page not shared", "POST", "/v1/databases",
         R"({"parent":{"page_id":"{unknown}"},"properties":{"Name":{"title":{}}}})", 404,
         "object_not_found", "Could not find page with ID: {unknown}" + notShared},
        {"a database without a title column", "POST", "/v1/databases",
         databaseBody + R"({"Pinned":{"checkbox":{}}}})", 400, "validation_error",
         "Title is not provided"},
        {"an unknown key in a body", "POST", "/v1/pages",
         R"({"parent":{"database_id":"{db}"},"properties":{},"icon_url":1})", 400,
         "validation_error",
         "body failed validation: body.icon_url should be not present, instead was `1`."},
        {"a block id in the path that is no uuid", "PATCH", "/v1/blocks/abc/children",
         R"({"children":[]})", 400, "validation_error",
         "path failed validation: path.block_id should be a valid uuid, instead was `\"abc\"`."},
        {"a block that does not exist", "PATCH", "/v1/blocks/{unknown}/children",
         R"({"children":[]})", 404, "object_not_found",
         "Could not find block with ID: {unknown}" + notShared},
        {"broken JSON", "POST", "/v1/search", R"({"filter":)", 400, "invalid_json",
         "Error parsing JSON body."},
        {"an address Notion does not serve", "POST", "/v1/pagez", "{}", 400, "invalid_request_url",
         "Invalid request URL."},
        // uploads and their blocks
        {"an image block with an image upload", "PATCH", "/v1/blocks/{page}/children",
         mediaBlock("image", "{image}"), 200, ok, ok},
        {"an upload that was not sent", "PATCH", "/v1/blocks/{page}/children",
         mediaBlock("image", "{pending}"), 400, "validation_error",
         "File upload with ID {pending} is not in the uploaded status."},
        {"an image block with an audio upload", "PATCH", "/v1/blocks/{page}/children",
         mediaBlock("image", "{audio}"), 400, "validation_error",
         "File upload with ID {audio} has the content type audio/mp4, which an image block "
         "cannot show."},
        {"an audio block with an image upload", "PATCH", "/v1/blocks/{page}/children",
         mediaBlock("audio", "{image}"), 400, "validation_error",
         "File upload with ID {image} has the content type image/png, which an audio block "
         "cannot show."},
        {"a Keep voice note as it is", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"voice.3gp","content_type":"audio/3gpp"})", 400,
         "validation_error",
         "The content type audio/3gpp is not supported for the File Upload API."},
        {"AMR audio", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"voice.amr","content_type":"audio/amr"})", 400,
         "validation_error",
         "The content type audio/amr is not supported for the File Upload API."},
        {"M4A labelled audio/x-m4a", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"voice.m4a","content_type":"audio/x-m4a"})", 400,
         "validation_error",
         "The content type audio/x-m4a is not supported for the File Upload API."},
        {"an extension that is not supported", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"voice.amr","content_type":"audio/mp4"})", 400,
         "validation_error",
         "Provided `filename` has an extension that is not supported for the File Upload API."},
        {"an extension of another type", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","filename":"photo.png","content_type":"image/jpeg"})", 400,
         "validation_error",
         "Provided `filename` extension .png does not match the provided `content_type` "
         "image/jpeg."},
        {"no file name", "POST", "/v1/file_uploads",
         R"({"mode":"single_part","content_type":"image/jpeg"})", 400, "validation_error",
         "body failed validation: body.filename should be defined, instead was `undefined`."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = c.body;
        // filled() has no key for the compact id, so it is built here. The 8 in the replace call
        // is the length of "DBNODASH".
        if (auto at = body.find("DBNODASH"); at != std::string::npos) {
            std::string compact = database;
            std::erase(compact, '-');
            body.replace(at, 8, compact);
        }
        const Reply reply = send(c.method, c.path, body);
        ASSERT_EQ(reply.status, c.status) << reply.body.dump();
        // Accepted replies are not inspected any further.
        if (c.status == 200) {
            continue;
        }
        EXPECT_EQ(reply.body["object"], "error");
        EXPECT_EQ(reply.body["status"], c.status);
        EXPECT_EQ(reply.body["code"], c.code);
        // The expected message is filled too, so {unknown}, {pending} and the others match the
        // real ids.
        EXPECT_EQ(reply.body["message"], filled(c.message));
        // Every refusal must carry a request_id that dashedId accepts.
        EXPECT_TRUE(NotionStandIn::dashedId(reply.body["request_id"].get<std::string>()));
    }
}

TEST_F(NotionStandInTest, ChecksTheTokenTheVersionAndTheContentType) {
    const std::string token = "Bearer " + stand.token();
    struct Row {
        const char* name;
        platform::HttpHeaders headers;
        int status;
        std::string code;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"another token",
         {{"Authorization", "Bearer secret_other"},
          {"Content-Type", "application/json"},
          {"Notion-Version", "2022-06-28"}},
         401,
         "unauthorized",
         "API token is invalid."},
        {"no token",
         {{"Content-Type", "application/json"}, {"Notion-Version", "2022-06-28"}},
         401,
         "unauthorized",
         "API token is invalid."},
        {"no version",
         {{"Authorization", token}, {"Content-Type", "application/json"}},
         400,
         "missing_version",
         "Notion-Version header failed validation: Notion-Version header should be defined, "
         "instead was `undefined`."},
        {"a body labelled as text",
         {{"Authorization", token},
          {"Content-Type", "text/plain"},
          {"Notion-Version", "2022-06-28"}},
         400,
         "validation_error",
         "Content-Type header failed validation: Content-Type header should be "
         "`\"application/json\"`, instead was `\"text/plain\"`."},
        {"JSON with a charset",
         {{"Authorization", token},
          {"Content-Type", "application/json; charset=utf-8"},
          {"Notion-Version", "2022-06-28"}},
         200,
         "",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The body is always {}; only the headers vary from row to row.
        const Reply reply = send("POST", "/v1/search", "{}", row.headers);
        ASSERT_EQ(reply.status, row.status);
        if (row.status != 200) {
            EXPECT_EQ(reply.body["code"], row.code);
            EXPECT_EQ(reply.body["message"], row.message);
        }
    }
}

TEST_F(NotionStandInTest, TakesOneFilePartUpToTheSizeLimitOfAPendingUpload) {
    struct Row {
        const char* name;
        std::string field;
        std::string type;
        std::size_t size;
        int status;
        std::string message;  // {id}: the upload's id
    };
    // 5242880 bytes is 5 × 1024 × 1024. Exactly that many pass, and one more fails with both
    // numbers in the message.
    const std::vector<Row> rows = {
        {"exactly the limit", "file", "image/png", 5242880, 200, ""},
        {"one byte over", "file", "image/png", 5242881, 400,
         "File size of 5242881 bytes exceeds the limit of 5242880."},
        {"another content type", "file", "image/jpeg", 10, 400,
         "The content type of the file (image/jpeg) does not match the content type of the file "
         "upload (image/png)."},
        {"another field", "upload", "image/png", 10, 400,
         [] {
             // Bytes that are not UTF-8 show as U+FFFD.
             std::string shown;
             // One replacement character for each of the ten bytes sent, written as its three
             // UTF-8 bytes.
             for (int i = 0; i < 10; ++i) {
                 shown += "\xEF\xBF\xBD";
             }
             return "body failed validation: body.upload should be not present, instead was `\"" +
                    shown + "\"`.";
         }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh slot for each row, because a successful send leaves a slot no longer pending.
        const std::string id = notion.createUploadSlot("big.png", "image/png")["id"];
        const Reply reply = sendFile(id, row.field, "big.png", row.type, row.size);
        ASSERT_EQ(reply.status, row.status);
        auto upload = stand.upload(id);
        ASSERT_TRUE(upload);
        if (row.status == 200) {
            EXPECT_EQ(reply.body["status"], "uploaded");
            EXPECT_EQ(upload->status, "uploaded");
            EXPECT_EQ(upload->bytes.size(), row.size);
            EXPECT_EQ(upload->partFileName, "big.png");
            EXPECT_EQ(upload->partContentType, "image/png");
            // A second send finds the upload no longer pending.
            const Reply again = sendFile(id, "file", "big.png", "image/png", 10);
            EXPECT_EQ(again.status, 400);
            EXPECT_EQ(again.body["message"],
                      "File upload with ID " + id + " is not in the pending status.");
        } else {
            // A refused send leaves the upload pending, so it could still be sent again.
            EXPECT_EQ(upload->status, "pending");
            EXPECT_EQ(reply.body["message"], row.message);
        }
    }
}

TEST_F(NotionStandInTest, KeepsWhatItWasGiven) {
    const Json properties = Json::parse(withProperty(
        R"("Color":{"select":{"name":"RED","color":"red"}},"Labels":{"multi_select":[{"name":"Home"}]})"));
    const Json children = Json::parse(paragraphs(2));
    // A second page whose Color and Labels values must show up as options in the database's
    // schema.
    const std::string second = notion.createPage(database, properties, children)["id"];
    notion.attachAudioUploadToPage(second, audio);

    const auto databases = stand.databases();
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_EQ(databases[0].title, "Keep notes");
    EXPECT_EQ(databases[0].parentPageId, parent);
    // The stored schema holds a type per column and, for select and multi_select, the options that
    // pages have used.
    const Json& schema = databases[0].properties;
    EXPECT_EQ(schema["Name"]["type"], "title");
    EXPECT_EQ(schema["Color"]["select"]["options"][0]["name"], "RED");
    EXPECT_EQ(schema["Color"]["select"]["options"][0]["color"], "red");
    EXPECT_EQ(schema["Labels"]["multi_select"]["options"][0]["name"], "Home");

    auto stored = stand.page(second);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->databaseId, database);
    EXPECT_EQ(stored->properties, properties);
    EXPECT_EQ(stored->children, children);
    ASSERT_EQ(stored->appended.size(), 1u);
    EXPECT_EQ(stored->appended[0]["type"], "audio");
    // Attaching is recorded on the upload as well as on the page.
    EXPECT_EQ(stand.upload(audio)->attachments.size(), 1u);

    // Search finds the pages most recently edited first, filtered to pages.
    const Json found = notion.search();
    // Three pages: the shared parent, the SetUp page and second. The database is not among them
    // because of the page filter, and second comes first as the most recently edited.
    ASSERT_EQ(found["results"].size(), 3u);
    EXPECT_EQ(found["results"][0]["id"], second);
    for (const auto& result : found["results"]) {
        EXPECT_EQ(result["object"], "page");
    }
}

class StandInWithCommonBlockKeysRefused : public NotionStandInTest {
  protected:
    StandInWithCommonBlockKeysRefused() : NotionStandInTest(options()) {}
    static NotionStandIn::Options options() {
        NotionStandIn::Options o;
        o.rejectCommonBlockKeys = true;
        o.checkVersionBeforeToken = true;
        return o;
    }
};

TEST_F(StandInWithCommonBlockKeysRefused, TheUnconfirmedRulesAreSwitches) {
    const Reply reply =
        send("POST", "/v1/pages",
             pageBody(nameOnly, "[" + paragraph("a", R"(,"in_trash":false)") + "]"));
    // With rejectCommonBlockKeys set, in_trash on a block is refused, though the base test accepts
    // it.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["message"],
              "body failed validation: body.children[0].in_trash should be not present, instead "
              "was `false`.");

    // A request with neither a token nor a version: with checkVersionBeforeToken set, the answer
    // is missing_version.
    const Reply bare = send("POST", "/v1/search", "{}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(bare.status, 400);
    EXPECT_EQ(bare.body["code"], "missing_version");
}

}  // namespace
}  // namespace quillbarge::test
