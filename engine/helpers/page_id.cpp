#include "engine/helpers/page_id.h"

#include <string_view>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "build_settings.h"

namespace quillbarge {

namespace {

constexpr std::size_t idLength = 32;

bool isIdDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The first run of 32 id digits in the text: the first match of "[a-f0-9]{32}".
std::optional<std::string> findId(std::string_view text) {
    std::size_t runLength = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        runLength = isIdDigit(text[i]) ? runLength + 1 : 0;
        if (runLength == idLength) {
            return std::string(text.substr(i + 1 - idLength, idLength));
        }
    }
    return std::nullopt;
}

bool isNotionPageHost(const std::string& host) {
    for (std::string_view domain : build::notionPageDomains) {
        if (host == domain) {
            return true;
        }
        if (host.size() > domain.size() && host.ends_with(domain) &&
            host[host.size() - domain.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> extractNotionIdFromUrl(const std::string& text) {
    // Tolerant parsing accepts what browsers accept in a path (blanks, "|", "{"...), so an
    // address of another site with such a character still meets the host test; only a
    // malformed authority (host or port) fails.
    const QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return findId(text);
    }
    if (!isNotionPageHost(url.host().toLower().toStdString())) {
        return std::nullopt;
    }
    const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        const std::string decoded = QUrl::fromPercentEncoding(segment.toUtf8()).toStdString();
        if (auto id = findId(decoded)) {
            return id;
        }
    }
    return std::nullopt;
}

}  // namespace quillbarge
