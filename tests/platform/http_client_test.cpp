/*
 * Tests HttpClient end to end against real loopback servers built on cpp-httplib, each listening
 * on its own thread. A test builds a LocalServer from a routes function, sends HttpRequests
 * through a client, then checks both the returned HttpResponse and the Seen records that the
 * handlers stored. The echo routes cover methods, headers, binary bodies, multipart uploads and
 * connection reuse. The slow routes, whose pauses end as soon as the server stops, drive the head
 * timeout, the low-speed limit, the abort hook and the worker kill. Failing servers and an
 * untrusted TLS certificate check that such failures surface as HttpError.
 */
#include "platform/http_client.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/ports.h"
#include "platform/worker.h"

namespace quillbarge::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a test server saw of one request.
struct Seen {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    httplib::MultipartFormDataMap files;
    // The client's source port, as the server saw it; equal ports across requests mean they shared
    // one TCP connection.
    int remotePort = 0;

    // Returns the first value stored under name, or the marker "(none)" when it is absent, so
    // tests can assert that a header was never sent.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("(none)") : it->second;
    }
};

// A loopback HTTP server whose routes a test sets. Declare it before the clients that
// use it, so that they close their connections before it stops.
class LocalServer {
  public:
    using Routes = std::function<void(httplib::Server&, LocalServer&)>;

    // With no server given, it owns a plain one; a caller-supplied server, such as the TLS one,
    // must outlive this object. Options and routes are set before binding, a free port is bound,
    // and listening runs on thread_. The loop then waits at most 500 × 2 ms = 1 s for the server
    // to report running.
    explicit LocalServer(const Routes& routes, httplib::Server* server = nullptr)
        : own_(server ? nullptr : std::make_unique<httplib::Server>()),
          server_(server ? *server : *own_) {
        server_.set_keep_alive_max_count(1000);
        server_.set_tcp_nodelay(true);
        // A small receive buffer makes a slowly reading handler hold the sender back.
        server_.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            int size = 64 * 1024;
            setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        });
        routes(server_, *this);
        // The system picks a free port, so tests do not clash over ports; port_ feeds url().
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) {
            std::this_thread::sleep_for(2ms);
        }
    }
    // Setting stopping_ and notifying first wakes any handler blocked in pause(), so stop() and
    // join() need not wait out pauses of up to 3 s.
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path, const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Sleeps, but ends at once when the server stops.
    void pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, d, [this] { return stopping_; });
    }

    // Called from handler threads, hence the lock; seen() returns a copy, so tests can read it
    // without holding the mutex.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.headers, req.body, req.files, req.remote_port});
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    std::unique_ptr<httplib::Server> own_;
    httplib::Server& server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Seen> seen_;
};

// Answers every request with what it saw, and records it.
void echoRoutes(httplib::Server& server, LocalServer& local) {
    // Status 201, the X-Reply header and a reply body with an embedded NUL all differ from the
    // defaults, so a match proves that status, headers and binary bodies come back unaltered.
    auto echo = [&local](const httplib::Request& req, httplib::Response& res) {
        local.record(req);
        res.status = 201;
        res.set_header("X-Reply", "yes");
        res.set_content(std::string("got:\0", 5) + req.body, "application/octet-stream");
    };
    // The ".*" pattern matches any path, so one handler serves every method and path.
    server.Get(".*", echo);
    server.Post(".*", echo);
    server.Put(".*", echo);
    server.Patch(".*", echo);
    server.Delete(".*", echo);
}

// Leaves headers, timeouts and the multipart part at their HttpRequest defaults.
HttpRequest requestTo(std::string method, std::string url, std::string body = {}) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
}

