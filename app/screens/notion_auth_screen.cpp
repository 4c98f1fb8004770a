/*
 * Implements the Notion connection screen and the token check that runs off the user-interface
 * thread. verifyAndProceed starts a Verification: a receive port listened to on the event loop
 * through its own delivery object, and a worker that runs checkToken. checkToken pages through
 * Notion's search answers with pageFromSearch until a page that is no database row turns up. Each
 * outcome first ends its own verification, then finishVerification shows an error or stores the
 * token and page URL and pushes file selection. back() sets left_ and ends all verifications, and
 * a process-wide atomic counts searches still running.
 */
#include "app/screens/notion_auth_screen.h"

#include <exception>
#include <stdexcept>

#include <QPointer>
#include <QUrl>

#include "app/services/universal_analytics_service.h"
#include "build_settings.h"
#include "engine/services/notion_api_service.h"
#include "platform/port_listener.h"
#include "platform/url_launcher.h"
#include "platform/worker.h"

namespace quillbarge {

namespace {


// A row of a database (or of one of its data sources) is a note, not a page to import into.
bool isDatabaseRow(const Json& result) {
    // A result that is not an object is not a row here, so pageFromSearch goes on to report it as
    // malformed.
    if (!result.is_object()) {
        return false;
    }
    const auto parent = result.find("parent");
    if (parent == result.end() || !parent->is_object()) {
        return false;
    }
    const auto type = parent->find("type");
    // For example a result with {"parent": {"type": "database_id"}} is skipped, while one with any
    // other parent type counts as a page.
    return type != parent->end() && type->is_string() &&
           (*type == "database_id" || *type == "data_source_id");
}

// The cursor of the answer's next page; nothing when the answer ends here. Throws when
// Notion says there is more but gives no cursor to read it by.
std::optional<std::string> nextCursor(const Json& answer) {
    const auto more = answer.find("has_more");
    // A missing "has_more", false, or any value other than true means this answer is the last
    // page.
    if (more == answer.end() || *more != true) {
        return std::nullopt;
    }
    const auto cursor = answer.find("next_cursor");
    // An empty cursor is refused too, because checkToken asks for the first page with an empty
    // cursor and would start the search over.
    if (cursor == answer.end() || !cursor->is_string() || cursor->get<std::string>().empty()) {
        throw std::runtime_error("the search answer has more pages but no \"next_cursor\"");
    }
    return cursor->get<std::string>();
}

}  // namespace

// Raised on the user-interface thread and lowered inside worker bodies, hence atomic.
std::atomic<int> NotionAuthScreenState::running_{0};

// One search: its worker and the port it answers on, delivered through `delivery`.
struct NotionAuthScreenState::Verification {
    platform::ReceivePort<TokenCheck> port;
    platform::Worker worker;
    // A child of the screen, so it goes with the screen; endVerification deletes it later rather
    // than at once, since it is still delivering the outcome when that runs.
    QObject* delivery = nullptr;
};

TokenCheck pageFromSearch(const Json& answer) {
    // Stands for an absent or null "results", so both end in noPages.
    static const Json none = Json::array();
    const auto found = answer.find("results");
    const Json& results = found == answer.end() || found->is_null() ? none : *found;
    if (!results.is_array()) {
        throw std::runtime_error("\"results\" is not a list but " +
                                 std::string(results.type_name()));
    }
    // Only the first result that is no row decides; for results [row, row, page without "url"] the
    // answer is noUrl, whatever follows.
    for (const Json& result : results) {
        if (isDatabaseRow(result)) {
            continue;
        }
        if (!result.is_object()) {
            throw std::runtime_error("a search result is " + std::string(result.type_name()) +
                                     ", not an object");
        }
        const auto url = result.find("url");
        if (url == result.end() || url->is_null()) {
            return TokenCheck{TokenCheck::Kind::noUrl, {}, {}};
        }
        // The url is kept as Json of any type; finishVerification checks that it is a text.
        return TokenCheck{TokenCheck::Kind::page, *url, {}};
    }
    return TokenCheck{TokenCheck::Kind::noPages, {}, {}};
}

TokenCheck checkToken(const std::string& token, const std::string& baseUrl, int timeoutSeconds) {
    NotionApiService service(token, timeoutSeconds, {}, baseUrl);
    TokenCheck check;
    try {
        // Notion answers the most recently edited first: after a large import, whole answer
        // pages hold nothing but its database rows.
        std::string cursor;
        // The first request goes out with the empty cursor; each later one uses the cursor of the
        // answer before.
        for (;;) {
            const Json answer = service.search(cursor);
            check = pageFromSearch(answer);
            if (check.kind != TokenCheck::Kind::noPages) {
                break;
            }
            const std::optional<std::string> next = nextCursor(answer);
            // A killed search (Back, the program ending) asks for no further page.
            if (!next || platform::thisWorker::isKilled()) {
                break;
            }
            cursor = *next;
        }
    } catch (const std::exception& e) {
        // Anything thrown by the search, by pageFromSearch or by nextCursor becomes a failed
        // outcome carrying its text.
        check = TokenCheck{TokenCheck::Kind::failed, {}, e.what()};
    }
    // Placed after the try, so the service is closed on the failed path as well.
    service.close();
    return check;
}

NotionAuthScreenState::NotionAuthScreenState(QObject* parent) : ScreenState(parent) {}

NotionAuthScreenState::~NotionAuthScreenState() {
    for (const auto& verification : verifications_) {
        verification->worker.kill();
    }
}

bool NotionAuthScreenState::loginAvailable() const {
    // No app yet means no login button.
    return app() && app()->notionLoginAvailable();
}

QString NotionAuthScreenState::instructionsAsset() const {
    return loginAvailable() ? QStringLiteral("assets/text/instructions_auth.md")
                            : QStringLiteral("assets/text/instructions_auth_secret.md");
}

void NotionAuthScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("NotionAuthScreen"),
                                        QStringLiteral("Notion Login"), 1);
    setTokenText(userInputs()->notionSecret());
    connect(userInputs(), &UserInputs::changed, this, &NotionAuthScreenState::onUserInputsChanged);
}

