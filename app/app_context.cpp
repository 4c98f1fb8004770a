/*
 * Fills the unset facilities and build settings of AppServices, then builds the context, which
 * owns the user inputs, logger and navigator as Qt children. The constructor fills the defaults
 * before it wraps endProcess, so the wrapper always has a function to call, and it removes this
 * process's sample archive copies before the process ends. launchUrl and shareApp read the filled
 * services, and shareApp relies on shareUrl having been set by fillDefaults.
 */
#include "app/app_context.h"

#include <cstdio>
#include <cstdlib>

#include "build_settings.h"
#include "platform/deep_link_source.h"
#include "platform/keep_awake.h"
#include "platform/preferences_store.h"
#include "platform/share_action.h"
#include "platform/url_launcher.h"

namespace quillbarge {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void AppServices::fillDefaults() {
    if (!urlLauncher) {
        urlLauncher = platform::UrlLauncher::system();
    }
    if (!shareAction) {
        // The share action receives the launcher settled just above, whether supplied or the
        // system's, so these two steps must stay in this order.
        shareAction = platform::ShareAction::system(urlLauncher);
    }
    if (!preferences) {
        preferences = platform::PreferencesStore::system();
    }
    if (!keepAwake) {
        keepAwake = platform::KeepAwake::system();
    }
    if (!endProcess) {
        // std::_Exit runs no atexit handlers and no destructors, so buffered C streams are flushed
        // by hand first.
        endProcess = [](int code) {
            std::fflush(nullptr);
            std::_Exit(code);
        };
    }
    if (!deepLinks) {
        deepLinks = platform::DeepLinkSource::none();
    }
    if (notionApiBase.empty()) {
        notionApiBase = "https://" + std::string(build::notionApiHost);
    }
    // An unset optional takes the build's value. One set to an empty string stays empty, which
    // lets a caller turn an offer off.
    const auto fromBuild = [](std::optional<QString>& field, std::string_view setting) {
        if (!field) {
            field = fromView(setting);
        }
    };
    fromBuild(notionOAuthClientId, build::notionOAuthClientId);
    fromBuild(notionOAuthRelayUrl, build::notionOAuthRelayUrl);
    fromBuild(privacyUrl, build::privacyUrl);
    fromBuild(termsUrl, build::termsUrl);
    fromBuild(shareUrl, build::shareUrl);
}

AppContext::AppContext(AppServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      userInputs_(new UserInputs(this)),
      logger_(new AppLogger(this)),
      navigator_(new Navigator(this)) {
    // Must come before the wrapping below: otherwise end could be empty, and calling it would
    // throw std::bad_function_call.
    services_.fillDefaults();
    // Ending the process at once runs no destructor: the sample copies go first.
    services_.endProcess = [this, end = std::move(services_.endProcess)](int code) {
        sampleArchives_.removeAll();
        end(code);
    };
}

void AppContext::launchUrl(const QString& target) const {
    const QUrl url(target, QUrl::StrictMode);
    // Through the short-circuit, a malformed target never reaches the launcher.
    if (!url.isValid() || !services_.urlLauncher->launch(url)) {
        // The query is left out: a login address carries its one-time "state" there.
        const QString shown = url.isValid() ? url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                            : QStringLiteral("(malformed address)");
        std::fprintf(stderr, "Could not launch %s\n", shown.toUtf8().constData());
    }
}

void AppContext::shareApp() const {
    if (!shareAvailable()) {
        return;
    }
    const QString text =
        QStringLiteral("An app to transfer your Google Keep notes into Notion: ") +
        *services_.shareUrl + (services_.shareUrl->contains(u'?') ? u'&' : u'?') +
        QStringLiteral("utm_campaign=share_with_friend&utm_source=quill_barge&utm_medium=windows");
    const QString subject =
        QStringLiteral("Transferring Google Keep notes into ") + fromView(build::noteServiceDomain);
    services_.shareAction->share(text, subject);
}

}  // namespace quillbarge
