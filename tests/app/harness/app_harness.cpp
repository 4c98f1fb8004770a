#include "tests/app/harness/app_harness.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/app_main.h"
#include "platform/background_threads.h"

namespace quillbarge::test {

AppHarness::AppHarness(QStringList arguments, AppServices services, QSize windowSize)
    : view_(std::make_unique<QQuickView>()) {
    setWindow(view_.get());
    view_->setGeometry(QRect(QPoint(10, 10), windowSize));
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
    // What the launcher does before the application object goes; here it also keeps a
    // test's background work from reaching into the next test.
    platform::endBackgroundThreads();
}

void AppHarness::connectToNotion(const std::string& secret, const std::string& pageId) {
    QString plainId = QString::fromStdString(pageId);
    plainId.remove(QLatin1Char('-'));
    inputs().setNotionSecret(QString::fromStdString(secret));
    inputs().setNotionPageURI(QStringLiteral("https://www.notion.so/Keep-Imports-") + plainId);
}

}  // namespace quillbarge::test
