#include "app/helpers/notion_api_override.h"

#include <cstdio>

#include <QUrl>

namespace quillbarge {

std::optional<std::string> loopbackNotionApiBase(const QString& value) {
    // StrictMode makes QUrl reject malformed text instead of repairing it, so isValid() is false
    // for it.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("http") || !url.userInfo().isEmpty() ||
        url.port() <= 0 || url.hasQuery() || url.hasFragment() ||
        !(url.path().isEmpty() || url.path() == QStringLiteral("/"))) {
        return std::nullopt;
    }
    const QString host = url.host();
    if (host != QStringLiteral("127.0.0.1") && host != QStringLiteral("::1") &&
        host != QStringLiteral("localhost")) {
        return std::nullopt;
    }
    const QString authority = host == QStringLiteral("::1") ? QStringLiteral("[::1]") : host;
    return QStringLiteral("http://%1:%2").arg(authority).arg(url.port()).toStdString();
}

std::string notionApiBaseFromEnvironment() {
    if (!qEnvironmentVariableIsSet("QUILLBARGE_NOTION_API_BASE")) {
        return {};
    }
    if (auto base = loopbackNotionApiBase(qEnvironmentVariable("QUILLBARGE_NOTION_API_BASE"))) {
        return *base;
    }
    std::fprintf(stderr,
                 "QUILLBARGE_NOTION_API_BASE ignored: only an http address on 127.0.0.1, [::1] "
                 "or localhost with a port is taken.\n");
    return {};
}

}  // namespace quillbarge