void NotionAuthScreenState::editToken(const QString& text) {
    setTokenText(text);
    // The field keeps the raw text while UserInputs gets it trimmed: typing " abc " stores "abc",
    // which differs from the field, so onUserInputsChanged sets the field to "abc" and verifies
    // it.
    userInputs()->setNotionSecret(text.trimmed());
    setTokenError({});
}

void NotionAuthScreenState::onUserInputsChanged() {
    if (left_) {
        return;
    }
    const QString& secret = userInputs()->notionSecret();
    // An equal secret already shows in the field, such as one just stored by editToken, so there
    // is nothing to refill or verify.
    if (secret == tokenText_) {
        return;
    }
    setTokenText(secret);
    // An empty secret only clears the field.
    if (!secret.isEmpty()) {
        verifyAndProceed();
    }
}

void NotionAuthScreenState::loginWithNotion() {
    const AppServices& services = app()->services();
    // The state parameter carries a nonce issued by loginNonces; every value is percent-encoded
    // before it joins the query.
    const QString query =
        QStringLiteral("client_id=") +
        QString::fromLatin1(QUrl::toPercentEncoding(*services.notionOAuthClientId)) +
        QStringLiteral("&response_type=code&owner=user&redirect_uri=") +
        QString::fromLatin1(QUrl::toPercentEncoding(*services.notionOAuthRelayUrl)) +
        QStringLiteral("&state=") +
        QString::fromLatin1(QUrl::toPercentEncoding(app()->loginNonces().issue()));
    const QUrl address =
        QUrl::fromEncoded((QString::fromStdString(app()->services().notionApiBase) +
                           QStringLiteral("/v1/oauth/authorize?") + query)
                              .toUtf8(),
                          QUrl::StrictMode);
    const auto& launcher = app()->services().urlLauncher;
    if (launcher->canLaunch(address)) {
        launcher->launch(address);
    } else {
        setTokenError(QStringLiteral("Could not launch browser."));
    }
}

