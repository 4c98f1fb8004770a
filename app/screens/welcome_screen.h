#pragma once

// The first screen: a greeting, the agreement to the privacy policy and the terms of use,
// and the way on to the Notion connection once the agreement is ticked. The tick lives
// in this state object only, so it survives a visit to the next screen and back, but
// every start of the program begins unticked.

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/screen_state.h"

namespace quillbarge {

class WelcomeScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY agreedChanged)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    // The product picture's resource address; empty while the asset is missing.
    Q_PROPERTY(QString pictureSource READ pictureSource CONSTANT)

  public:
    explicit WelcomeScreenState(QObject* parent = nullptr) : ScreenState(parent) {}

    bool agreed() const { return agreed_; }
    void setAgreed(bool agreed);
    static QString privacyUrl();
    static QString termsUrl();
    static QString pictureSource();

    // Opens a link in the default browser; a refusal reaches the console only.
    Q_INVOKABLE void launchURL(const QString& url) const;
    // "Notion Login": on to the Notion connection, only while agreed.
    Q_INVOKABLE void proceed() const;

  signals:
    void agreedChanged();

  protected:
    void ready() override;

  private:
    bool agreed_ = false;
};

}  // namespace quillbarge
