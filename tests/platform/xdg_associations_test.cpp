#include "platform/xdg_associations.h"

#include <gtest/gtest.h>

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
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS", "BROWSER", "DEFAULT_BROWSER"}) {
            saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        }
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_DIRS", path("system").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void TearDown() override {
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
    void write(const char* relative, const QByteArray& content) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QByteArray read(const char* relative) const {
        QFile in(path(relative));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir root;
    std::vector<std::tuple<const char*, QByteArray, bool>> saved;
};

const QByteArray browserEntry =
    "[Desktop Entry]\nType=Application\nName=B\nExec=b %u\nMimeType=x-scheme-handler/https;\n";

TEST_F(XdgFolders, FindsTheHandlerOfAScheme) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> files;
        std::optional<QString> handler;
    };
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
        for (const char* folder : {"data", "config", "system", "etc"}) {
            QDir(path(folder)).removeRecursively();
        }
        for (const auto& [file, content] : row.files) {
            write(file, content);
        }
        EXPECT_EQ(schemeHandler(QStringLiteral("HTTPS")), row.handler);
        EXPECT_EQ(UrlLauncher::system()->canLaunch(QUrl(QStringLiteral("https://example.org"))),
                  row.handler.has_value());
    }
}

TEST_F(XdgFolders, ABrowserNamedInTheEnvironmentOpensWebAddresses) {
    qputenv("BROWSER", "firefox");
    const auto launcher = UrlLauncher::system();
    EXPECT_TRUE(launcher->canLaunch(QUrl(QStringLiteral("https://example.org"))));
    EXPECT_FALSE(launcher->canLaunch(QUrl(QStringLiteral("mailto:a@example.org"))));
}

TEST_F(XdgFolders, RegistersTheSchemeOnceAndKeepsTheUsersOtherChoices) {
    write("config/mimeapps.list",
          "[Added Associations]\ntext/plain=editor.desktop;\n\n"
          "[Default Applications]\ntext/html=b.desktop;\n");
    const QString program = QStringLiteral("/opt/my apps/$quill\"barge");
    const auto launcher = UrlLauncher::system();
    EXPECT_FALSE(launcher->canLaunch(QUrl(QStringLiteral("quillbarge://auth"))));

    ASSERT_TRUE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                      program, QStringLiteral("Quillbarge")));
    EXPECT_EQ(read("data/applications/q.desktop"),
              "[Desktop Entry]\nType=Application\nName=Quillbarge\n"
              "Exec=\"/opt/my apps/\\\\$quill\\\\\"barge\" %u\n"
              "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/quillbarge;\n");
    EXPECT_EQ(read("config/mimeapps.list"),
              "[Added Associations]\ntext/plain=editor.desktop;\n\n"
              "[Default Applications]\nx-scheme-handler/quillbarge=q.desktop;\n"
              "text/html=b.desktop;\n");
    EXPECT_EQ(schemeHandler(QStringLiteral("quillbarge")), QStringLiteral("q.desktop"));
    EXPECT_TRUE(launcher->canLaunch(QUrl(QStringLiteral("QUILLBARGE://auth?token=x"))));

    // Again: nothing to do, nothing rewritten.
    const QByteArray list = read("config/mimeapps.list");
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
    EXPECT_NE(read("data/applications/q.desktop").indexOf("Exec=\"/usr/bin/quill_barge\" %u"), -1);
    EXPECT_EQ(read("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/quillbarge=other.desktop;\n");
}

TEST_F(XdgFolders, AnUnwritableFolderFailsWithALine) {
    write("data", "a file where the folder should be");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(registerSchemeHandler(QStringLiteral("quillbarge"), QStringLiteral("q.desktop"),
                                       QStringLiteral("/usr/bin/quill_barge"),
                                       QStringLiteral("Quillbarge")));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quillbarge::platform::xdg