TEST(HttpClient, SendsTheMethodHeadersAndBodyAndReturnsTheAnswer) {
    LocalServer server(echoRoutes);
    HttpClient client;
    struct Row {
        std::string method;
        std::string body;
    };
    // Covers every method with and without a body; the final empty POST checks a POST that carries
    // no body.
    const std::vector<Row> rows = {{"GET", ""},         {"POST", R"({"a":1})"},
                                   {"PUT", "put body"}, {"PATCH", R"({"children":[]})"},
                                   {"DELETE", ""},      {"POST", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method + " " + row.body);
        HttpRequest request = requestTo(row.method, server.url("/v1/x"), row.body);
        request.headers = {{"Authorization", "Bearer s3cret"},
                           {"Content-Type", "application/json"},
                           {"Notion-Version", "2022-06-28"}};
        const HttpResponse response = client.send(request);
        const Seen seen = server.seen().back();
        EXPECT_EQ(seen.method, row.method);
        EXPECT_EQ(seen.path, "/v1/x");
        EXPECT_EQ(seen.body, row.body);
        EXPECT_EQ(seen.header("Authorization"), "Bearer s3cret");
        EXPECT_EQ(seen.header("Notion-Version"), "2022-06-28");
        // For bodyless rows the test does not require the Content-Type header to arrive.
        if (!row.body.empty()) {
            EXPECT_EQ(seen.header("Content-Type"), "application/json");
        }
        // The client adds its own User-Agent, built from the build version.
        EXPECT_EQ(seen.header("User-Agent"), "Quillbarge/" + std::string(build::version));

        EXPECT_EQ(response.status, 201);
        // Asked in lower case, so response.header must match names without regard to case.
        EXPECT_EQ(response.header("x-reply"), "yes");
        EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");
        // An absent header yields nullopt rather than an empty string.
        EXPECT_EQ(response.header("X-Missing"), std::nullopt);
        const std::string expected = std::string("got:\0", 5) + row.body;
        EXPECT_EQ(std::string(response.body.begin(), response.body.end()), expected);
    }
}

TEST(HttpClient, BodiesGoOutAsGivenWithoutExpectOrAddedLabels) {
    LocalServer server(echoRoutes);
    HttpClient client;

    // A large body must not wait for "100 Continue".
    HttpRequest large = requestTo("POST", server.url("/large"), std::string(2 * 1024 * 1024, 'x'));
    large.headers = {{"Content-Type", "application/json"}};
    client.send(large);
    Seen seen = server.seen().back();
    EXPECT_EQ(seen.header("Expect"), "(none)");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    // The body is 2 × 1024 × 1024 = 2,097,152 bytes; the size check proves that it arrived whole.
    EXPECT_EQ(seen.body.size(), large.body.size());

    // Without a Content-Type the body is not labelled as a form.
    client.send(requestTo("POST", server.url("/plain"), "abc"));
    seen = server.seen().back();
    EXPECT_EQ(seen.header("Content-Type"), "(none)");
    EXPECT_EQ(seen.body, "abc");
}

TEST(HttpClient, SendsOneFilePartAsMultipartFormData) {
    LocalServer server(echoRoutes);
    HttpClient client;
    // Uses 2 MiB plus 3 bytes with the pattern i × 7 mod 256 (byte 37 is 259 mod 256 = 3), so a
    // truncated or shifted part would not compare equal.
    std::vector<std::uint8_t> bytes(2 * 1024 * 1024 + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    HttpRequest request = requestTo("POST", server.url("/v1/file_uploads/abc/send"));
    request.headers = {{"Authorization", "Bearer s3cret"}, {"Notion-Version", "2022-06-28"}};
    request.multipartFile = HttpFilePart{"file", "Voice memo.m4a", "audio/mp4", bytes};
    const HttpResponse response = client.send(request);
    EXPECT_EQ(response.status, 201);

    const Seen seen = server.seen().back();
    EXPECT_EQ(seen.method, "POST");
    // The boundary is the client's choice, so only the prefix is checked.
    EXPECT_TRUE(seen.header("Content-Type").starts_with("multipart/form-data; boundary="));
    EXPECT_EQ(seen.header("Expect"), "(none)");
    EXPECT_EQ(seen.header("Authorization"), "Bearer s3cret");
    // Exactly one part must arrive; its map key is not checked.
    ASSERT_EQ(seen.files.size(), 1u);
    const auto& part = seen.files.begin()->second;
    EXPECT_EQ(part.name, "file");
    EXPECT_EQ(part.filename, "Voice memo.m4a");
    EXPECT_EQ(part.content_type, "audio/mp4");
    EXPECT_EQ(part.content, std::string(bytes.begin(), bytes.end()));
}

TEST(HttpClient, KeepsOneConnectionForAllItsRequests) {
    LocalServer server(echoRoutes);
    HttpClient client;
    // Twenty requests in sequence on one client; keep_alive_max_count 1000 keeps the server from
    // closing the connection early.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(client.send(requestTo("POST", server.url("/n"), std::to_string(i))).status, 201);
    }
    std::set<int> ports;
    for (const auto& s : server.seen()) {
        ports.insert(s.remotePort);
    }
    EXPECT_EQ(server.seen().size(), 20u);
    // One distinct remote port means all twenty requests used the same connection.
    EXPECT_EQ(ports.size(), 1u);
}

