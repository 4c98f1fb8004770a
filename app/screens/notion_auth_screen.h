#pragma once

// The Notion connection: a browser login through Notion's authorization page, or a pasted
// token, verified with a Notion search whose first page (that is no database row) becomes
// the import's parent page. The search runs in a worker of its own and reports through a
// port; leaving the screen kills the worker (its HTTP transfer aborts and the service is
// closed), and an outcome that arrives after "Back" changes nothing.
//
// The browser login is offered only in builds that name the OAuth client and relay.
//
// The state watches UserInputs: a token that arrives by deep link while the screen exists
// (also beneath later screens) fills the field and is verified at once, and so is a field
// whose text had blanks at either end.

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/screen_state.h"
#include "engine/helpers/json.h"

namespace quillbarge {

// What a verification's search gave, decided off the user-interface thread.
struct TokenCheck {
    enum class Kind { page, noPages, noUrl, failed };
    Kind kind = Kind::failed;
    // For `page`: the chosen page's "url" as Notion gave it (normally a text).
    Json url;
    // For `failed`: the failure's text form.
    std::string failure;
};

// Picks the parent page from one page of Notion's search answer: the first result whose
// parent is not a database (database rows, such as the notes of an earlier import, are
// skipped). Throws when "results" is neither a list nor absent or null.
TokenCheck pageFromSearch(const Json& answer);

// Runs the search for the token against the base address, reading its answer pages one
// after another until one holds a page that is no database row (`noPages` only when none
// does), and closes the service.
TokenCheck checkToken(const std::string& token, const std::string& baseUrl, int timeoutSeconds);

class NotionAuthScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString tokenText READ tokenText NOTIFY tokenTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Empty when there is no error line.
    Q_PROPERTY(QString tokenError READ tokenError NOTIFY tokenErrorChanged)
    // The build names the OAuth client and relay, so "Login with Notion" can work.
    Q_PROPERTY(bool loginAvailable READ loginAvailable NOTIFY appChanged)
    // The instructions: the browser login first, or the pasted secret alone.
    Q_PROPERTY(QString instructionsAsset READ instructionsAsset NOTIFY appChanged)

  public:
    explicit NotionAuthScreenState(QObject* parent = nullptr);
    ~NotionAuthScreenState() override;

    const QString& tokenText() const { return tokenText_; }
    bool busy() const { return busy_; }
    const QString& tokenError() const { return tokenError_; }
    bool loginAvailable() const;
    QString instructionsAsset() const;

    // How long a verification's search waits for Notion's answer (30 seconds unless a test
    // shortens it).
    void setSearchTimeoutSeconds(int seconds) { searchTimeoutSeconds_ = seconds; }

    // Verifications whose search has not returned yet, in the whole process (for tests
    // that wait until a search has ended).
    static int verificationsRunning() { return running_.load(); }

    // Every change of the token field's text.
    Q_INVOKABLE void editToken(const QString& text);
    // "Login with Notion".
    Q_INVOKABLE void loginWithNotion();
    // "Takeout archives": verifies the field's token and goes on when it is good.
    Q_INVOKABLE void verifyAndProceed();
    // "Back": ends every verification; nothing of them is stored or shown afterwards.
    Q_INVOKABLE void back();

  signals:
    void tokenTextChanged();
    void busyChanged();
    void tokenErrorChanged();

  protected:
    void ready() override;

  private:
    struct Verification;

    void onUserInputsChanged();
    void endVerification(Verification* verification);
    void finishVerification(const QString& token, const TokenCheck& check);
    void setTokenText(const QString& text);
    void setBusy(bool busy);
    void setTokenError(const QString& error);

    static std::atomic<int> running_;

    int searchTimeoutSeconds_ = 30;
    // Set by "Back": the screen is on its way out.
    bool left_ = false;
    std::list<std::unique_ptr<Verification>> verifications_;
    QString tokenText_;
    bool busy_ = false;
    QString tokenError_;
};

}  // namespace quillbarge
