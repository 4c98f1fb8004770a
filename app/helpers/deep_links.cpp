/*
 * Turns deep links into a stored Notion secret. Every link goes through handleToken, whether the
 * platform source delivered it at launch, it came as a start argument or the source reports it
 * later. handleToken checks the scheme, the token's presence and a login nonce from LoginNonces
 * before it writes to UserInputs. Handing links to a running instance and registering the scheme
 * handler are left to the platform layer.
 */
#include "app/helpers/deep_links.h"

#include <cstdio>

#include <QPointer>
#include <QUrlQuery>

#include "app/app_context.h"
#include "app/data/user_inputs.h"
#include "app/helpers/login_nonces.h"
#include "platform/deep_link_source.h"
#include "platform/xdg_associations.h"

namespace quillbarge {

namespace {

const QString scheme = QStringLiteral("quillbarge");

// Only fixed reasons from the callers reach the console, never any part of the link.
void ignore(const char* why) {
    std::fprintf(stderr, "Deep link ignored: %s\n", why);
}

}  // namespace

std::optional<QString> deepLinkArgument(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(scheme + QStringLiteral("://"), Qt::CaseSensitive)) {
            return argument;
        }
    }
    return std::nullopt;
}

void handleToken(const QUrl& link, UserInputs& inputs, LoginNonces& nonces) {
    if (link.scheme().toLower() != scheme) {
        ignore("not of this program's scheme.");
        return;
    }
    const QUrlQuery query(link);
    if (!query.hasQueryItem(QStringLiteral("token"))) {
        ignore("it carries no token.");
        return;
    }
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Checked before the token is read, so a replayed link with the same state fails the second
    // time. consume refuses an empty state.
    if (!nonces.consume(state)) {
        ignore("its login state is missing, unknown or used already.");
        return;
    }
    inputs.setNotionSecret(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
}

void initDeepLinks(const QStringList& arguments, AppContext& app,
                   const std::shared_ptr<platform::DeepLinkSource>& source) {
    if (auto launch = source->launchLink()) {
        handleToken(*launch, *app.userInputs(), app.loginNonces());
    }
    if (auto argument = deepLinkArgument(arguments)) {
        // StrictMode makes a malformed argument invalid instead of quietly corrected, so it is
        // reported rather than handled.
        const QUrl link(*argument, QUrl::StrictMode);
        if (link.isValid()) {
            handleToken(link, *app.userInputs(), app.loginNonces());
        } else {
            std::fprintf(stderr, "A start argument of the quillbarge scheme failed to parse.\n");
        }
    }
    // The subscription can outlive the context. The guard turns later links into no-ops once the
    // context is destroyed.
    QPointer<AppContext> context(&app);
    source->subscribe([context](const QUrl& link) {
        if (context) {
            handleToken(link, *context->userInputs(), context->loginNonces());
        }
    });
}

bool handDeepLinkToRunningInstance(const QStringList& arguments) {
    const auto link = deepLinkArgument(arguments);
    return link &&
           platform::DeepLinkSource::handOver(platform::DeepLinkSource::userChannelName(), *link);
}

std::shared_ptr<platform::DeepLinkSource> listenForHandedOverLinks() {
    auto source = platform::DeepLinkSource::listen(platform::DeepLinkSource::userChannelName());
    // The fallback spares callers a null check.
    return source ? source : platform::DeepLinkSource::none();
}

bool registerDeepLinkScheme(const QString& program) {
    return platform::xdg::registerSchemeHandler(scheme, QStringLiteral("quillbarge-links.desktop"),
                                                program, QStringLiteral("Quillbarge"));
}

}  // namespace quillbarge
