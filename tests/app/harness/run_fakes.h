#pragma once

// Stand-ins for the Copy notes screen's facilities: a keep-awake lock that records its
// calls, an exit that records its code, and a scripted upload worker that the test
// speaks for.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "app/screens/run_screen.h"
#include "engine/data/message.h"
#include "platform/keep_awake.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {

class RecordingKeepAwake : public platform::KeepAwake {
  public:
    void setEnabled(bool on) override { calls.push_back(on); }
    bool on() const { return !calls.empty() && calls.back(); }

    std::vector<bool> calls;
};

// The facilities for copy runs against a Notion stand-in at that address: temporary and
// documents folder in `folder`, a keep-awake lock that records, an exit that does nothing.
inline AppServices standInRunServices(const std::string& notionApiBase,
                                      const std::filesystem::path& folder) {
    AppServices services;
    services.notionApiBase = notionApiBase;
    services.temporaryDir = QString::fromStdString(folder.string());
    services.documentsDir = QString::fromStdString(folder.string());
    services.keepAwake = std::make_shared<RecordingKeepAwake>();
    services.endProcess = [](int) {};
    return services;
}

// A worker that sends its command port, records every command it receives and sends the
// screen whatever the test gives it. It ends when killed or when told to (end()).
class ScriptedWorker {
  public:
    ScriptedWorker() : shared_(std::make_shared<Shared>()) {}

    // For AppServices::uploadWorkerEntry. With sendCommandPort false the worker's first
    // message is a text instead of its command port.
    std::function<void(const SendPort&)> entry(bool sendCommandPort = true) const {
        return [shared = shared_, sendCommandPort](const SendPort& ui) {
            ReceivePort commands;
            {
                std::lock_guard lock(shared->mutex);
                shared->ui = ui;
                shared->commands = commands.sendPort();
            }
            if (sendCommandPort) {
                ui.send(Value(commands.sendPort()));
            } else {
                ui.send(Value("hello"));
            }
            while (auto message = commands.receive()) {
                if (message->is<std::string>()) {
                    return;  // end()
                }
                if (message->is<Map>()) {
                    std::lock_guard lock(shared->mutex);
                    shared->received.push_back(message->as<Map>());
                }
            }
        };
    }

    bool started() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->ui.has_value();
    }
    // Sends a message to the screen as the worker.
    void send(Value message) const {
        std::lock_guard lock(shared_->mutex);
        shared_->ui->send(std::move(message));
    }
    // The RunnerCommand of every command received so far, in order.
    std::vector<RunnerCommand> commands() const {
        std::lock_guard lock(shared_->mutex);
        std::vector<RunnerCommand> out;
        for (const Map& m : shared_->received) {
            out.push_back(m.at("command").as<RunnerCommand>());
        }
        return out;
    }
    std::vector<Map> received() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->received;
    }
    // The worker's entry returns without a final status.
    void end() const {
        std::lock_guard lock(shared_->mutex);
        shared_->commands->send(Value("end"));
    }

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::optional<SendPort> ui;
        std::optional<SendPort> commands;
        std::vector<Map> received;
    };
    std::shared_ptr<Shared> shared_;
};

// Waits until the screen's run has written "Upload complete!" and has ended.
inline bool waitForCompletedRun(const RunScreenState& run) {
    const bool complete = waitUntil(
        [&] {
            for (const LogRecordPtr& record : run.logRecords()) {
                if (record->message == QLatin1String("Upload complete!")) {
                    return true;
                }
            }
            return false;
        },
        120000);
    return complete && waitUntil([&] { return !run.runInProgress(); }, 60000);
}

}  // namespace quillbarge::test
