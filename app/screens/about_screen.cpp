/*
 * Holds the About screen's state. On ready it logs a screen view, sets the version on a later
 * event-loop pass and loads the about HTML from resources. The HTML loses its login part when the
 * app offers no browser login, or when there is no app context. Every change is announced through
 * the single changed signal. openLink checks a link strictly and hands it to the app's URL
 * launcher.
 */
#include "app/screens/about_screen.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QUrl>

#include "app/services/universal_analytics_service.h"
#include "build_settings.h"
#include "platform/url_launcher.h"

namespace quillbarge {

namespace {

const char* const aboutAsset = ":/assets/text/about.html";
// The page's part on the browser login, for builds that offer it.
const QLatin1String loginPartStart("<!-- login -->");
const QLatin1String loginPartEnd("<!-- /login -->");

// The page without its part on the browser login.
QString withoutLoginPart(QString html) {
    // Both markers must be present, or the page is returned unchanged.
    const qsizetype start = html.indexOf(loginPartStart);
    const qsizetype end = html.indexOf(loginPartEnd, start);
    if (start >= 0 && end >= 0) {
        // The removed span runs from the start marker through the end of the end marker. With
        // start 10, the end marker at 40 and a marker length of 15, it removes 45 characters,
        // positions 10 to 54.
        html.remove(start, end + loginPartEnd.size() - start);
    }
    return html;
}

}  // namespace

QString displayVersion(const QString& productVersion) {
    // The text before the first "+". A version without "+" is returned whole, and "+21" gives an
    // empty string.
    return productVersion.section(QLatin1Char('+'), 0, 0);
}

QString AboutScreenState::operatingSystem() const {
    return QSysInfo::prettyProductName();
}

QString AboutScreenState::localeName() const {
    return QLocale::system().name();
}

void AboutScreenState::ready() {
    UniversalAnalytics::logScreenView(QStringLiteral("AboutScreen"), QStringLiteral("About"));
    _initPackageInfo();
    _loadHtml();
}

void AboutScreenState::_initPackageInfo() {
    // The version information arrives from the event loop, as the platform's would; by
    // then the screen may have gone.
    QPointer<AboutScreenState> self(this);
    // Queued on the application object, so the lambda runs after ready() has returned. The
    // QPointer is null by then if the screen has been destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
            if (!self) {
                return;
            }
            // The build version is read with its explicit length, so it needs no terminating null.
            self->appVersion_ = displayVersion(QString::fromUtf8(
                build::appVersion.data(), static_cast<qsizetype>(build::appVersion.size())));
            emit self->changed();
        },
        Qt::QueuedConnection);
}

void AboutScreenState::_loadHtml() {
    QFile file(QString::fromLatin1(aboutAsset));
    if (!file.open(QIODevice::ReadOnly)) {
        htmlStatus_ = QStringLiteral("failed");
        htmlError_ = QStringLiteral("Error: Unable to load asset: assets/text/about.html (") +
                     file.errorString() + QStringLiteral(")");
    } else {
        html_ = QString::fromUtf8(file.readAll());
        if (!app() || !app()->notionLoginAvailable()) {
            html_ = withoutLoginPart(html_);
        }
        htmlStatus_ = QStringLiteral("ready");
    }
    // Emitted on both outcomes: htmlStatus moves from "loading" to either "ready" or "failed".
    emit changed();
}

void AboutScreenState::openLink(const QString& target) const {
    // StrictMode rejects malformed links. An invalid link, or a missing app context, prints the
    // console line.
    const QUrl url(target, QUrl::StrictMode);
    if (!app() || !url.isValid()) {
        std::fprintf(stderr, "Could not launch %s\n", target.toUtf8().constData());
        return;
    }
    const auto& launcher = app()->services().urlLauncher;
    // When no program can open the URL, nothing happens and nothing is printed. Only a launch that
    // is attempted and fails prints.
    if (launcher->canLaunch(url) && !launcher->launch(url)) {
        std::fprintf(stderr, "Could not launch %s\n", target.toUtf8().constData());
    }
}

}  // namespace quillbarge
