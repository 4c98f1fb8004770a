/*
 * Tests the analytics service against a loopback HTTP endpoint that records each POST to
 * /mp/collect: its measurement_id and api_secret query values, its Content-Type and its body.
 * Before each test the fixture points the service's static state at a preferences file in a
 * temporary folder and at the collector, and it clears both afterwards. Tests send events, screen
 * views and wizard steps, then compare the recorded requests with expected compact JSON. The
 * client identifier is read from the first body, checked for the shape of a version-4 UUID, and
 * compared with what the preferences file holds.
 */
#include "app/services/universal_analytics_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include "platform/preferences_store.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge {
namespace {

constexpr char measurementId[] = "G-TEST42";
constexpr char apiSecret[] = "s3cr3t-Api-Key";

struct Received {
    std::string query;
    std::string contentType;
    std::string body;
};

// A collection endpoint on the loopback interface that records every event.
class Collector {
  public:
    Collector() {
        // Runs on the server's thread. The query is rebuilt from the two parameters in a fixed
        // order, so the comparison does not depend on the order the client writes them in.
        server_.Post("/mp/collect", [this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            std::string query;
            for (const char* key : {"measurement_id", "api_secret"}) {
                query += std::string(query.empty() ? "" : "&") + key + "=" +
                         request.get_param_value(key);
            }
            received_.push_back({query, request.get_header_value("Content-Type"), request.body});
        });
        // Binding to any free loopback port keeps concurrent test runs from colliding. The port is
        // known before listening starts, so base() is valid at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop() that comes before the server runs is lost, and the join would wait
        // forever.
        for (int i = 0; i < 2500 && !server_.is_running(); ++i) {
            // At most 2500 waits of 2 ms, so about 5 seconds. After that the constructor goes on
            // whether or not the server runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // stop() before join(): the listening thread returns only once the server is stopped.
    ~Collector() {
        server_.stop();
        thread_.join();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Returns a copy made under the lock, so the test can read it while the server thread may
    // still append.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

// Members are built in declaration order, so the folder exists before the collector; SetUp needs
// both.
class Analytics : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UniversalAnalytics::usePreferences(platform::PreferencesStore::system(settingsPath()));
        UniversalAnalytics::useSettings(AnalyticsSettings{
            collector.base(), QString::fromLatin1(measurementId), QString::fromLatin1(apiSecret)});
    }
    // The service's settings and store are static, so they are reset here. Otherwise the next test
    // would start with this test's collector and file.
    void TearDown() override {
        UniversalAnalytics::useSettings(std::nullopt);
        UniversalAnalytics::usePreferences(nullptr);
    }

    QString settingsPath() const { return folder.filePath(QStringLiteral("preferences.ini")); }
    // A new store over the same file, so it sees only what the service left in that file under
    // ga_client_id.
    std::optional<QString> storedClientId() const {
        return platform::PreferencesStore::system(settingsPath())
            ->text(QStringLiteral("ga_client_id"));
    }
    // Sends one event and waits until its request has ended.
    void send(const QString& name, const EventParameters& parameters = {}) {
        bool done = false;
        UniversalAnalytics::logEvent(name, parameters, [&] { done = true; });
        // A failed wait ends only this helper; the calling test goes on to its own checks.
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }
    static std::string clientIdOf(const std::string& body) {
        // 13 is the length of the text "client_id":" up to the opening quote of the value. 36 is a
        // UUID's length: 32 hex digits and 4 hyphens.
        const auto start = body.find("\"client_id\":\"") + 13;
        return body.substr(start, 36);
    }

    QTemporaryDir folder;
    Collector collector;
};

TEST_F(Analytics, SendsOneCompactBodyWithTheKeysInOrder) {
    struct Row {
        const char* name;
        EventParameters parameters;
        std::string events;
    };
    // Empty parameters must give {}. 5000000000 exceeds 32 bits and must stay an integer. "z"
    // before "a" shows that keys keep their insertion order rather than being sorted. The é goes
    // out unescaped while the quotes are escaped.
    const std::vector<Row> rows = {
        {"notes_batch_uploaded", {}, R"([{"name":"notes_batch_uploaded","params":{}}])"},
        {"notes_batch_failed",
         {{QStringLiteral("notes_count"), 12},
          {QStringLiteral("squash_attachments"), 0},
          {QStringLiteral("attachments_count"), qint64{5000000000}}},
         R"([{"name":"notes_batch_failed","params":{"notes_count":12,"squash_attachments":0,)"
         R"("attachments_count":5000000000}}])"},
        {"x",
         {{QStringLiteral("z"), QStringLiteral("é \"q\"")}, {QStringLiteral("a"), 1}},
         R"([{"name":"x","params":{"z":"é \"q\"","a":1}}])"},
    };
    for (const auto& row : rows) {
        send(QString::fromUtf8(row.name), row.parameters);
    }
    const auto received = collector.received();
    ASSERT_EQ(received.size(), std::size(rows));
    const std::string clientId = clientIdOf(received[0].body);
    // The 4 fixes the version digit, and [89ab] the variant digit of a random UUID.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(QString::fromStdString(clientId))
            .hasMatch())
        << clientId;
    // The identifier sent is the one stored, so later runs can reuse it.
    EXPECT_EQ(storedClientId(), QString::fromStdString(clientId));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(received[i].query,
                  std::string("measurement_id=") + measurementId + "&api_secret=" + apiSecret);
        EXPECT_EQ(received[i].contentType, "text/plain; charset=utf-8");
        // Whole body, byte for byte: no whitespace, client_id before events.
        EXPECT_EQ(received[i].body,
                  R"({"client_id":")" + clientId + R"(","events":)" + rows[i].events + "}");
    }
}

