/*
 * Tests XDG scheme handler lookup, registration, and launching. The XdgFolders fixture points the
 * XDG environment variables at a temporary folder and clears the browser variables, restoring all
 * of them afterwards. The tests write desktop entries, mimeapps.list and mimeinfo.cache files into
 * it. schemeHandler must pick the user's default when its entry exists, else the cache, else an
 * entry in the user's own folder. registerSchemeHandler writes a desktop entry and one default
 * line, leaving every other byte of mimeapps.list alone. It fails with a single stderr line,
 * without replacing anything, when the file or folder cannot be used.
 */
#include "platform/xdg_associations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/url_launcher.h"

namespace quillbarge::platform::xdg {
namespace {

// Private XDG folders for one test: the user's data and configuration and one system
// data folder, set in the environment for as long as the test runs.
class XdgFolders : public testing::Test {
  protected:
    // The environment variables are redirected before each test so lookups never see the real
    // user's or system's associations.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS", "BROWSER", "DEFAULT_BROWSER"}) {
            // Both the value and whether the variable was set are saved, so TearDown can tell an
            // unset variable from an empty one.
            saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        }
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_DIRS", path("system").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        // A browser named in the environment would make web addresses launchable without any
        // handler, so both variables are cleared.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void TearDown() override {
        // Variables that were unset before the test are removed again rather than left set to an
        // empty value.
        for (const auto& [name, value, wasSet] : saved) {
            if (wasSet) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString path(const char* relative) const { return path(QString::fromLatin1(relative)); }
    // Parent folders are made first. A failed open ends only this helper, through ASSERT_TRUE, and
    // fails the test.
    void write(const char* relative, const QByteArray& content) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    // Gives an empty array when the file cannot be opened, which cannot be told apart from an
    // empty file.
    QByteArray read(const char* relative) const {
        QFile in(path(relative));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // The temporary folder and everything the tests wrote in it are removed when the fixture is
    // destroyed.
    QTemporaryDir root;
    std::vector<std::tuple<const char*, QByteArray, bool>> saved;
};

// A desktop entry that declares itself a handler of the https scheme.
const QByteArray browserEntry =
    "[Desktop Entry]\nType=Application\nName=B\nExec=b %u\nMimeType=x-scheme-handler/https;\n";

TEST_F(XdgFolders, FindsTheHandlerOfAScheme) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> files;
        std::optional<QString> handler;
    };
    // Each row covers one lookup case: nothing installed, the user's default winning over the
    // cache, a default whose entry is missing falling back to the cache, an entry in the user's
    // own folder found without a cache, and the scheme listed only under Removed Associations,
    // which is ignored.
    const std::vector<Row> rows = {
        {"nothing installed", {}, std::nullopt},
        {"the user's default",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=b.desktop;\n"},
          {"system/applications/b.desktop", browserEntry},
          {"system/applications/c.desktop", browserEntry},
          {"system/applications/mimeinfo.cache",
           "[MIME Cache]\nx-scheme-handler/https=c.desktop;\n"}},
         QStringLiteral("b.desktop")},
        {"a default that is not installed falls back to the cache",
         {{"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=gone.desktop\n"},
          {"system/applications/c.desktop", browserEntry},
          {"system/applications/mimeinfo.cache",
           "[MIME Cache]\nx-scheme-handler/https=c.desktop;\n"}},
         QStringLiteral("c.desktop")},
        {"an entry of the user's folder without a cache",
         {{"data/applications/u.desktop", browserEntry}},
         QStringLiteral("u.desktop")},
        {"the scheme in another section",
         {{"config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/https=b.desktop;\n"},
          {"system/applications/b.desktop", "[Desktop Entry]\nType=Application\n"}},
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // All four folders are wiped before each row, so files from an earlier row cannot affect
        // the next.
        for (const char* folder : {"data", "config", "system", "etc"}) {
            QDir(path(folder)).removeRecursively();
        }
        for (const auto& [file, content] : row.files) {
            write(file, content);
        }
        // The scheme is passed in capitals and still matches the lower-case file entries.
        EXPECT_EQ(schemeHandler(QStringLiteral("HTTPS")), row.handler);
        // canLaunch must agree with the lookup, so an https address is launchable exactly when a
        // handler was found.
        EXPECT_EQ(UrlLauncher::system()->canLaunch(QUrl(QStringLiteral("https://example.org"))),
                  row.handler.has_value());
    }
}

TEST_F(XdgFolders, ABrowserNamedInTheEnvironmentOpensWebAddresses) {
    // With no handler installed, a browser named in BROWSER makes https addresses launchable, but
    // not mailto addresses.
    qputenv("BROWSER", "firefox");
    const auto launcher = UrlLauncher::system();
    EXPECT_TRUE(launcher->canLaunch(QUrl(QStringLiteral("https://example.org"))));
    EXPECT_FALSE(launcher->canLaunch(QUrl(QStringLiteral("mailto:a@example.org"))));
}

TEST_F(XdgFolders, RegistersTheSchemeOnceAndKeepsTheUsersOtherChoices) {
    write("config/mimeapps.list",
          "[Added Associations]\ntext/plain=editor.desktop;\n\n"
          "[Default Applications]\ntext/html=b.desktop;\n");
    // The path has a space, a dollar sign and a double quote, to exercise quoting in the Exec
    // line.
    const QString program = QStringLiteral("/opt/my apps/$quill\"barge");
    const auto launcher = UrlLauncher::system();
    EXPECT_FALSE(launcher->canLaunch(QUrl(QStringLiteral("quillbarge://auth"))));

    ASSERT_TRUE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                      program, QStringLiteral("Quillbarge")));
    // The Exec path is wrapped in double quotes. The dollar sign and the quote each get a
    // backslash, and that backslash is doubled as desktop entry string values need.
    EXPECT_EQ(read("data/applications/q.desktop"),
              "[Desktop Entry]\nType=Application\nName=Quillbarge\n"
              "Exec=\"/opt/my apps/\\\\$quill\\\\\"barge\" %u\n"
              "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/quillbarge;\n");
    // The new default line goes right after the existing [Default Applications] header, and the
    // user's Added Associations section is untouched.
    EXPECT_EQ(read("config/mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n"
              "[Default Applications]\nx-scheme-handler/quillbarge=q.desktop;\n"
              "text/html=b.desktop;\n");
    EXPECT_EQ(schemeHandler(QStringLiteral("quillbarge")), QStringLiteral("q.desktop"));
    // A scheme in capitals within the address still finds the registered handler.
    EXPECT_TRUE(launcher->canLaunch(QUrl(QStringLiteral("QUILLBARGE://auth?token=x"))));

    // Again: nothing to do, nothing rewritten.
    const QByteArray list = read("config/mimeapps.list");
    // The modification time is recorded so the second call can be shown not to rewrite an entry
    // that is already current.
    const auto entryTime = QFileInfo(path("data/applications/q.desktop")).lastModified();
    ASSERT_TRUE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                      program, QStringLiteral("Quillbarge")));
    EXPECT_EQ(read("config/mimeapps.list"), list);
    EXPECT_EQ(QFileInfo(path("data/applications/q.desktop")).lastModified(), entryTime);

    // A moved program rewrites its entry; a default the user chose stays.
    write("config/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/quillbarge=other.desktop;\n");
    ASSERT_TRUE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                      QStringLiteral("/usr/bin/quill_barge"),
                                      QStringLiteral("Quillbarge")));
    // The entry's Exec line follows the moved program.
    EXPECT_NE(read("data/applications/q.desktop").indexOf("Exec=\"/usr/bin/quill_barge\" %u"), -1);
    // The user's own default for the scheme is left in place rather than overwritten.
    EXPECT_EQ(read("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/quillbarge=other.desktop;\n");
}

