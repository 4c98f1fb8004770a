#pragma once

// Drives the real application views under the offscreen platform: starts the root view
// as the program does; WindowDriver finds items by objectName, clicks them and waits for
// conditions.

#include <memory>
#include <string>

#include <QQuickView>
#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QStringList>

#include "app/app_context.h"
#include "tests/app/harness/window_driver.h"

namespace quillbarge::test {

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const QByteArray& value) : name_(name) {
        qputenv(name_, value);
    }
    ~EnvironmentOverride() { qunsetenv(name_); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    const char* name_;
};

class AppHarness : public WindowDriver {
  public:
    // The launcher's window size in units of 96 DPI.
    static constexpr QSize launcherSize{1280, 720};

    // Starts the application in an offscreen view of the given size (the launcher's by
    // default).
    explicit AppHarness(QStringList arguments = {}, AppServices services = {},
                        QSize windowSize = launcherSize);
    ~AppHarness();

    QQuickView& view() { return *view_; }
    AppContext& app() { return *context_; }
    UserInputs& inputs() { return *context_->userInputs(); }

    // Stores what a verified Notion connection leaves in UserInputs: the secret, and the
    // web address of the shared page with that (dashed or plain) id.
    void connectToNotion(const std::string& secret, const std::string& pageId);

  private:
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<AppContext> context_;
};

}  // namespace quillbarge::test
