/*
 * Tests handleToken and initDeepLinks. handleToken stores a link's token as the Notion secret only
 * when the scheme matches in any case and the state is an unused nonce from LoginNonces.
 * initDeepLinks takes links from the platform source's launch link, from the program arguments and
 * from later links through the handler it subscribes. FakeLinks replaces the platform source, so a
 * test sets the launch link and calls the subscribed handler itself. An ignored link must leave
 * exactly one stderr line without the token or the state, and nothing on stdout.
 */
#include "app/helpers/deep_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "app/data/user_inputs.h"
#include "app/helpers/login_nonces.h"
#include "platform/deep_link_source.h"

namespace quillbarge {
namespace {

constexpr char token[] = "tok-8c1e77";
constexpr char before[] = "secret-before";

// Stands in for the platform's link source: a launch link, and later links on demand.
class FakeLinks : public platform::DeepLinkSource {
  public:
    std::optional<QUrl> launch;
    LinkHandler handler;

    std::optional<QUrl> launchLink() override { return launch; }
    // Keeps the handler, so a test can call it as if a link arrived while the program runs.
    void subscribe(LinkHandler h) override { handler = std::move(h); }
};

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(HandleToken, StoresOnlyATokenOfOurSchemeThatComesWithAnIssuedState) {
    // "{state}" becomes a nonce issued for this row; "{token}" the token.
    struct Row {
        const char* link;
        std::optional<QString> stored;  // nothing: the secret stays as it was
    };
    // Accepted: the scheme in any case, any host or path, and parameters in either order. An empty
    // token stores an empty secret. %20 and %2B decode, but a literal + stays +, so " a+b+c "
    // keeps its spaces. Rejected: another scheme or a longer one, a missing token or state, an
    // empty state, a well-formed state never issued, and an issued state with a character added.
    const Row rows[] = {
        {"quillbarge://auth?token={token}&state={state}", QString::fromLatin1(token)},
        {"QUILLBARGE://auth?token={token}&state={state}", QString::fromLatin1(token)},
        {"QuillBarge://other/path?state={state}&token={token}", QString::fromLatin1(token)},
        {"quillbarge://auth?token=&state={state}", QString()},
        {"quillbarge://auth?token=%20a%2Bb+c%20&state={state}", QStringLiteral(" a+b+c ")},
        {"https://auth?token={token}&state={state}", std::nullopt},
        {"quillbargex://auth?token={token}&state={state}", std::nullopt},
        {"quillbarge://auth", std::nullopt},
        {"quillbarge://auth?state={state}", std::nullopt},
        {"quillbarge://auth?token={token}", std::nullopt},
        {"quillbarge://auth?token={token}&state=", std::nullopt},
        {"quillbarge://auth?token={token}&state=AAAAAAAAAAAAAAAAAAAAAA", std::nullopt},
        {"quillbarge://auth?token={token}&state={state}x", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        UserInputs inputs;
        inputs.setNotionSecret(QString::fromLatin1(before));
        LoginNonces nonces;
        const QString state = nonces.issue();
        QString text = QString::fromLatin1(row.link);
        text.replace(QStringLiteral("{token}"), QString::fromLatin1(token))
            .replace(QStringLiteral("{state}"), state);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        handleToken(QUrl(text), inputs, nonces);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(inputs.notionSecret(), row.stored.value_or(QString::fromLatin1(before)));
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.find(token), std::string::npos) << err;
        EXPECT_EQ(err.find(state.toStdString()), std::string::npos) << err;
        // One line for each ignored link, none for a stored one.
        EXPECT_EQ(lineCount(err), row.stored ? 0 : 1) << "one line per ignored link: " << err;
    }
}

// The state was taken by the first link, so the same state with a new token is ignored and logged.
TEST(HandleToken, ANonceIsUsedOnce) {
    UserInputs inputs;
    LoginNonces nonces;
    const QString state = nonces.issue();
    handleToken(QUrl(QStringLiteral("quillbarge://a?token=first&state=") + state), inputs, nonces);
    ASSERT_EQ(inputs.notionSecret(), QStringLiteral("first"));

    testing::internal::CaptureStderr();
    handleToken(QUrl(QStringLiteral("quillbarge://a?token=second&state=") + state), inputs, nonces);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(inputs.notionSecret(), QStringLiteral("first"));
    EXPECT_EQ(lineCount(err), 1);
}

// A link without a token must not use up the nonce, or the real answer that follows would be
// refused.
TEST(HandleToken, ALinkWithoutTokenLeavesTheNonceForTheRealAnswer) {
    UserInputs inputs;
    LoginNonces nonces;
    const QString state = nonces.issue();
    testing::internal::CaptureStderr();
    handleToken(QUrl(QStringLiteral("quillbarge://a?state=") + state), inputs, nonces);
    testing::internal::GetCapturedStderr();
    handleToken(QUrl(QStringLiteral("quillbarge://a?token=t&state=") + state), inputs, nonces);
    EXPECT_EQ(inputs.notionSecret(), QStringLiteral("t"));
}

class InitDeepLinks : public testing::Test {
  protected:
    InitDeepLinks() : app(AppServices{}) {}

