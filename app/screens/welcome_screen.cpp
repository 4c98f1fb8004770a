#include "app/screens/welcome_screen.h"

#include <cstdio>

#include <QFile>
#include <QUrl>

#include "app/services/universal_analytics_service.h"
#include "build_settings.h"
#include "platform/url_launcher.h"

namespace quillbarge {

namespace {

QString makerWebsite() {
    return QString::fromUtf8(build::makerWebsite.data(),
                             static_cast<qsizetype>(build::makerWebsite.size()));
}

}  // namespace

void WelcomeScreenState::setAgreed(bool agreed) {
    agreed_ = agreed;
    emit agreedChanged();
}

QString WelcomeScreenState::privacyUrl() {
    return makerWebsite() + QStringLiteral("/privacy");
}

QString WelcomeScreenState::termsUrl() {
    return makerWebsite() + QStringLiteral("/terms");
}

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
    if (!parsed.isValid() || !app()->services().urlLauncher->launch(parsed)) {
        std::fprintf(stderr, "Could not launch %s\n", url.toUtf8().constData());
    }
}

void WelcomeScreenState::proceed() const {
    if (agreed_ && app()) {
        app()->navigator()->push(QStringLiteral("/notion-auth"));
    }
}

void WelcomeScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("WelcomeScreen"), QStringLiteral("Welcome"),
                                        0);
}

}  // namespace quillbarge
