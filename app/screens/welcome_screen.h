#pragma once

// The first screen: a greeting, the agreement to the privacy policy and the terms of use,
// and the way on to the Notion connection once the agreement is ticked. The tick lives
// in this state object only, so it survives a visit to the next screen and back, but
// every start of the program begins unticked.
//
// The two statements open in the browser when the build names their web addresses;
// otherwise the program's own texts are shown above the screen.

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/screen_state.h"

namespace quillbarge {

class WelcomeScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    // The product picture's resource address; empty while the asset is missing.
    Q_PROPERTY(QString pictureSource READ pictureSource CONSTANT)

  public:
    explicit WelcomeScreenState(QObject* parent = nullptr) : ScreenState(parent) {}

    bool agreed() const { return agreed_; }
    void setAgreed(bool agreed);
    static QString pictureSource();

    // Opens a link in the default browser; a refusal reaches the console only.
    Q_INVOKABLE void launchURL(const QString& url) const;
    // The links "Privacy Policy" and "Terms of Use".
    Q_INVOKABLE void openPrivacyPolicy() const;
    Q_INVOKABLE void openTermsOfUse() const;
    // "Notion Login": on to the Notion connection, only while agreed.
    Q_INVOKABLE void proceed() const;

  signals:
    void agreedChanged();

  protected:
    void ready() override;

  private:
    // The web address when there is one, else the statement's asset in a dialog.
    void openStatement(const QString& url, const QString& title, const QString& assetPath) const;

    bool agreed_ = false;
};

}  // namespace quillbarge
