/*
 * Tests FfmpegRunner and the AudioConverter built on it. Most tests replace ffmpeg with small
 * shell scripts written into a temporary folder that print their arguments or end with chosen
 * codes. This checks argument splitting, exit codes, log capture, crash reports and asynchronous
 * start without any encoding. The RealFfmpeg suite instead makes a few short recordings once per
 * suite with sox and ffmpeg, runs real conversions, and checks the results with ffprobe and the
 * file's brand bytes. The Qt tests keep a QCoreApplication in scope so that callbacks and
 * processEvents have an event loop to run on.
 */
#include "platform/ffmpeg_runner.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>

#include "engine/helpers/audio_converter.h"
#include "tests/support/log_capture.h"
#include "tests/support/zip_builder.h"

namespace quillbarge {
namespace {

namespace fs = std::filesystem;
using platform::FfmpegResult;
using platform::FfmpegRunner;

// A stand-in program: a shell script in dir.
fs::path script(const test::TempDir& dir, const std::string& name, const std::string& body) {
    // Writes the body under a sh header, then gives the owner all permissions so the file can be
    // run as a program.
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Prints each argument in brackets, one a line, and ends with code 3.
const char* const kPrintArguments = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; exit 3";

// Packs a result into the Map shape that AudioConverter's run callback returns: returnCode and
// logs.
Map replyOf(const FfmpegResult& result) {
    return Map{{"returnCode", result.returnCode}, {"logs", result.logs}};
}

// Processes events until done() holds or thirty seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    // Each round runs events for at most 10 milliseconds, so done() is checked often. The final
    // call reports whether done() held when time ran out.
    while (!done() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(ArgumentLine, BlanksSeparateAndQuotesKeepWhole) {
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    };
    // Blanks and tabs split arguments, and quotes group text and then disappear. So a""b is one
    // argument ab, and "" alone is an empty argument. An unclosed quote runs to the end, and
    // single quotes and backslashes are plain characters.
    const Case cases[] = {
        {R"(-i "/tmp/a b/input_1.3gp" -c:a aac -b:a 128k -vn -y "/tmp/a b/output_1.m4a")",
         {"-i", "/tmp/a b/input_1.3gp", "-c:a", "aac", "-b:a", "128k", "-vn", "-y",
          "/tmp/a b/output_1.m4a"}},
        {"  a   b  ", {"a", "b"}},
        {"a\tb", {"a", "b"}},
        {"", {}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\"\"b", {"ab"}},
        {"\"a\"b\" c\"", {"ab c"}},
        {"x\"open to the end", {"xopen to the end"}},
        {R"('single quoted' a\ b)", {"'single", "quoted'", "a\\", "b"}},
        {"-i \"/tmp/input_1.3gp\" -f null -", {"-i", "/tmp/input_1.3gp", "-f", "null", "-"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::splitArgumentLine(c.line), c.arguments) << c.line;
    }
}

TEST(FfmpegRunner, FindsFfmpegOnceAndFailsClearlyWithoutIt) {
    const FfmpegRunner& runner = FfmpegRunner::initialise();
    EXPECT_EQ(fs::path(runner.program()).filename(), "ffmpeg");
    // initialise gives the same object on every call.
    EXPECT_EQ(&FfmpegRunner::initialise(), &runner);
    try {
        FfmpegRunner::find("quillbarge-no-such-program");
        ADD_FAILURE() << "no exception";
    } catch (const platform::FfmpegUnavailable& e) {
        // The error text names the program that was looked for.
        EXPECT_NE(std::string(e.what()).find("quillbarge-no-such-program"), std::string::npos);
    }
}

TEST(FfmpegRunner, PassesTheArgumentsWithoutAShell) {
    test::TempDir dir;
    const FfmpegRunner runner(script(dir, "ffmpeg", kPrintArguments).string());

    // The $, ; and backquote characters reach the program exactly as written, so no shell parsed
    // the line. The runner puts -hide_banner and -nostdin before the caller's arguments.
    const FfmpegResult result =
        runner.run(R"(-i "/tmp/a b/$HOME;x.3gp" -c:a aac -y "/tmp/out `id`.m4a")");

    EXPECT_EQ(result.returnCode, 3);
    EXPECT_EQ(result.logs,
              "[-hide_banner]\n[-nostdin]\n[-i]\n[/tmp/a b/$HOME;x.3gp]\n[-c:a]\n[aac]\n[-y]\n"
              "[/tmp/out `id`.m4a]\n");
}

TEST(FfmpegRunner, GivesTheLogOnlyForCodesOtherThanZero) {
    test::TempDir dir;
    struct Case {
        std::string body;
        int code;
        std::string logs;
    };
    // Exit 0 gives empty logs even when the program printed. Any other code, 255 included, gives
    // stdout and stderr together.
    const Case cases[] = {
        {"echo out; echo err >&2; exit 0", 0, ""},
        {"echo out; echo err >&2; exit 255", 255, "out\nerr\n"},
        {"echo failed >&2; exit 1", 1, "failed\n"},
        {"read line; echo \"read:$line\"; exit 2", 2,
         "read:\n"},  // stdin is empty, never waited on
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const FfmpegRunner runner(script(dir, "case" + std::to_string(i++), c.body).string());
        const FfmpegResult result = runner.run("-version");
        EXPECT_EQ(result.returnCode, c.code);
        EXPECT_EQ(result.logs, c.logs);
    }
}

TEST(FfmpegRunner, CrashOrMissingProgramGivesAFailureCodeWithAReason) {
    test::TempDir dir;
    // The script prints and then kills its own shell. The runner reports -1, with a reason first
    // and the output so far after it.
    const FfmpegResult crashed =
        FfmpegRunner(script(dir, "crash", "echo partial; kill -KILL $$").string()).run("-y");
    EXPECT_EQ(crashed.returnCode, -1);
    EXPECT_TRUE(crashed.logs.starts_with("FFmpeg crashed")) << crashed.logs;
    EXPECT_NE(crashed.logs.find("partial"), std::string::npos);

    // A path with no file behind it cannot start, which also gives -1 with its own reason.
    const FfmpegResult missing = FfmpegRunner((dir / "absent").string()).run("-y");
    EXPECT_EQ(missing.returnCode, -1);
    EXPECT_TRUE(missing.logs.starts_with("FFmpeg could not be started")) << missing.logs;
}

TEST(FfmpegRunner, StartReportsOnTheCallersEventLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    test::TempDir dir;
    const FfmpegRunner printer(script(dir, "ffmpeg", kPrintArguments).string());
    const FfmpegRunner missing((dir / "absent").string());
    QObject context;
    const auto loopThread = std::this_thread::get_id();

    std::optional<FfmpegResult> printed;
    std::optional<FfmpegResult> failed;
    bool onLoopThread = true;
    // The callback runs on the thread that processes events, not on the one that waited for the
    // program.
    printer.start("-i \"a b\"", &context, [&](FfmpegResult r) {
        onLoopThread &= std::this_thread::get_id() == loopThread;
        printed = std::move(r);
    });
    // A program that cannot start still reports through the callback, with code -1.
    missing.start("-i x", &context, [&](FfmpegResult r) { failed = std::move(r); });
    EXPECT_FALSE(printed);  // start returns before the program has ended

    ASSERT_TRUE(waitFor([&] { return printed && failed; }));
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(printed->returnCode, 3);
    EXPECT_EQ(printed->logs, "[-hide_banner]\n[-nostdin]\n[-i]\n[a b]\n");
    EXPECT_EQ(failed->returnCode, -1);
}

TEST(FfmpegRunner, StartEndsTheProgramWhenTheContextGoes) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    test::TempDir dir;
    const fs::path marker = dir / "still running";
    // Left to run, the script would create the marker after 0.3 seconds.
    const FfmpegRunner sleeper(
        script(dir, "ffmpeg", "sleep 0.3; touch \"" + marker.string() + "\"").string());
    bool called = false;
    {
        QObject context;
        sleeper.start("", &context, [&](FfmpegResult) { called = true; });
        // The context is destroyed just after the start. After 0.7 seconds of events there has
        // been no callback and no marker exists, so the program was ended before its sleep
        // finished.
        QCoreApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 700) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(marker));
}

// Real conversions through the ffmpeg program, of recordings made by sox and ffmpeg.
class RealFfmpeg : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<test::TempDir>();
        // Makes a three-second 440 Hz tone at 8000 Hz, mono, as raw AMR-NB. The next call copies
        // it unchanged into a 3GP container, and the last encodes the same tone as AAC in M4A.
        tool("sox", {"-n", "-r", "8000", "-c", "1", "-t", "amr-nb", path("voice.amr"), "synth", "3",
                     "sine", "440"});
        tool("ffmpeg", {"-nostdin", "-v", "error", "-i", path("voice.amr"), "-c:a", "copy",
                        path("voice.3gp")});
        tool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=3", "-c:a", "aac", path("music.m4a")});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::string path(const char* name) { return (*dir_ / name).string(); }