// Only the program's own line in mimeapps.list is added or changed; every other byte
// stays, and a file that cannot be read is never replaced.
TEST_F(XdgFolders, MimeappsListKeepsEverythingButTheProgramsOwnLine) {
    // The exact line registration writes for the program.
    const QByteArray own = "x-scheme-handler/quillbarge=q.desktop;";
    struct Row {
        const char* what;
        std::optional<QByteArray> before;  // nothing: no file
        QByteArray after;
    };
    // Holds a comment, a CRLF line ending, odd spacing, bytes that are not UTF-8 and trailing
    // blank lines, all of which must come through unchanged.
    const QByteArray others =
        "# chosen by hand\r\n[Added Associations]\ntext/plain=editor.desktop;\n"
        "  ; odd spacing =kept\n\n[Default Applications]\ntext/html=b.desktop;\n"
        "\xff\xfe not UTF-8\n\n\n";
    // Expected results per row: a missing file gets a new Defaults section. A file without a final
    // line break gets the break plus a blank line before the new section. An older spacing of the
    // program's line is replaced in place, while the same key under Removed Associations stays. A
    // current line with CRLF endings is left as it is.
    const std::vector<Row> rows = {
        {"no file", std::nullopt, "[Default Applications]\n" + own + "\n"},
        {"other sections and entries, a comment, CRLF and stray bytes", others,
         "# chosen by hand\r\n[Added Associations]\ntext/plain=editor.desktop;\n"
         "  ; odd spacing =kept\n\n[Default Applications]\n" + own +
             "\ntext/html=b.desktop;\n\xff\xfe not UTF-8\n\n\n"},
        {"no section for defaults, no final line break", "[Added Associations]\na/b=c.desktop;",
         "[Added Associations]\na/b=c.desktop;\n\n[Default Applications]\n" + own + "\n"},
        {"an older form of our own line",
         "[Default Applications]\na/b=c.desktop;\nx-scheme-handler/quillbarge = q.desktop\n"
         "d/e=f.desktop;\n[Removed Associations]\nx-scheme-handler/quillbarge=q.desktop;\n",
         "[Default Applications]\na/b=c.desktop;\n" + own +
             "\nd/e=f.desktop;\n[Removed Associations]\n"
             "x-scheme-handler/quillbarge=q.desktop;\n"},
        {"our line, current already", "[Default Applications]\r\n" + own + "\r\n",
         "[Default Applications]\r\n" + own + "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the configuration folder is wiped, since only mimeapps.list matters to these rows.
        QDir(path("config")).removeRecursively();
        if (row.before) {
            write("config/mimeapps.list", *row.before);
        }
        EXPECT_TRUE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                          QStringLiteral("/usr/bin/quill_barge"),
                                          QStringLiteral("Quillbarge")));
        EXPECT_EQ(read("config/mimeapps.list"), row.after);
    }
}