// The given firebase_screen parameter ("Given") wins over the name argument ("Welcome") and is
// placed first, ahead of the class and the other parameters. trackWizardStep takes no callback, so
// the test waits for the collector to hold all three requests: its screen_view followed by the
// funnel event.
TEST_F(Analytics, AScreenViewPutsTheScreenFirstAndTheFunnelFollowsItsRequest) {
    bool done = false;
    UniversalAnalytics::logScreenView(
        QStringLiteral("WelcomeScreen"), QStringLiteral("Welcome"),
        {{QStringLiteral("extra"), 7},
         {QStringLiteral("firebase_screen"), QStringLiteral("Given")}},
        [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    UniversalAnalytics::trackWizardStep(QStringLiteral("NotionAuthScreen"),
                                        QStringLiteral("Notion Login"), 1);
    ASSERT_TRUE(test::waitUntil([&] { return collector.received().size() == 3; }));

    const auto received = collector.received();
    // Cuts from the "events" key to the end, so the comparison skips the random client identifier.
    auto eventsOf = [](const std::string& body) { return body.substr(body.find("\"events\"")); };
    EXPECT_EQ(eventsOf(received[0].body),
              R"("events":[{"name":"screen_view","params":{"firebase_screen":"Given",)"
              R"("firebase_screen_class":"WelcomeScreen","extra":7}}]})");
    EXPECT_EQ(eventsOf(received[1].body),
              R"("events":[{"name":"screen_view","params":{"firebase_screen":"Notion Login",)"
              R"("firebase_screen_class":"NotionAuthScreen"}}]})");
    EXPECT_EQ(eventsOf(received[2].body), R"("events":[{"name":"funnel","params":{"step_number":1,)"
                                          R"("step_name":"Notion Login"}}]})");
}

// Both events start before either request ends. If the first identifier were made twice, the two
// bodies would carry different ones.
TEST_F(Analytics, OverlappingFirstEventsAndLaterRunsShareOneIdentifier) {
    int done = 0;
    UniversalAnalytics::logEvent(QStringLiteral("a"), {}, [&] { ++done; });
    UniversalAnalytics::logEvent(QStringLiteral("b"), {}, [&] { ++done; });
    ASSERT_TRUE(test::waitUntil([&] { return done == 2; }));
    // A later run of the program: a fresh store over the same file.
    UniversalAnalytics::usePreferences(platform::PreferencesStore::system(settingsPath()));
    send(QStringLiteral("c"));

    const auto received = collector.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(clientIdOf(received[1].body), clientIdOf(received[0].body));
    EXPECT_EQ(clientIdOf(received[2].body), clientIdOf(received[0].body));
}

// Listening and then closing reserves a port that refuses connections, so the request fails fast.
TEST_F(Analytics, AFailedRequestLeavesOneLineWithoutTheAddress) {
    // A port that nothing listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    UniversalAnalytics::useSettings(
        AnalyticsSettings{QStringLiteral("http://127.0.0.1:%1").arg(port),
                          QString::fromLatin1(measurementId), QString::fromLatin1(apiSecret)});
    testing::internal::CaptureStderr();
    send(QStringLiteral("screen_view"));
    const std::string err = testing::internal::GetCapturedStderr();

    // The error is one line that starts with the prefix. It contains neither the secret, the id,
    // the path nor the port, so the failing URL is not printed.
    EXPECT_EQ(err.rfind("Analytics Rest Error: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& part : {std::string(apiSecret), std::string(measurementId),
                                    std::string("/mp/collect"), std::to_string(port)}) {
        EXPECT_EQ(err.find(part), std::string::npos) << part << " in " << err;
    }
}

// An empty measurement id or an empty secret makes both logEvent and trackWizardStep silent.
// Nothing goes to stderr, no identifier is stored, and no request arrives: after valid settings
// are restored, the marker is the collector's only request.
TEST_F(Analytics, EmptySettingsSendNothingAndMakeNoIdentifier) {
    const AnalyticsSettings rows[] = {
        {collector.base(), QString(), QString::fromLatin1(apiSecret)},
        {collector.base(), QString::fromLatin1(measurementId), QString()},
    };
    for (const auto& row : rows) {
        UniversalAnalytics::useSettings(row);
        testing::internal::CaptureStderr();
        send(QStringLiteral("screen_view"));
        UniversalAnalytics::trackWizardStep(QStringLiteral("WelcomeScreen"),
                                            QStringLiteral("Welcome"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_FALSE(storedClientId().has_value());
    // Sending again: the collector then holds this event alone.
    UniversalAnalytics::useSettings(AnalyticsSettings{
        collector.base(), QString::fromLatin1(measurementId), QString::fromLatin1(apiSecret)});
    send(QStringLiteral("marker"));
    const auto received = collector.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].body.find(R"("name":"marker")"), std::string::npos);
}

}  // namespace
}  // namespace quillbarge
