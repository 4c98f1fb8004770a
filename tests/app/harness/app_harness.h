#pragma once

// Drives the real application views under the offscreen platform: starts the root view
// as the program does; WindowDriver finds items by objectName, clicks them and waits for
// conditions.

#include <memory>

#include <QQuickView>
#include <QStringList>

#include "app/app_context.h"
#include "tests/app/harness/window_driver.h"

namespace quillbarge::test {

class AppHarness : public WindowDriver {
  public:
    // Starts the application in an offscreen view of the launcher's size.
    explicit AppHarness(QStringList arguments = {}, AppServices services = {});
    ~AppHarness();

    QQuickView& view() { return *view_; }
    AppContext& app() { return *context_; }
    UserInputs& inputs() { return *context_->userInputs(); }

  private:
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<AppContext> context_;
};

}  // namespace quillbarge::test