TEST_F(XdgFolders, AMimeappsListThatCannotBeReadIsNeverReplaced) {
    const auto registerScheme = [] {
        return registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                     QStringLiteral("/usr/bin/quill_barge"),
                                     QStringLiteral("Quillbarge"));
    };
    // A folder in the file's place.
    QDir().mkpath(path("config/mimeapps.list"));
    // A file inside the folder shows the folder was not removed or replaced.
    write("config/mimeapps.list/kept", "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(registerScheme());
    const std::string console = testing::internal::GetCapturedStderr();
    // Failure prints exactly one stderr line, and that line names the file.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    EXPECT_NE(console.find("mimeapps.list"), std::string::npos) << console;
    EXPECT_TRUE(QFileInfo(path("config/mimeapps.list")).isDir());
    EXPECT_EQ(read("config/mimeapps.list/kept"), "x");

    // A file that this user may write but not read, in a folder where it could be
    // replaced. Root reads any file, so the attempt runs in a child process as an
    // ordinary user.
    QDir(path("config")).removeRecursively();
    write("config/mimeapps.list", "[Default Applications]\na/b=c.desktop;\n");
    ASSERT_TRUE(QFile(path("config/mimeapps.list"))
                    .setPermissions(QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    // The folders are made world-writable, so the unprivileged child could replace the file if it
    // tried.
    for (const char* folder : {"", "config", "data"}) {
        QDir().mkpath(path(folder));
        ::chmod(path(folder).toUtf8().constData(), 0777);
    }
    // The threadsafe style runs the death test in a freshly started process rather than a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                // Exit code 2 does not match the expected 1, so a child that cannot drop root
                // privileges fails the test rather than passing by accident.
                std::_Exit(2);
            }
            std::_Exit(registerScheme() ? 0 : 1);
        },
        testing::ExitedWithCode(1), "mimeapps.list");
    // Read permission is restored only so the test can check that the content is unchanged.
    ASSERT_TRUE(QFile(path("config/mimeapps.list")).setPermissions(QFile::ReadOwner));
    EXPECT_EQ(read("config/mimeapps.list"), "[Default Applications]\na/b=c.desktop;\n");
}

TEST_F(XdgFolders, AnUnwritableFolderFailsWithALine) {
    // A plain file named data blocks creating the applications folder under it, so the desktop
    // entry cannot be written.
    write("data", "a file where the folder should be");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                       QStringLiteral("/usr/bin/quill_barge"),
                                       QStringLiteral("Quillbarge")));
    // The failure must be reported on stderr, not just through the false return.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quillbarge::platform::xdg
