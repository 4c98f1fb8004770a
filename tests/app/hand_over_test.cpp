// Two starts of the real program by the same user: the second one, given a link, hands it
// to the first and ends without a window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

constexpr char token[] = "tok-7f3a9c";
constexpr char state[] = "nonce-Q2bY7x";

class Program {
  public:
    Program(const QTemporaryDir& home, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        // The user's runtime, data and configuration folders belong to this test alone.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QB_LAUNCHER_PATH), arguments);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Everything it wrote so far (standard output and error).
    const QByteArray& output() {
        text += process.readAll();
        return text;
    }

    QProcess process;
    QByteArray text;
};

TEST(HandOver, LaterStartsWithALinkHandItToTheFirstInstanceAndEnd) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    Program first(home, {});
    ASSERT_TRUE(first.process.waitForStarted());
    ASSERT_TRUE(waitUntil([&] {
        return QFileInfo::exists(home.filePath(QStringLiteral("run/quillbarge-links")));
    })) << first.output().toStdString();
    // The first start registered the scheme in the user's folders.
    EXPECT_TRUE(QFileInfo::exists(
        home.filePath(QStringLiteral("data/applications/quillbarge-links.desktop"))));

    const QString link = QStringLiteral("quillbarge://auth?token=%1&state=%2")
                             .arg(QString::fromLatin1(token), QString::fromLatin1(state));
    Program second(home, {link});
    ASSERT_TRUE(waitUntil([&] { return second.process.state() == QProcess::NotRunning; }))
        << "the second start keeps running: " << second.output().toStdString();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);

    // The first instance took the link; no login of its own issued that state, so it
    // refuses the token.
    ASSERT_TRUE(waitUntil([&] { return first.output().contains("Deep link ignored"); }))
        << first.output().toStdString();
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // A start without a link opens its own window but leaves the channel to the first.
    Program plain(home, {});
    ASSERT_TRUE(waitUntil([&] { return plain.output().contains("Another instance"); }))
        << plain.output().toStdString();
    Program third(home, {link});
    ASSERT_TRUE(waitUntil([&] { return third.process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(third.process.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return first.output().count("Deep link ignored") == 2; }))
        << first.output().toStdString();
    EXPECT_FALSE(plain.output().contains("Deep link ignored"));

    for (Program* program : {&first, &second, &plain, &third}) {
        const QByteArray& output = program->output();
        EXPECT_FALSE(output.contains(token)) << output.toStdString();
        EXPECT_FALSE(output.contains(state)) << output.toStdString();
    }
}

}  // namespace
}  // namespace quillbarge::test
