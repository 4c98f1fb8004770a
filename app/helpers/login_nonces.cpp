/*
 * Issues single-use login nonces: each one stays in a set until consume removes it, so it matches
 * only once.
 */
#include "app/helpers/login_nonces.h"

#include <array>

#include <QByteArray>
#include <QRandomGenerator>

namespace quillbarge {

QString LoginNonces::issue() {
    std::array<quint32, 4> words{};
    // 128 bits from the system generator, encoded URL-safe without padding, so the nonce fits in a
    // link's query.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(sizeof(words)));
    const QString nonce = QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    outstanding_.insert(nonce);
    return nonce;
}

bool LoginNonces::consume(const QString& nonce) {
    return !nonce.isEmpty() && outstanding_.remove(nonce);
}

}  // namespace quillbarge