// Routes with a late head, a slow body, a stalled body and a slowly read request body.
void slowRoutes(httplib::Server& server, LocalServer& local) {
    // Holds the head back 1.5 s, longer than the 1 s head timeout used with it; pause lets
    // teardown end the wait early.
    server.Get("/late-head", [&local](const httplib::Request&, httplib::Response& res) {
        local.pause(1500ms);
        res.set_content("late", "text/plain");
    });
    server.Get("/slow-body", [&local](const httplib::Request&, httplib::Response& res) {
        // Sends 15 bytes one at a time, 100 ms apart, so the body takes about 1.5 s after a prompt
        // head; offset picks the next letter.
        res.set_content_provider(
            15, "text/plain", [&local](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                local.pause(100ms);
                sink.write(&"abcdefghijklmno"[offset], 1);
                return true;
            });
    });
    server.Get("/stalled-body", [&local](const httplib::Request&, httplib::Response& res) {
        // Announces 1000 bytes, writes 10, then stalls 3 s on each call, which is far below 100
        // bytes per second.
        res.set_content_provider(1000, "text/plain",
                                 [&local](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write("0123456789", 10);
                                     local.pause(3000ms);
                                     return true;
                                 });
    });
    // Reads the request body at 30 MB/s, then answers after half a second.
    server.Post("/slow-read", [&local](const httplib::Request&, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
        // Sleeps until got/30 microseconds after start, which is 30 bytes per microsecond; with
        // the small receive buffer, the client's sending has to keep to this pace.
        const auto start = Clock::now();
        std::size_t got = 0;
        reader([&](const char*, std::size_t n) {
            got += n;
            std::this_thread::sleep_until(start + std::chrono::microseconds(got / 30));
            return true;
        });
        // The extra 500 ms puts a gap between the end of the body and the head.
        local.pause(500ms);
        res.set_content(std::to_string(got), "text/plain");
    });
}

TEST(HttpClient, TheHeadTimeOutBoundsTheWaitForTheHeadOnly) {
    LocalServer server(slowRoutes);
    HttpClient client;

    HttpRequest late = requestTo("GET", server.url("/late-head"));
    late.headTimeout = 1000ms;
    const auto start = Clock::now();
    // The send must throw before the 1.5 s head arrives.
    EXPECT_THROW(client.send(late), HttpTimeout);
    EXPECT_LT(Clock::now() - start, 1500ms);

    // The body takes 1.5 s after a timely head.
    HttpRequest slow = requestTo("GET", server.url("/slow-body"));
    // The same 1 s limit does not cover the 1.5 s body, because it stops counting once the head
    // has arrived.
    slow.headTimeout = 1000ms;
    const HttpResponse response = client.send(slow);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "abcdefghijklmno");
}

TEST(HttpClient, TheHeadTimeOutCanStartWhenTheBodyHasBeenSent) {
    LocalServer server(slowRoutes);
    // 24 MB read at 30 MB/s take 0.8 s; the head follows half a second later.
    const std::string body(24 * 1000 * 1000, 'b');
    struct Row {
        HttpRequest::HeadTimeoutFrom from;
        bool timesOut;
    };
    // Counted from the request start, 0.8 s of reading plus 0.5 s is 1.3 s, which exceeds the 1 s
    // limit; counted from the body's end, only 0.5 s remains, which is under it.
    for (const Row& row : {Row{HttpRequest::HeadTimeoutFrom::requestStart, true},
                           Row{HttpRequest::HeadTimeoutFrom::bodySent, false}}) {
        SCOPED_TRACE(row.timesOut ? "from the start" : "from the body's end");
        HttpClient client;
        HttpRequest request = requestTo("POST", server.url("/slow-read"), body);
        request.headers = {{"Content-Type", "application/octet-stream"}};
        request.headTimeout = 1000ms;
        request.headTimeoutFrom = row.from;
        if (row.timesOut) {
            EXPECT_THROW(client.send(request), HttpTimeout);
        } else {
            const HttpResponse response = client.send(request);
            EXPECT_EQ(std::string(response.body.begin(), response.body.end()),
                      std::to_string(body.size()));
        }
    }
}

TEST(HttpClient, ALowSpeedLimitEndsAStalledTransfer) {
    LocalServer server(slowRoutes);
    HttpClient client;
    HttpRequest request = requestTo("GET", server.url("/stalled-body"));
    // Requires at least 100 bytes each second; the endpoint sends 10 bytes and then stalls for 3
    // s.
    request.lowSpeedLimit = HttpRequest::LowSpeedLimit{100, std::chrono::seconds(1)};
    const auto start = Clock::now();
    EXPECT_THROW(client.send(request), HttpTimeout);
    // 2.8 s is below the 3 s stall, so the limit, not the server, ended the transfer.
    EXPECT_LT(Clock::now() - start, 2800ms);
}

