/*
 * Provides the desktop versions of three platform services: a URL launcher over QDesktopServices,
 * a share action that builds a mailto: link and passes it to a launcher, and a preferences store
 * over QSettings. Each system() factory returns a new shared object. The share action keeps the
 * launcher it is given and uses only its launch().
 */
#include <cstdio>

#include <QDesktopServices>
#include <QSettings>
#include <QUrlQuery>

#include "platform/preferences_store.h"
#include "platform/share_action.h"
#include "platform/url_launcher.h"
#include "platform/xdg_associations.h"

namespace quillbarge::platform {

namespace {

class DesktopUrlLauncher : public UrlLauncher {
  public:
    bool canLaunch(const QUrl& url) const override {
        if (!url.isValid() || url.scheme().isEmpty()) {
            return false;
        }
        const QString scheme = url.scheme().toLower();
        // For web addresses Qt starts the browser that these variables name, when set.
        if ((scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
            (!qEnvironmentVariableIsEmpty("DEFAULT_BROWSER") ||
             !qEnvironmentVariableIsEmpty("BROWSER"))) {
            return true;
        }
        // Every other scheme needs a registered desktop handler, and so do web addresses when
        // neither variable is set. The scheme was lowercased first, so "HTTPS" and "https" find
        // the same handler.
        return xdg::schemeHandler(scheme).has_value();
    }
    bool launch(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class MailShareAction : public ShareAction {
  public:
    explicit MailShareAction(std::shared_ptr<UrlLauncher> launcher)
        : launcher_(std::move(launcher)) {}

    void share(const QString& text, const QString& subject) override {
        QUrl mail(QStringLiteral("mailto:"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), subject);
        query.addQueryItem(QStringLiteral("body"), text);
        mail.setQuery(query);
        // A failure is only logged, and share() returns nothing, so the caller cannot tell whether
        // a mail program opened.
        if (!launcher_->launch(mail)) {
            std::fprintf(stderr, "Share: no program could open the mail\n");
        }
    }

  private:
    std::shared_ptr<UrlLauncher> launcher_;
};

class SettingsPreferences : public PreferencesStore {
  public:
    explicit SettingsPreferences(const QString& filePath)
        : settings_(filePath.isEmpty()
                        ? std::make_unique<QSettings>()
                        : std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

    std::optional<QString> text(const QString& key) const override {
        const QVariant value = settings_->value(key);
        if (!value.isValid()) {
            return std::nullopt;
        }
        return value.toString();
    }
    void setText(const QString& key, const QString& value) override {
        settings_->setValue(key, value);
        // Syncing after each write puts the value on disk at once, at the cost of one disk write
        // per call.
        settings_->sync();
    }

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace

std::shared_ptr<UrlLauncher> UrlLauncher::system() {
    return std::make_shared<DesktopUrlLauncher>();
}

std::shared_ptr<ShareAction> ShareAction::system(std::shared_ptr<UrlLauncher> launcher) {
    return std::make_shared<MailShareAction>(std::move(launcher));
}

std::shared_ptr<PreferencesStore> PreferencesStore::system(const QString& filePath) {
    return std::make_shared<SettingsPreferences>(filePath);
}

}  // namespace quillbarge::platform
