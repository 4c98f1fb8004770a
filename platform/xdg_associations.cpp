#include "platform/xdg_associations.h"

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace quillbarge::platform::xdg {

namespace {

QString home() {
    return QDir::homePath();
}

QString folderVariable(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // The specifications ignore relative paths.
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

QStringList folderListVariable(const char* name, const QStringList& fallback) {
    QStringList folders;
    for (const QString& folder : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) {
            folders.append(folder);
        }
    }
    return folders.isEmpty() ? fallback : folders;
}

QString dataHome() {
    return folderVariable("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}
QString configHome() {
    return folderVariable("XDG_CONFIG_HOME", home() + QStringLiteral("/.config"));
}

QStringList applicationFolders() {
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString& folder : folderListVariable(
             "XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")})) {
        folders.append(folder + QStringLiteral("/applications"));
    }
    return folders;
}

// Most important first, as the lookup reads them.
QStringList mimeAppsLists() {
    QStringList files{configHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& folder :
         folderListVariable("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")})) {
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    for (const QString& folder : applicationFolders()) {
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The value of `key` in `[section]` of a desktop-entry style file, if present.
std::optional<QString> keyValue(const QStringList& lines, const QString& section,
                                const QString& key) {
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == u'[' + section + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

bool entryInstalled(const QString& entry) {
    for (const QString& folder : applicationFolders()) {
        if (QFileInfo(folder + u'/' + entry).isFile()) {
            return true;
        }
    }
    return false;
}

std::optional<QString> firstInstalled(const std::optional<QString>& list) {
    if (!list) {
        return std::nullopt;
    }
    for (const QString& entry : list->split(u';', Qt::SkipEmptyParts)) {
        if (entryInstalled(entry.trimmed())) {
            return entry.trimmed();
        }
    }
    return std::nullopt;
}

bool declares(const QString& entryPath, const QString& mimeType) {
    const auto types =
        keyValue(readLines(entryPath), QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"));
    return types && types->split(u';', Qt::SkipEmptyParts).contains(mimeType);
}

// One argument of an Exec line: quoted, with the quoting rule's escapes and then the
// string rule's escape of the backslash; "%" is doubled so it is no field code.
QString execArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        std::fprintf(stderr, "Could not write %s: %s\n", path.toUtf8().constData(),
                     file.errorString().toUtf8().constData());
        return false;
    }
    return true;
}

// The whole file as it is: empty when there is none, nothing when it exists but cannot be
// read (no permission, a folder in its place).
std::optional<QByteArray> readWhole(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return QByteArray();
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return content;
}

// The mimeapps.list content with `entry` as the default for `mimeType`, or nothing when
// there is nothing to change. Only the program's own line is added or rewritten: it is
// the default line for the type when that line names `entry` first (an older form of it
// is brought up to date); a default that names another program is the user's choice and
// stays. Every other byte of the file stays as it was.
std::optional<QByteArray> withDefault(const QByteArray& content, const QByteArray& mimeType,
                                      const QByteArray& entry) {
    const QByteArray ownLine = mimeType + '=' + entry + ';';
    QList<QByteArray> lines = content.split('\n');
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();  // also drops the '\r' of a CRLF line
        if (line.startsWith('[')) {
            if (header >= 0) {
                break;  // the end of the section
            }
            if (line == "[Default Applications]") {
                header = i;
            }
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (header < 0 || equals <= 0 || line.left(equals).trimmed() != mimeType) {
            continue;
        }
        if (line == ownLine) {
            return std::nullopt;
        }
        const QByteArray first = line.mid(equals + 1).split(';').value(0).trimmed();
        if (first != entry) {
            return std::nullopt;
        }
        lines[i] = lines[i].endsWith('\r') ? ownLine + '\r' : ownLine;
        return lines.join('\n');
    }
    if (header >= 0) {
        lines.insert(header + 1, lines[header].endsWith('\r') ? ownLine + '\r' : ownLine);
        return lines.join('\n');
    }
    QByteArray result = content;
    if (!result.isEmpty()) {
        if (!result.endsWith('\n')) {
            result += '\n';
        }
        if (!result.endsWith("\n\n")) {
            result += '\n';  // a blank line between sections
        }
    }
    return result + "[Default Applications]\n" + ownLine + '\n';
}

}  // namespace

std::optional<QString> schemeHandler(const QString& scheme) {
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QStringList lists = mimeAppsLists();
    for (const char* section : {"Default Applications", "Added Associations"}) {
        for (const QString& list : lists) {
            if (auto entry = firstInstalled(
                    keyValue(readLines(list), QString::fromLatin1(section), mimeType))) {
                return entry;
            }
        }
    }
    for (const QString& folder : applicationFolders()) {
        const QString cache = folder + QStringLiteral("/mimeinfo.cache");
        if (QFileInfo::exists(cache)) {
            if (auto entry = firstInstalled(
                    keyValue(readLines(cache), QStringLiteral("MIME Cache"), mimeType))) {
                return entry;
            }
            continue;
        }
        // A folder without a cache (the user's, usually): look at its entries.
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            if (declares(dir.filePath(name), mimeType)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

bool registerSchemeHandler(const QString& scheme, const QString& entryName, const QString& program,
                           const QString& displayName) {
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    const QString entryPath = dataHome() + QStringLiteral("/applications/") + entryName;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=%1\n"
                              "Exec=%2 %u\n"
                              "Terminal=false\n"
                              "NoDisplay=true\n"
                              "MimeType=%3;\n")
                              .arg(displayName, execArgument(program), mimeType);
    QFile existing(entryPath);
    const bool current = existing.open(QIODevice::ReadOnly) && existing.readAll() == entry.toUtf8();
    existing.close();
    if (!current && !writeFile(entryPath, entry.toUtf8())) {
        return false;
    }

    const QString listPath = configHome() + QStringLiteral("/mimeapps.list");
    const std::optional<QByteArray> list = readWhole(listPath);
    if (!list) {
        // Written anew, the file would lose whatever it holds: it stays as it is.
        std::fprintf(stderr, "Could not read %s; the link scheme is not made a default.\n",
                     listPath.toUtf8().constData());
        return false;
    }
    const std::optional<QByteArray> updated =
        withDefault(*list, mimeType.toUtf8(), entryName.toUtf8());
    return !updated || writeFile(listPath, *updated);
}

}  // namespace quillbarge::platform::xdg
