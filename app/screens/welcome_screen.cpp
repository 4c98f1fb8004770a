/*
 * Holds the welcome screen's agreement tick and product picture, and handles its links. launchURL
 * hands a strictly parsed address to the platform's URL launcher. openStatement prefers a
 * configured web address and otherwise shows a dialog with the bundled text. proceed navigates on
 * only while the box is ticked and the application context exists.
 */
#include "app/screens/welcome_screen.h"

#include <cstdio>

#include <QFile>
#include <QUrl>

#include "app/helpers/overlay_popup.h"
#include "app/services/universal_analytics_service.h"
#include "platform/url_launcher.h"

namespace quillbarge {

void WelcomeScreenState::setAgreed(bool agreed) {
    agreed_ = agreed;
    emit agreedChanged();
}

// The static is set at the first call and kept for the life of the process, so an asset that
// appears later is never picked up.
QString WelcomeScreenState::pictureSource() {
    // An Image with a missing source prints a warning on every build of the view; the
    // screen shows no picture instead.
    static const QString source = QFile::exists(QStringLiteral(":/assets/graphics/quill_barge.png"))
                                      ? QStringLiteral("qrc:/assets/graphics/quill_barge.png")
                                      : QString();
    return source;
}

void WelcomeScreenState::launchURL(const QString& url) const {
    if (!app()) {
        return;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    // An address that fails strict parsing never reaches the launcher. It and a launcher refusal
    // print the same console line.
    if (!parsed.isValid() || !app()->services().urlLauncher->launch(parsed)) {
        std::fprintf(stderr, "Could not launch %s\n", url.toUtf8().constData());
    }
}

void WelcomeScreenState::openPrivacyPolicy() const {
    if (app()) {
        openStatement(*app()->services().privacyUrl, QStringLiteral("Privacy Policy"),
                      QStringLiteral("assets/text/privacy.md"));
    }
}

void WelcomeScreenState::openTermsOfUse() const {
    if (app()) {
        openStatement(*app()->services().termsUrl, QStringLiteral("Terms of Use"),
                      QStringLiteral("assets/text/terms.md"));
    }
}

void WelcomeScreenState::openStatement(const QString& url, const QString& title,
                                       const QString& assetPath) const {
    // An empty address means the build names no page, so the dialog shows the markdown asset with
    // the given title instead.
    if (!url.isEmpty()) {
        launchURL(url);
        return;
    }
    openOverlayPopup(view(), QStringLiteral("StatementDialog.qml"),
                     {{QStringLiteral("app"), QVariant::fromValue(app())},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("assetPath"), assetPath}});
}

void WelcomeScreenState::proceed() const {
    if (agreed_ && app()) {
        app()->navigator()->push(QStringLiteral("/notion-auth"));
    }
}

void WelcomeScreenState::ready() {
    // The welcome screen is step 0 of the wizard funnel.
    UniversalAnalytics::trackWizardStep(QStringLiteral("WelcomeScreen"), QStringLiteral("Welcome"),
                                        0);
}

}  // namespace quillbarge
