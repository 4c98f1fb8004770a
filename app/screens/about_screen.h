#pragma once

// The About screen: the product's name and version, the about page from the assets (its
// part on the browser login only in builds that offer the login) and three facts about
// the system.

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/screen_state.h"

namespace quillbarge {

// The version as people read it: the product version up to its first "+" (the build
// number after it is not shown), so "2.0.1+21" gives "2.0.1".
QString displayVersion(const QString& productVersion);

class AboutScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    // "loading", "ready" or "failed", and the page's HTML or the failure's text.
    Q_PROPERTY(QString htmlStatus READ htmlStatus NOTIFY changed)
    Q_PROPERTY(QString html READ html NOTIFY changed)
    Q_PROPERTY(QString htmlError READ htmlError NOTIFY changed)
    Q_PROPERTY(QString operatingSystem READ operatingSystem CONSTANT)
    Q_PROPERTY(QString localeName READ localeName CONSTANT)

  public:
    using ScreenState::ScreenState;

    const QString& appVersion() const { return appVersion_; }
    const QString& htmlStatus() const { return htmlStatus_; }
    const QString& html() const { return html_; }
    const QString& htmlError() const { return htmlError_; }
    QString operatingSystem() const;
    QString localeName() const;

    // A link of the about page: opened in the desktop's default way when some program can
    // open it; otherwise nothing happens.
    Q_INVOKABLE void openLink(const QString& target) const;

  signals:
    void changed();

  protected:
    void ready() override;

  private:
    void _loadHtml();
    void _initPackageInfo();

    QString appVersion_ = QStringLiteral("Unknown");
    QString htmlStatus_ = QStringLiteral("loading");
    QString html_;
    QString htmlError_;
};

}  // namespace quillbarge
