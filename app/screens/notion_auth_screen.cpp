#include "app/screens/notion_auth_screen.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include "app/services/universal_analytics_service.h"
#include "build_settings.h"
#include "engine/services/notion_api_service.h"
#include "platform/url_launcher.h"

namespace quillbarge {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A row of a database (or of one of its data sources) is a note, not a page to import into.
bool isDatabaseRow(const Json& result) {
    if (!result.is_object()) {
        return false;
    }
    const auto parent = result.find("parent");
    if (parent == result.end() || !parent->is_object()) {
        return false;
    }
    const auto type = parent->find("type");
    return type != parent->end() && type->is_string() &&
           (*type == "database_id" || *type == "data_source_id");
}

}  // namespace

std::atomic<int> NotionAuthScreenState::running_{0};

TokenCheck pageFromSearch(const Json& answer) {
    static const Json none = Json::array();
    const auto found = answer.find("results");
    const Json& results = found == answer.end() || found->is_null() ? none : *found;
    if (!results.is_array()) {
        throw std::runtime_error("\"results\" is not a list but " +
                                 std::string(results.type_name()));
    }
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
        return TokenCheck{TokenCheck::Kind::page, *url, {}};
    }
    return TokenCheck{TokenCheck::Kind::noPages, {}, {}};
}

TokenCheck checkToken(const std::string& token, const std::string& baseUrl, int timeoutSeconds) {
    NotionApiService service(token, timeoutSeconds, {}, baseUrl);
    TokenCheck check;
    try {
        check = pageFromSearch(service.search());
    } catch (const std::exception& e) {
        check = TokenCheck{TokenCheck::Kind::failed, {}, e.what()};
    }
    service.close();
    return check;
}

void NotionAuthScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("NotionAuthScreen"),
                                        QStringLiteral("Notion Login"), 1);
    setTokenText(userInputs()->notionSecret());
    connect(userInputs(), &UserInputs::changed, this, &NotionAuthScreenState::onUserInputsChanged);
}

void NotionAuthScreenState::editToken(const QString& text) {
    setTokenText(text);
    userInputs()->setNotionSecret(text.trimmed());
    setTokenError({});
}

void NotionAuthScreenState::onUserInputsChanged() {
    const QString& secret = userInputs()->notionSecret();
    if (secret == tokenText_) {
        return;
    }
    setTokenText(secret);
    if (!secret.isEmpty()) {
        verifyAndProceed();
    }
}

void NotionAuthScreenState::loginWithNotion() {
    const QString query =
        QStringLiteral("client_id=") +
        QString::fromLatin1(QUrl::toPercentEncoding(fromView(build::notionOAuthClientId))) +
        QStringLiteral("&response_type=code&owner=user&redirect_uri=") +
        QString::fromLatin1(QUrl::toPercentEncoding(fromView(build::notionOAuthRelayUrl))) +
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
    if (token.isEmpty()) {
        return;
    }
    setBusy(true);
    setTokenError({});
    QPointer<NotionAuthScreenState> self(this);
    ++running_;
    std::thread([self, token, base = app()->services().notionApiBase,
                 timeout = searchTimeoutSeconds_] {
        const TokenCheck check = checkToken(token.toStdString(), base, timeout);
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [self, token, check] {
                    if (self) {
                        self->finishVerification(token, check);
                    }
                },
                Qt::QueuedConnection);
        }
        --running_;
    }).detach();
}

void NotionAuthScreenState::finishVerification(const QString& token, const TokenCheck& check) {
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
            userInputs()->setNotionSecret(token);
            if (!self) {
                return;
            }
            if (!check.url.is_string()) {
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
    setBusy(false);
}

void NotionAuthScreenState::back() const {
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
