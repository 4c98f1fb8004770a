#pragma once

// Opens addresses in the application that the desktop assigns to their scheme (the
// default browser for web addresses, the mail program for mailto:).

#include <memory>

#include <QUrl>

namespace quillbarge::platform {

class UrlLauncher {
  public:
    virtual ~UrlLauncher() = default;
    // Whether a handler exists for the address's scheme.
    virtual bool canLaunch(const QUrl& url) const = 0;
    // False when the desktop refused to open it.
    virtual bool launch(const QUrl& url) = 0;

    // The desktop's launcher.
    static std::shared_ptr<UrlLauncher> system();
};

}  // namespace quillbarge::platform
