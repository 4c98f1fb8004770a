#pragma once

// Offers a text to other programs. On the desktop this opens a new mail with the subject
// and the text; failures reach the console only.

#include <memory>

#include <QString>

namespace quillbarge::platform {

class UrlLauncher;

class ShareAction {
  public:
    virtual ~ShareAction() = default;
    virtual void share(const QString& text, const QString& subject) = 0;

    // Shares through a mailto: address opened by the launcher.
    static std::shared_ptr<ShareAction> system(std::shared_ptr<UrlLauncher> launcher);
};

}  // namespace quillbarge::platform
