#pragma once

// A URL launcher that opens nothing and records what it was asked to open.

#include <memory>

#include <QList>
#include <QUrl>

#include "platform/url_launcher.h"

namespace quillbarge::test {

class RecordingUrlLauncher : public platform::UrlLauncher {
  public:
    bool canLaunch(const QUrl&) const override { return launchable; }
    bool launch(const QUrl& url) override {
        launched.append(url);
        return launchable;
    }

    bool launchable = true;
    QList<QUrl> launched;
};

}  // namespace quillbarge::test
