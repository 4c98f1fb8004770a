#include "tests/app/harness/app_harness.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/app_main.h"

namespace quillbarge::test {

AppHarness::AppHarness(QStringList arguments, AppServices services)
    : view_(std::make_unique<QQuickView>()) {
    setWindow(view_.get());
    view_->setGeometry(10, 10, 1280, 720);
    context_ = appMain(*view_, arguments, std::move(services));
    if (!context_) {
        ADD_FAILURE() << "the root view did not load";
        return;
    }
    view_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
}

AppHarness::~AppHarness() {
    // The view goes first: its items refer to the context.
    view_.reset();
    context_.reset();
}

}  // namespace quillbarge::test
