#pragma once

// The "state" values of browser logins. Each press of "Login with Notion" issues a fresh
// nonce; a deep-link token is taken only together with a nonce issued here, which is then
// used up. So a link that a web page opens without a login of ours is refused.

#include <QSet>
#include <QString>

namespace quillbarge {

class LoginNonces {
  public:
    // 128 bits from the system's cryptographic source, URL-safe Base64 without padding.
    QString issue();
    // True when the nonce was issued and not used yet; it is used up either way.
    bool consume(const QString& nonce);

  private:
    QSet<QString> outstanding_;
};

}  // namespace quillbarge