void NotionAuthScreenState::verifyAndProceed() {
    const QString token = tokenText_.trimmed();
    // A blank field, or a screen on its way out, starts nothing.
    if (token.isEmpty() || left_) {
        return;
    }
    setBusy(true);
    setTokenError({});
    auto verification = std::make_unique<Verification>();
    Verification* raw = verification.get();
    raw->delivery = new QObject(this);
    platform::listenOnEventLoop<TokenCheck>(raw->port, raw->delivery,
                                            [this, raw, token](TokenCheck check) {
                                                endVerification(raw);
                                                finishVerification(token, check);
                                            });
    // Counted before the spawn; inside the worker, Count's destructor lowers it on any exit from
    // the body, including a throwing send.
    ++running_;
    try {
        // A kill aborts the search's HTTP transfer; the service is closed either way. The
        // exit notice answers for a search that ended without its outcome.
        raw->worker = platform::Worker::spawn<TokenCheck>(
            [token = token.toStdString(), base = app()->services().notionApiBase,
             timeout = searchTimeoutSeconds_](platform::SendPort<TokenCheck> port) {
                struct Count {
                    ~Count() { --running_; }
                } count;
                port.send(checkToken(token, base, timeout));
            },
            raw->port.sendPort(),
            TokenCheck{TokenCheck::Kind::failed, {}, "the search ended without an answer"});
    } catch (const std::exception& e) {
        // The body never ran, so the count is undone here and the failure goes through the same
        // port, where the normal path clears busy and shows the error.
        --running_;
        raw->port.sendPort().send(TokenCheck{TokenCheck::Kind::failed, {}, e.what()});
    }
    // Kept in the list so endVerification can find and remove it when the outcome is delivered.
    verifications_.push_back(std::move(verification));
}

void NotionAuthScreenState::endVerification(Verification* verification) {
    // Closing the port first keeps any later message, such as the exit notice after a result, from
    // being delivered.
    verification->port.close();
    verification->worker.kill();
    verification->delivery->deleteLater();
    // Removing the entry destroys the Verification, so the pointer must not be used after this.
    verifications_.remove_if([verification](const auto& v) { return v.get() == verification; });
}

void NotionAuthScreenState::finishVerification(const QString& token, const TokenCheck& check) {
    if (left_) {
        return;
    }
    switch (check.kind) {
        case TokenCheck::Kind::noPages:
            setTokenError(QStringLiteral(
                "No pages found. Make sure you gave access to at least one page in the Notion "
                "auth screen."));
            break;
        case TokenCheck::Kind::noUrl:
            setTokenError(QStringLiteral("Could not find page URL."));
            break;
        case TokenCheck::Kind::failed:
            setTokenError(QStringLiteral("Error verifying token: ") +
                          QString::fromStdString(check.failure));
            break;
        case TokenCheck::Kind::page: {
            QPointer<NotionAuthScreenState> self(this);
            // Storing the secret emits UserInputs' change signal, whose handlers may destroy this
            // screen; the QPointer tells whether members may still be touched.
            userInputs()->setNotionSecret(token);
            if (!self) {
                return;
            }
            if (!check.url.is_string()) {
                // The token is already stored at this point; only the page URL is missing.
                setTokenError(QStringLiteral("Error verifying token: the page's \"url\" is ") +
                              QString::fromUtf8(check.url.type_name()) +
                              QStringLiteral(", not a text"));
                break;
            }
            userInputs()->setNotionPageURI(QString::fromStdString(check.url.get<std::string>()));
            app()->navigator()->push(QStringLiteral("/file-selection"));
            if (!self) {
                return;
            }
            break;
        }
    }
    // Every case that does not return ends here, so busy is cleared after each outcome.
    setBusy(false);
}

void NotionAuthScreenState::back() {
    // The state lives on through the pop transition; from now on it neither stores nor
    // shows nor pushes anything, even for an outcome that is already on its way.
    left_ = true;
    // endVerification removes the front entry each time, so the loop ends when the list is empty.
    while (!verifications_.empty()) {
        endVerification(verifications_.front().get());
    }
    app()->navigator()->pop();
}

void NotionAuthScreenState::setTokenText(const QString& text) {
    tokenText_ = text;
    emit tokenTextChanged();
}

void NotionAuthScreenState::setBusy(bool busy) {
    busy_ = busy;
    emit busyChanged();
}

void NotionAuthScreenState::setTokenError(const QString& error) {
    tokenError_ = error;
    emit tokenErrorChanged();
}

}  // namespace quillbarge