TEST(HttpClient, TheAbortHookEndsAWaitingTransfer) {
    LocalServer server(slowRoutes);
    const auto start = Clock::now();
    // The abort hook turns true 200 ms after start. The late head would take 1.5 s, so the failure
    // must come from the hook, within the 1 s bound.
    HttpClient client([&] { return Clock::now() - start > 200ms; });
    EXPECT_THROW(client.send(requestTo("GET", server.url("/late-head"))), HttpError);
    EXPECT_LT(Clock::now() - start, 1000ms);
}

TEST(HttpClient, KillingTheWorkerEndsItsTransfer) {
    LocalServer server(slowRoutes);
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::string> error;
    };
    // Shared, so that the worker's copy and the test use the same mutex, condition and result.
    auto outcome = std::make_shared<Outcome>();
    const std::string url = server.url("/late-head");
    ReceivePort<int> exits;
    // The lambda records "HttpError", another exception's message, or "no failure", then signals
    // done under the mutex.
    Worker worker = Worker::spawn<int>(
        [outcome, url](SendPort<int>) {
            HttpClient client;
            std::string error = "no failure";
            try {
                client.send(requestTo("GET", url));
            } catch (const HttpError&) {
                error = "HttpError";
            } catch (const std::exception& e) {
                error = e.what();
            }
            std::lock_guard lock(outcome->mutex);
            outcome->error = error;
            outcome->done.notify_all();
        },
        exits.sendPort(), 0);
    // Gives the worker time to be waiting on /late-head before the kill.
    std::this_thread::sleep_for(200ms);
    const auto killedAt = Clock::now();
    worker.kill();
    std::unique_lock lock(outcome->mutex);
    // Allows up to 2 s for the worker to report; the result must then be HttpError, arriving
    // within 1 s of the kill.
    ASSERT_TRUE(outcome->done.wait_for(lock, 2s, [&] { return outcome->error.has_value(); }));
    EXPECT_EQ(outcome->error, "HttpError");
    EXPECT_LT(Clock::now() - killedAt, 1000ms);
    EXPECT_TRUE(worker.waitForExit(2s));
}

TEST(HttpClient, NetworkFailuresAreHttpErrors) {
    std::string goneUrl;
    {
        // The server is destroyed when this scope ends, which leaves a URL on a port it no longer
        // serves.
        LocalServer gone(echoRoutes);
        goneUrl = gone.url("/");
    }
    LocalServer dropping([](httplib::Server& server, LocalServer&) {
        server.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
            // Announces more than it sends, then the connection ends.
            res.set_content_provider(100, "text/plain",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         // Returning false after 7 of the 100 announced bytes ends
                                         // the response short.
                                         sink.write("partial", 7);
                                         return false;
                                     });
        });
    });
    for (const std::string& url : {goneUrl, dropping.url("/drop")}) {
        SCOPED_TRACE(url);
        HttpClient client;
        EXPECT_THROW(client.send(requestTo("GET", url)), HttpError);
    }

    // After close(), a client must throw HttpError for any send.
    HttpClient closed;
    closed.close();
    EXPECT_THROW(closed.send(requestTo("GET", goneUrl)), HttpError);
}

// A key and a self-signed certificate for 127.0.0.1 that no system store trusts.
struct SelfSigned {
    // Makes a P-256 EC key and an X.509 v3 certificate (version field 2 means v3), valid from one
    // hour before now to one hour after, with subject CN 127.0.0.1. The issuer equals the subject,
    // and the certificate is signed with its own key.
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

TEST(HttpClient, RefusesAServerWhoseCertificateIsNotTrusted) {
    SelfSigned identity;
    ASSERT_TRUE(identity.key && identity.cert);
    // The TLS server is handed to LocalServer, which serves it instead of owning a plain server.
    httplib::SSLServer tls(identity.cert, identity.key);
    ASSERT_TRUE(tls.is_valid());
    LocalServer server(echoRoutes, &tls);
    HttpClient client;
    EXPECT_THROW(client.send(requestTo("GET", server.url("/secret", "https"))), HttpError);
    // No request reached a handler, so the client refused the connection during the handshake,
    // before sending anything.
    EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace quillbarge::platform