    // Issues the nonce from the app's own LoginNonces, so handleToken accepts the link.
    QString link(const QString& scheme, const QString& secret) {
        return scheme + QStringLiteral("://auth?token=") + secret + QStringLiteral("&state=") +
               app.loginNonces().issue();
    }

    AppContext app;
    std::shared_ptr<FakeLinks> links = std::make_shared<FakeLinks>();
};

TEST_F(InitDeepLinks, TakesTheFirstArgumentThatStartsWithTheSchemeInLowerCase) {
    struct Row {
        QStringList arguments;
        QString stored;
    };
    // Only an argument whose text starts with the lowercase scheme is taken, and only the first of
    // them. An uppercase scheme, or an argument with text before the scheme, leaves the secret
    // empty.
    const std::vector<Row> rows = {
        {{QStringLiteral("--verbose"), link(QStringLiteral("quillbarge"), QStringLiteral("a")),
          link(QStringLiteral("quillbarge"), QStringLiteral("b"))},
         QStringLiteral("a")},
        {{link(QStringLiteral("QUILLBARGE"), QStringLiteral("c"))}, QString()},
        {{QStringLiteral("x quillbarge://auth?token=d")}, QString()},
        {{}, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        // The same app serves every row, so the secret is reset first.
        app.userInputs()->setNotionSecret({});
        testing::internal::CaptureStderr();
        initDeepLinks(row.arguments, app, links);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(app.userInputs()->notionSecret(), row.stored);
    }
}

TEST_F(InitDeepLinks, TheLaunchLinkComesFirstThenTheArgumentThenLaterLinks) {
    // The launch link comes from the source, not from argument matching, so its uppercase scheme
    // is accepted.
    links->launch = QUrl(link(QStringLiteral("QUILLBARGE"), QStringLiteral("launch")));
    QStringList seen;
    QObject::connect(app.userInputs(), &UserInputs::changed,
                     [&] { seen.append(app.userInputs()->notionSecret()); });

    initDeepLinks({link(QStringLiteral("quillbarge"), QStringLiteral("argument"))}, app, links);
    // The launch link is handled before the argument: each emits changed, in that order.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("launch"), QStringLiteral("argument")}));

    ASSERT_TRUE(links->handler);
    // The subscribed handler routes a later link to the same store.
    links->handler(QUrl(link(QStringLiteral("quillbarge"), QStringLiteral("later"))));
    EXPECT_EQ(app.userInputs()->notionSecret(), QStringLiteral("later"));
}

TEST_F(InitDeepLinks, AnArgumentThatDoesNotParseLeavesOneLineWithoutItsTextAndGoesOn) {
    // The space inside the host makes the URL fail to parse.
    const QString broken = QStringLiteral("quillbarge://au th?token=hidden-token");
    testing::internal::CaptureStderr();
    initDeepLinks({broken}, app, links);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(err), 1);
    EXPECT_EQ(err.find("hidden-token"), std::string::npos) << err;
    EXPECT_EQ(app.userInputs()->notionSecret(), QString());
    // Handling goes on after the bad argument: the subscription is still made.
    EXPECT_TRUE(links->handler) << "later links are still taken";
}

}  // namespace
}  // namespace quillbarge
