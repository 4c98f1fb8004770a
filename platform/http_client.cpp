/*
 * Sends one HTTP request at a time through libcurl and returns its status, headers and body, or
 * throws HttpError or HttpTimeout. An HttpClient keeps one easy handle and one multi handle across
 * sends, so connections are reused. send() resets the options, fills a Transfer with pointers to
 * the request and the abort hook, and drives the multi handle in a polling loop. libcurl's header,
 * body and progress callbacks write into that Transfer. Transfer::mustStop decides, from the abort
 * hook and the head time-out, when the loop must end early.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

#include "build_settings.h"
#include "platform/worker.h"

namespace quillbarge::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting transfer looks at its abort hook and its head time-out.
constexpr auto pollInterval = std::chrono::milliseconds(20);

// Lowercases ASCII letters only; every other byte, UTF-8 included, passes unchanged into the
// header-name comparison.
char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

// Blanks are stripped from the front, but CR and LF only from the back, where a header line's
// ending lies.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

void initCurlOnce() {
    static std::once_flag once;
    // call_once makes concurrent first clients wait for a single init. If the init throws, the
    // flag stays unset and the next client tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw HttpError("libcurl could not be initialised");
        }
    });
}

// These deleters let unique_ptrs own the libcurl handles, so each handle is freed by its matching
// cleanup call on every path out of a function.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// The state of one request while it runs; libcurl's callbacks reach it by pointer.
struct Transfer {
    enum class Stop { none, aborted, headTimeout };

    // These are borrowed pointers into send()'s frame; a Transfer lives only within one send()
    // call.
    CURL* easy = nullptr;
    const HttpRequest* request = nullptr;
    const std::function<bool()>* shouldAbort = nullptr;
    bool hasBody = false;

    Clock::time_point start = Clock::now();
    // Set the first time mustStop sees the whole body uploaded; from then on the head time-out is
    // measured from it.
    std::optional<Clock::time_point> bodySentAt;
    std::atomic<bool> headEnded{false};
    int headStatus = 0;
    Stop stop = Stop::none;

    HttpResponse response;

    // True when the transfer must end now; records why.
    bool mustStop() {
        // Once a reason is recorded it sticks, so the loop and the progress callback agree on why
        // the transfer ended.
        if (stop != Stop::none) {
            return true;
        }
        if (*shouldAbort && (*shouldAbort)()) {
            stop = Stop::aborted;
            return true;
        }
        // Without a head time-out, or once a final head has arrived, only the abort hook can stop
        // the transfer.
        if (!request->headTimeout || headEnded) {
            return false;
        }
        const auto now = Clock::now();
        Clock::time_point from = start;
        if (request->headTimeoutFrom == HttpRequest::HeadTimeoutFrom::bodySent && hasBody) {
            if (!bodySentAt) {
                curl_off_t sent = 0;
                curl_off_t total = -1;
                curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
                curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
                // An unknown upload size (-1) or an upload still under way keeps the clock from
                // starting. With 1000 of 5000 bytes sent, for example, the time-out does not run
                // yet.
                if (total < 0 || sent < total) {
                    return false;
                }
                bodySentAt = now;
            }
            from = *bodySentAt;
        }
        // Example: with a 3000 ms head time-out counted from bodySent and the body done at 2 s,
        // the transfer stops at 5 s unless a final head has ended by then.
        if (now - from >= *request->headTimeout) {
            stop = Stop::headTimeout;
            return true;
        }
        return false;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        std::string_view line(data, length);
        // In "HTTP/1.1 204 No Content", the three characters after the first space give 204. Any
        // non-digit there leaves the status at 0.
        if (line.starts_with("HTTP/")) {
            // A new response head begins (after an interim 1xx one, say).
            t->response.headers.clear();
            t->headStatus = 0;
            auto space = line.find(' ');
            if (space != std::string_view::npos && line.size() >= space + 4) {
                int status = 0;
                for (std::size_t i = space + 1; i < space + 4; ++i) {
                    char c = line[i];
                    if (c < '0' || c > '9') {
                        status = 0;
                        break;
                    }
                    status = status * 10 + (c - '0');
                }
                t->headStatus = status;
            }
            return length;
        }
        std::string_view content = trimmed(line);
        if (content.empty()) {
            // A blank line ends a head. A 1xx head is followed by another, so only a status
            // outside 100 to 199, or an unparsed 0, ends the wait.
            if (t->headStatus < 100 || t->headStatus >= 200) {
                t->headEnded = true;
            }
            return length;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !t->response.headers.empty()) {
            // A folded continuation of the previous header.
            t->response.headers.back().second += " " + std::string(content);
            return length;
        }
        auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            t->response.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                             std::string(trimmed(line.substr(colon + 1))));
        }
        return length;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t length = size * count;
        t->response.body.insert(t->response.body.end(), reinterpret_cast<std::uint8_t*>(data),
                                reinterpret_cast<std::uint8_t*>(data) + length);
        return length;
    }

    // A nonzero return makes libcurl abort the transfer. The recorded stop reason, not libcurl's
    // error, decides what send() throws.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(self);
        try {
            return t->mustStop() ? 1 : 0;
        } catch (...) {
            // A failing abort hook counts as a request to abort.
            t->stop = Stop::aborted;
            return 1;
        }
    }
};

}  // namespace

// Gives the first header of that name, compared without case, so the later values of a repeated
// header are not seen.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

struct HttpClient::Impl {
    std::function<bool()> shouldAbort;
    // The multi handle owns the connection cache: keeping it (and the easy handle)
    // across requests keeps the connection alive.
    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> easy;
};

HttpClient::HttpClient(std::function<bool()> shouldAbort) : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    // An empty hook falls back to thisWorker::isKilled, so a client made on a worker stops when
    // that worker is killed.
    impl_->shouldAbort =
        shouldAbort ? std::move(shouldAbort) : std::function<bool()>(thisWorker::isKilled);
    impl_->multi.reset(curl_multi_init());
    impl_->easy.reset(curl_easy_init());
    if (!impl_->multi || !impl_->easy) {
        throw HttpError("libcurl could not create a transfer handle");
    }
}

HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    // The easy handle goes first: it may still sit in the multi handle's connection cache.
    impl_->easy.reset();
    // Once both handles are empty, send() throws, and a second close(), such as the destructor's,
    // has nothing to reset.
    impl_->multi.reset();
}

HttpResponse HttpClient::send(const HttpRequest& request) {
    CURL* easy = impl_->easy.get();
    CURLM* multi = impl_->multi.get();
    if (!easy || !multi) {
        throw HttpError("The HTTP client is closed");
    }
    // Resets the options only; the connection cache, DNS cache and TLS sessions stay.
    // Resetting again on the way out drops the handle's pointers into this call's frame.
    curl_easy_reset(easy);
    struct ResetOnExit {
        CURL* easy;
        ~ResetOnExit() { curl_easy_reset(easy); }
    } resetOnExit{easy};

    Transfer t;
    t.easy = easy;
    t.request = &request;
    t.shouldAbort = &impl_->shouldAbort;
    // A body counts when a multipart file is set or the body text is non-empty. Only then can the
    // head time-out wait for the upload.
    t.hasBody = request.multipartFile.has_value() || !request.body.empty();

    // libcurl fills this with a detailed message when the transfer fails; the text is appended to
    // the HttpError.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string userAgent = "Quillbarge/" + std::string(build::version);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    if (request.lowSpeedLimit) {
        // If the transfer stays below bytesPerSecond for period seconds, libcurl ends it with
        // CURLE_OPERATION_TIMEDOUT, which is turned into HttpTimeout below.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit->bytesPerSecond);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(request.lowSpeedLimit->period.count()));
    }

    // Headers go out as given. "Expect:" stops libcurl from waiting for a 100 Continue
    // before large bodies.
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) {
            throw HttpError("Out of memory while building the request headers");
        }
        // curl_slist_append returns the list's head, which is the same pointer after the first
        // line. Releasing first keeps reset from freeing the list that is still in use.
        headers.release();
        headers.reset(next);
    };
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        hasContentType = hasContentType || equalsIgnoringCase(name, "Content-Type");
        // libcurl sends "Name;" as a header with an empty value.
        addHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    addHeader("Expect:");

    std::unique_ptr<curl_mime, MimeDeleter> mime;
    const std::string& method = request.method;
    if (request.multipartFile) {
        const HttpFilePart& file = *request.multipartFile;
        // The mime handle must stay alive until the transfer ends, because MIMEPOST only points at
        // it; curl_mime_data copies the bytes.
        mime.reset(curl_mime_init(easy));
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, file.fieldName.c_str());
        curl_mime_filename(part, file.fileName.c_str());
        curl_mime_type(part, file.contentType.c_str());
        curl_mime_data(part, reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    } else if (method == "GET" && request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        // A body is sent when there is one. POST, PUT and PATCH always send one, even when it is
        // empty, while a DELETE without a body goes out bare.
        if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
            if (!hasContentType) {
                // Without this libcurl would label the body as a form.
                addHeader("Content-Type:");
            }
        }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    // The clock restarts here, so building the options and headers does not count against the head
    // time-out.
    t.start = Clock::now();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        throw HttpError("libcurl could not start the transfer");
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    // Each round lets libcurl make progress, picks up this handle's done message and checks the
    // stop conditions. It then waits at most pollInterval (20 ms) for socket activity, so an abort
    // is noticed within about that time.
    while (!done) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        // The handle is taken out before throwing, so the multi handle does not still hold it at
        // the next send.
        if (mc != CURLM_OK) {
            curl_multi_remove_handle(multi, easy);
            throw HttpError(std::string("HTTP transfer failed: ") + curl_multi_strerror(mc));
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                done = true;
            }
        }
        if (done) {
            break;
        }
        // libcurl calls the progress callback only while it works on the transfer; this
        // check also covers the quiet phases (name resolution, connecting).
        if (t.mustStop()) {
            break;
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(pollInterval.count()), nullptr);
    }
    // Removing an unfinished transfer ends it and closes its connection.
    curl_multi_remove_handle(multi, easy);

    // When the loop broke on mustStop, result is still CURLE_OK, so the recorded reason must be
    // checked before the result.
    switch (t.stop) {
        case Transfer::Stop::headTimeout:
            throw HttpTimeout("No response head within " +
                              std::to_string(request.headTimeout->count()) + " ms");
        case Transfer::Stop::aborted:
            throw HttpError("The HTTP transfer was aborted");
        case Transfer::Stop::none:
            break;
    }
    // Without a low-speed limit, a time-out falls through to the plain HttpError below.
    if (result == CURLE_OPERATION_TIMEDOUT && request.lowSpeedLimit) {
        throw HttpTimeout("The transfer stayed below " +
                          std::to_string(request.lowSpeedLimit->bytesPerSecond) +
                          " bytes per second for " +
                          std::to_string(request.lowSpeedLimit->period.count()) + " s");
    }
    if (result != CURLE_OK) {
        std::string text = "HTTP request failed: ";
        text += curl_easy_strerror(result);
        if (errorBuffer[0] != '\0') {
            text += std::string(" (") + errorBuffer + ")";
        }
        throw HttpError(text);
    }
    long status = 0;
    // The status comes from libcurl, not from headStatus.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    // Any HTTP status, 4xx and 5xx included, is returned; only failed or stopped transfers throw.
    return std::move(t.response);
}

}  // namespace quillbarge::platform
