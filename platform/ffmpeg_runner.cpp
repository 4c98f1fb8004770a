/*
 * Runs the ffmpeg program without a shell. An argument line is split into arguments, put after
 * fixed leading flags, and given to a QProcess with merged output and the null device as input.
 * initialise() finds the program on PATH once and caches the runner. run() blocks until the
 * process ends, while start() reports through a callback from the context's event loop. Both turn
 * the ended or failed process into an FfmpegResult through the same helpers.
 */
#include "platform/ffmpeg_runner.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace quillbarge::platform {

namespace {

// Before the caller's arguments: no banner in the log, and never wait for keyboard input.
const QStringList& leadingArguments() {
    static const QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")};
    return arguments;
}

void prepare(QProcess& process, const std::string& program, const std::string& line) {
    QStringList arguments = leadingArguments();
    for (const std::string& argument : splitArgumentLine(line)) {
        arguments << QString::fromStdString(argument);
    }
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    // Merging the channels lets readAll() in finished() return standard error and standard output
    // together as one log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
}

FfmpegResult failedToStart(QProcess& process) {
    return {-1, "FFmpeg could not be started: " + process.errorString().toStdString()};
}

FfmpegResult finished(QProcess& process) {
    const std::string output = process.readAll().toStdString();
    if (process.exitStatus() == QProcess::CrashExit) {
        return {-1, "FFmpeg crashed: " + process.errorString().toStdString() + "\n" + output};
    }
    const int code = process.exitCode();
    // Output is kept only for a nonzero code, so a successful run gives an empty log however much
    // it printed.
    return {code, code == 0 ? std::string() : output};
}

}  // namespace

std::vector<std::string> splitArgumentLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // also true for an argument that is an empty pair of quotes
    bool quoted = false;
    // Example: a b "c d" "" gives a, b, c d and an empty argument. The quotes keep the blank
    // inside c d, and the empty pair still sets inArgument. An unclosed quote runs to the end of
    // the line.
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

const FfmpegRunner& FfmpegRunner::initialise() {
    static std::mutex mutex;
    // The mutex guards only this optional. When find() throws, the optional stays empty, so the
    // next call searches PATH again.
    static std::optional<FfmpegRunner> runner;
    std::lock_guard lock(mutex);
    if (!runner) {
        runner.emplace(find());
    }
    return *runner;
}

FfmpegRunner FfmpegRunner::find(const std::string& programName) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(programName));
    if (path.isEmpty()) {
        throw FfmpegUnavailable("FFmpeg is not available: no program named " + programName +
                                " was found on PATH");
    }
    return FfmpegRunner(path.toStdString());
}

FfmpegRunner::FfmpegRunner(std::string program) : program_(std::move(program)) {}

FfmpegResult FfmpegRunner::run(const std::string& line) const {
    QProcess process;
    prepare(process, program_, line);
    process.start();
    if (!process.waitForStarted(-1)) {
        return failedToStart(process);
    }
    process.waitForFinished(-1);
    return finished(process);
}

void FfmpegRunner::start(const std::string& line, QObject* context,
                         std::function<void(FfmpegResult)> done) const {
    // Owned by the context and deleted once it has reported. When the context goes first,
    // the program is ended and nothing is reported.
    auto* process = new QProcess(context);
    prepare(*process, program_, line);
    // A program that cannot start reports only the error; every other run ends with
    // finished(), which the kill below also causes. done is called at most once.
    auto reported = std::make_shared<bool>(false);
    // The destroyed handler below also sets the shared flag. That silences report, so the
    // finished() caused by the kill is ignored.
    auto report = [process, reported, done = std::move(done)](FfmpegResult result) {
        if (*reported) {
            return;
        }
        *reported = true;
        // The object is deleted later rather than at once, because report runs inside a signal
        // that this process emitted.
        process->deleteLater();
        done(std::move(result));
    };
    // This runs while the context is being destroyed, before its children, this process among
    // them, are deleted. It waits for the kill, so the program has ended before the QProcess goes.
    QObject::connect(context, &QObject::destroyed, process, [process, reported] {
        *reported = true;
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(-1);
        }
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         // Only a failed start is reported here; other errors, such as a crash,
                         // are left to the finished() handler.
                         if (error == QProcess::FailedToStart) {
                             report(failedToStart(*process));
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int, QProcess::ExitStatus) { report(finished(*process)); });
    process->start();
}

}  // namespace quillbarge::platform
