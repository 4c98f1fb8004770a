#pragma once

// What every screen reaches: the one UserInputs, the run logger, the navigator and the
// platform facilities. Made once by the entry point (tests make their own, with
// stand-in facilities) and handed to each screen when its route is pushed.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/data/user_inputs.h"
#include "app/helpers/app_logger.h"
#include "app/helpers/login_nonces.h"
#include "app/helpers/sample_archives.h"
#include "app/navigator.h"
#include "engine/data/message.h"

namespace quillbarge {

namespace platform {
class DeepLinkSource;
class KeepAwake;
class PreferencesStore;
class ShareAction;
class UrlLauncher;
}  // namespace platform

// The facilities an application instance uses; every field has a working default.
struct AppServices {
    std::shared_ptr<platform::UrlLauncher> urlLauncher;
    std::shared_ptr<platform::ShareAction> shareAction;
    std::shared_ptr<platform::PreferencesStore> preferences;
    std::shared_ptr<platform::KeepAwake> keepAwake;
    // Links handed to the running program; by default none (the program's launcher gives
    // the channel that later starts hand their links over).
    std::shared_ptr<platform::DeepLinkSource> deepLinks;
    // The Notion API's base address ("https://api.notion.com" unless overridden).
    std::string notionApiBase;
    // Where the sample archive is copied to; empty means the system's temporary folder.
    QString temporaryDir;
    // Where stream copies of picked files go; empty means the user's documents folder.
    QString documentsDir;
    // Ends the process at once with the exit code (the Copy notes screen's "Exit"); tests
    // put a recorder here.
    std::function<void(int)> endProcess;
    // The upload worker's entry, given the send end of the Copy notes screen's port; empty
    // means the real worker, speaking to notionApiBase. Tests put a scripted worker here.
    std::function<void(const SendPort&)> uploadWorkerEntry;

    // Settings of the build that decide what the screens offer; unset means the build's
    // value, so tests can try either kind of build.
    // The browser login's Notion OAuth client identifier and relay address: the login is
    // offered only when both are set.
    std::optional<QString> notionOAuthClientId;
    std::optional<QString> notionOAuthRelayUrl;
    // Web addresses of the privacy policy and the terms of use: empty means the program's
    // own statement, shown inside the program.
    std::optional<QString> privacyUrl;
    std::optional<QString> termsUrl;
    // The address that "Share app..." shares: empty means the entry is not offered.
    std::optional<QString> shareUrl;

    // Fills every empty field with the system's facility.
    void fillDefaults();
};

class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application context is made at start-up")

    Q_PROPERTY(quillbarge::UserInputs* userInputs READ userInputs CONSTANT)
    Q_PROPERTY(quillbarge::AppLogger* logger READ logger CONSTANT)
    Q_PROPERTY(quillbarge::Navigator* navigator READ navigator CONSTANT)
    // The drawer offers "Share app..." only when the build names an address to share.
    Q_PROPERTY(bool shareAvailable READ shareAvailable CONSTANT)

  public:
    explicit AppContext(AppServices services, QObject* parent = nullptr);

    UserInputs* userInputs() const { return userInputs_; }
    AppLogger* logger() const { return logger_; }
    Navigator* navigator() const { return navigator_; }
    const AppServices& services() const { return services_; }
    // The "state" values of this process's browser logins.
    LoginNonces& loginNonces() { return loginNonces_; }
    // The copies of the sample archive that this process wrote. They go when the context
    // goes, and before services().endProcess ends the process.
    SampleArchives& sampleArchives() { return sampleArchives_; }

    bool shareAvailable() const { return !services_.shareUrl->isEmpty(); }
    // The build names the OAuth client and relay, so "Login with Notion" can work.
    bool notionLoginAvailable() const {
        return !services_.notionOAuthClientId->isEmpty() &&
               !services_.notionOAuthRelayUrl->isEmpty();
    }

    // Opens a link target with the URL launcher; failures reach the console only.
    Q_INVOKABLE void launchUrl(const QString& target) const;
    // The drawer's "Share app..." action; nothing when there is no address to share.
    Q_INVOKABLE void shareApp() const;

  private:
    AppServices services_;
    LoginNonces loginNonces_;
    SampleArchives sampleArchives_;
    UserInputs* userInputs_;
    AppLogger* logger_;
    Navigator* navigator_;
};

}  // namespace quillbarge