    static void tool(const char* program, const std::vector<std::string>& arguments) {
        QStringList list;
        for (const auto& argument : arguments) {
            list << QString::fromStdString(argument);
        }
        QProcess process;
        // Merging the channels lets a failure message show the tool's errors along with its
        // output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromLatin1(program), list);
        // Generous: on a loaded machine an encoding takes many times its usual second.
        ASSERT_TRUE(process.waitForFinished(120000)) << program << " did not run";
        ASSERT_EQ(process.exitCode(), 0) << program << ": " << process.readAll().toStdString();
    }

    static Bytes bytesOf(const char* name) {
        std::ifstream in(*dir_ / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // ffprobe's view of a file: "<format names>|<codec of each stream>".
    static std::string probe(const fs::path& file) {
        QProcess process;
        process.start(
            QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=format_name:stream=codec_type,codec_name"),
             QStringLiteral("-of"), QStringLiteral("compact=p=0:nk=1"),
             QString::fromStdString(file.string())});
        process.waitForFinished(120000);
        return process.readAllStandardOutput().trimmed().toStdString();
    }

    static std::string brand(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        // Bytes 4 to 11 of an MP4-family file are the ftyp box type and its major brand.
        std::string head(12, '\0');
        in.read(head.data(), 12);
        return head.substr(4, 8);
    }

    AudioConverter converter(test::LogCapture& log, const fs::path& tmp) {
        // Each converter call runs the real ffmpeg through the runner from initialise and replies
        // in the Map shape of replyOf.
        const FfmpegRunner& runner = FfmpegRunner::initialise();
        return AudioConverter(
            log.function(),
            [&runner](const std::string& line) { return replyOf(runner.run(line)); }, tmp);
    }

    static std::unique_ptr<test::TempDir> dir_;
};

std::unique_ptr<test::TempDir> RealFfmpeg::dir_;

TEST_F(RealFfmpeg, ConvertsVoiceNotesAndMusicToAacInM4a) {
    struct Case {
        const char* file;
        const char* extension;
    };
    // Keep's voice notes are raw AMR-NB under a .3gp name; real 3GP files hold AMR too.
    const Case cases[] = {{"voice.amr", "3gp"}, {"voice.3gp", "3gp"}, {"music.m4a", "m4a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir tmp;
        test::LogCapture log;

        const auto output = converter(log, tmp.path()).convertToM4a(bytesOf(c.file), c.extension);

        ASSERT_TRUE(output) << (log.lines.empty() ? "" : log.lines.back().text);
        EXPECT_EQ(brand(*output), "ftypM4A ");
        EXPECT_EQ(probe(*output), "aac|audio\nmov,mp4,m4a,3gp,3g2,mj2") << probe(*output);
        // The converter leaves only its output in the working folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
    }
}

TEST_F(RealFfmpeg, ShortRecordingFitsAt128) {
    test::TempDir tmp;
    test::LogCapture log;

    const auto output =
        converter(log, tmp.path()).convertToM4aUnderSize(bytesOf("voice.amr"), "3gp");

    ASSERT_TRUE(output);
    // The file name shows the bitrate, and a three-second recording is accepted at 128k.
    EXPECT_TRUE(output->filename().string().ends_with("_128k.m4a")) << *output;
    EXPECT_EQ(probe(*output), "aac|audio\nmov,mp4,m4a,3gp,3g2,mj2");
}

TEST_F(RealFfmpeg, HostileExtensionChangesNoArgument) {
    // The extension is taken from a name inside the archive, like x.3gp" -f null "y.
    test::TempDir tmp;
    test::LogCapture log;

    const auto output =
        converter(log, tmp.path()).convertToM4a(bytesOf("voice.amr"), "3gp\" -f null \"y");

    ASSERT_TRUE(output);
    // Despite the quotes in the extension, the real run still produces AAC audio.
    EXPECT_EQ(probe(*output), "aac|audio\nmov,mp4,m4a,3gp,3g2,mj2");

    // The same names reach a program that shows its arguments as exactly nine of them.
    const FfmpegRunner printer(script(tmp, "ffmpeg", kPrintArguments).string());
    std::vector<std::string> lines;
    AudioConverter showing(
        log.function(),
        [&](const std::string& line) {
            lines.push_back(printer.run(line).logs);
            // The reply reports failure, and each conversion runs the program once, as the two
            // collected logs show.
            return Map{{"returnCode", 1}, {"logs", ""}};
        },
        tmp.path());
    showing.convertToM4a(bytesOf("voice.amr"), "3gp\" -f null \"y");
    showing.convertToM4a(bytesOf("voice.amr"), "3 gp");
    ASSERT_EQ(lines.size(), 2u);
    const std::string dir = tmp.path().string();
    // Quotes, blanks and hyphens do not survive into the input name's extension. The hostile
    // extension ends the file name as 3gpfnully, and "3 gp" ends it as 3gp.
    for (const auto& [printed, extension] :
         {std::pair{lines[0], std::string("3gpfnully")}, std::pair{lines[1], std::string("3gp")}}) {
        std::vector<std::string> shown;  // the printer writes "[<argument>]\n" for each
        std::size_t start = 0;
        for (std::size_t end; (end = printed.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // Strips the brackets: for "[-i]\n" beginning at start, the text from start + 1 of
            // length end - start - 2 is -i.
            shown.push_back(printed.substr(start + 1, end - start - 2));
        }
        // Eleven arguments: the two the runner adds, -i, the input, the six options and the
        // output.
        ASSERT_EQ(shown.size(), 11u) << printed;
        EXPECT_EQ(shown[2], "-i");
        EXPECT_TRUE(shown[3].starts_with(dir + "/input_")) << shown[3];
        EXPECT_TRUE(shown[3].ends_with("." + extension)) << shown[3];
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 4, shown.begin() + 10),
                  (std::vector<std::string>{"-c:a", "aac", "-b:a", "128k", "-vn", "-y"}));
    }
}

TEST_F(RealFfmpeg, ReturnCode255CountsAsSuccess) {
    // The script's loop leaves last set to the final argument, the output path, which it fills
    // with three bytes before exiting with 255.
    test::TempDir tmp;
    // Writes its last argument, the output, then ends as FFmpeg does when interrupted.
    const FfmpegRunner interrupted(
        script(tmp, "ffmpeg", "for last; do :; done; printf m4a > \"$last\"; exit 255").string());
    test::LogCapture log;
    AudioConverter converter(
        log.function(), [&](const std::string& line) { return replyOf(interrupted.run(line)); },
        tmp.path());

    const auto output = converter.convertToM4a(bytesOf("voice.amr"), "3gp");

    // Code 255 with a written file counts as success, and the output is the script's three bytes.
    ASSERT_TRUE(output);
    EXPECT_EQ(fs::file_size(*output), 3u);
}

}  // namespace
}  // namespace quillbarge
