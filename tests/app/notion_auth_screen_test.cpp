/*
 * Drives the Notion token screen through the app harness against a NotionStandIn server, which
 * records every request and answers with faults the tests queue. Each fixture test pushes
 * /notion-auth, types or pastes a token, presses the proceed button and then checks four things:
 * the error line, the stored inputs, the navigator stack and the search requests the server saw.
 * The fixture's services point the app at the server's base URL and at a recording launcher, so no
 * browser opens and the OAuth address can be read back. A check can still be running after its
 * click returns, so tests wait on NotionAuthScreenState::verificationsRunning() and on the screen
 * before asserting. Two plain tests cover the login settings and pageFromSearch on its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>

#include "app/screens/notion_auth_screen.h"
#include "engine/services/notion_api_service.h"
#include "platform/background_threads.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/recording_url_launcher.h"
#include "tests/support/notion_stand_in.h"

namespace quillbarge::test {
namespace {

// The error line expected whenever a search answer yields no usable page: no results at all, or
// results that are only database rows, on one answer page or spread over several.
const QString noPagesText = QStringLiteral(
    "No pages found. Make sure you gave access to at least one page in the Notion auth screen.");

// services() runs inside harness_'s initializer and reads clientId, relayUrl, stand_ and
// launcher_; all four are declared before harness_, so they are already built when it runs.
class NotionAuthScreenTest : public ::testing::Test {
  protected:
    // The harness goes before the stand-in, and with it every search that still runs.
    NotionAuthScreenTest()
        : launcher_(std::make_shared<RecordingUrlLauncher>()), harness_({}, services()) {}

    // Builds the services the harness starts with: the recording launcher, the server's base URL
    // for Notion calls, and the OAuth client id and relay URL that turn the browser login on
    // (TheLoginIsOfferedOnlyWithLoginSettings shows both are needed).
    AppServices services() {
        AppServices s;
        s.urlLauncher = launcher_;
        s.notionApiBase = stand_.baseUrl();
        s.notionOAuthClientId = clientId;
        s.notionOAuthRelayUrl = relayUrl;
        return s;
    }

    // Holds a slash and a space so the deep-link test can check that both are percent-encoded in
    // the authorize address, as client%2Fid%201.
    const QString clientId = QStringLiteral("client/id 1");
    // Carries a query of its own, so its ?, = and : must all be encoded inside redirect_uri rather
    // than read as part of the outer query.
    const QString relayUrl = QStringLiteral("https://relay.example/notion?x=1");

    // Pushes the auth screen, waits for the stack to settle and returns the screen's state object,
    // or null when no screen is current; callers assert it is not null before use.
    NotionAuthScreenState* open() {
        harness_.app().navigator()->push(QStringLiteral("/notion-auth"));
        EXPECT_TRUE(harness_.waitForStackIdle());
        QQuickItem* screen = harness_.currentScreen();
        return screen ? screen->findChild<NotionAuthScreenState*>() : nullptr;
    }

    // Key presses of the text's characters (ASCII) on the focused item.
    void typeKeys(const QString& text) {
        for (QChar c : text) {
            // The key goes to the view and from there to whichever item has active focus, so the
            // field must have been clicked first.
            QTest::keyClick(&harness_.view(), c.toLatin1());
        }
    }

    // Types at the end of the token field.
    void type(const QString& text) {
        // The click gives the field focus; End then moves the cursor past any text already there,
        // so a token already typed is extended rather than split.
        harness_.click(harness_.waitFor(QStringLiteral("tokenField")));
        QTest::keyClick(&harness_.view(), Qt::Key_End);
        typeKeys(text);
    }

    void replaceToken(const QString& text) {
        harness_.click(harness_.waitFor(QStringLiteral("tokenField")));
        // Ctrl+A selects all the field's text, so the first typed key replaces it; used when an
        // earlier step left a token in the field.
        QTest::keyClick(&harness_.view(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(text);
    }

    // The navigator's routes, bottom first; with the welcome screen at "/", one open auth screen
    // gives {"/", "/notion-auth"} and a successful check adds "/file-selection" on top.
    QStringList stack() { return harness_.app().navigator()->stack(); }

    // Waits until the verification has ended and its outcome reached the screen.
    bool waitForVerification() {
        // The count is static and covers every NotionAuthScreenState, so a search left over from
        // an earlier row also holds this wait.
        return waitUntil([&] {
            return NotionAuthScreenState::verificationsRunning() == 0 &&
                   !harness_.find(QStringLiteral("verifyingIndicator"));
        });
    }

    // The helper text under the field carries both the hint and any error, so tests compare it to
    // exact text or look for "Error" in it.
    QString errorLine() { return harness_.textOf(QStringLiteral("tokenHelperText")); }

    // Serves the app's Notion calls, records each request and answers queued faults in the order
    // they were injected.
    NotionStandIn stand_;
    // Shared with the app; tests set launchable and read launched.
    std::shared_ptr<RecordingUrlLauncher> launcher_;
    // Declared last, so it is destroyed first, while stand_ still exists.
    AppHarness harness_;
};

TEST_F(NotionAuthScreenTest, SearchAnswersThatLeadNowhereShowTheirErrorLineAndStoreNothing) {
    // A results list of two pages whose parents are a database and a data source; the rows splice
    // it into whole answers with or without paging fields, and expect both entries to be passed
    // over as no shared page.
    const std::string rowsOnly =
        R"("results":[{"object":"page","url":"https://a",)"
        R"("parent":{"type":"database_id","database_id":"d"}},{"object":"page",)"
        R"("url":"https://b","parent":{"type":"data_source_id","data_source_id":"s"}}])";
    struct Row {
        const char* name;
        // The answers to the row's searches, in order.
        std::vector<StandInFault> answers;
        // The exact error line the row must end with.
        QString error;
        // The start_cursor of each search after the first.
        std::vector<std::string> cursors;
    };
    // Rows in order: no answer injected, so the server answers from its own pages, of which this
    // test added none; a workspace page with no url; database rows only; the same over two answer
    // pages joined by the cursor "second-page"; and has_more true with a null next_cursor, which
    // ends in an error instead of another search.
    const Row rows[] = {
        {"no pages", {}, noPagesText, {}},
        {"a first page without url",
         {StandInFault::respond(200, R"({"object":"list","results":[{"object":"page","id":"x",)"
                                     R"("parent":{"type":"workspace","workspace":true}}]})")},
         QStringLiteral("Could not find page URL."),
         {}},
        {"only database rows", {StandInFault::respond(200, "{" + rowsOnly + "}")}, noPagesText, {}},
        {"only database rows, over two answer pages",
         {StandInFault::respond(
              200, "{" + rowsOnly + R"(,"has_more":true,"next_cursor":"second-page"})"),
          StandInFault::respond(200, "{" + rowsOnly + R"(,"has_more":false,"next_cursor":null})")},
         noPagesText,
         {"second-page"}},
        {"more to read but no cursor",
         {StandInFault::respond(200, "{" + rowsOnly + R"(,"has_more":true,"next_cursor":null})")},
         QStringLiteral("Error verifying token: the search answer has more pages but no "
                        "\"next_cursor\""),
         {}},
    };
    NotionAuthScreenState* state = open();
    ASSERT_NE(state, nullptr);
    // Typed once: every row presses proceed with the same token in the field, so only the injected
    // answers differ between rows.
    type(QString::fromStdString(stand_.token()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row counts only its own searches.
        stand_.clearRequests();
        for (const StandInFault& answer : row.answers) {
            // Queued answers are taken one per search in order; the two-page row queues two and
            // expects exactly two searches.
            stand_.injectFault("POST", "/v1/search", answer);
        }
        ASSERT_TRUE(harness_.clickNamed(QStringLiteral("takeoutArchivesButton")));
        // The streamed text shows the line actually on screen when it never matches.
        ASSERT_TRUE(waitUntil([&] { return errorLine() == row.error; }))
            << errorLine().toStdString();
        // Waiting for the count to reach zero as well keeps the next row's clearRequests from
        // racing a search that is still finishing.
        ASSERT_TRUE(waitForVerification());
        EXPECT_FALSE(state->busy());
        EXPECT_TRUE(harness_.inputs().notionPageURI().isEmpty());
        // The auth screen stays on top: a failed check pushes nothing.
        EXPECT_EQ(stack(), (QStringList{QStringLiteral("/"), QStringLiteral("/notion-auth")}));
        const auto searches = stand_.requests("POST", "/v1/search");
        // One search plus one per cursor: two for the two-page row and one for every other row,
        // including the has_more row without a cursor.
        ASSERT_EQ(searches.size(), row.cursors.size() + 1);
        // A row's first search never names a start_cursor.
        EXPECT_FALSE(searches[0].json->contains("start_cursor"));
        for (std::size_t i = 0; i < row.cursors.size(); ++i) {
            EXPECT_EQ(searches[i + 1].json->value("start_cursor", ""), row.cursors[i]);
        }
    }
}

TEST_F(NotionAuthScreenTest, TheTokenIsHiddenUntilShownAndLinesUpWithItsLabel) {
    open();
    type(QStringLiteral("secret_abc"));
    QQuickItem* field = harness_.find(QStringLiteral("tokenField"));
    ASSERT_NE(field, nullptr);
    // echoMode reads back as a plain int, so the enum values are compared as numbers.
    const int password = 2;  // TextInput.Password
    const int normal = 0;    // TextInput.Normal
    EXPECT_EQ(field->property("echoMode").toInt(), password);
    // While masked, displayText shows mask characters rather than the typed token.
    EXPECT_NE(field->property("displayText").toString(), QStringLiteral("secret_abc"));

    // The first press shows the token, the second hides it again.
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("showTokenButton")));
    EXPECT_EQ(field->property("echoMode").toInt(), normal);
    EXPECT_EQ(field->property("displayText").toString(), QStringLiteral("secret_abc"));
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("showTokenButton")));
    EXPECT_EQ(field->property("echoMode").toInt(), password);
    // Showing and hiding changes only the display; the stored secret is the typed text throughout.
    EXPECT_EQ(harness_.inputs().notionSecret(), QStringLiteral("secret_abc"));

    // The label, the text and the hint start at the same place.
    const auto textStart = [](QQuickItem* item) {
        // An item's text starts at its left edge plus its leftPadding, mapped to scene x, so
        // label, field and hint are compared even when their paddings differ.
        return item->mapToScene(QPointF(item->property("leftPadding").toReal(), 0)).x();
    };
    EXPECT_EQ(textStart(harness_.find(QStringLiteral("tokenLabel"))), textStart(field));
    EXPECT_EQ(textStart(harness_.find(QStringLiteral("tokenHelperText"))), textStart(field));
}

// After an import of more notes than one answer page of the search holds, the newest answer
// pages hold nothing but its rows: the check reads on by the cursors until it meets the
// shared page, and no further.
TEST_F(NotionAuthScreenTest, DatabaseRowsOfAnEarlierImportAreSkippedForTheSharedPage) {
    // Pages shared before, which the search gives after the import's page.
    for (int i = 0; i < 100; ++i) {
        // 100 pages added before the import; the search gives them after the import's page, so
        // they fill an answer page the check must not ask for.
        stand_.addSharedPage("Older page " + std::to_string(i));
    }
    // The page the imports live under; it is the one the screen must find.
    const std::string shared = stand_.addSharedPage("Keep Imports");
    // A direct API client, used to build the earlier import and later to replay the searches and
    // read back their cursors.
    NotionApiService notion(stand_.token(), 5, {}, stand_.baseUrl());
    const Json database = notion.createDatabase(shared, "Keep notes");
    // 250 rows, more than two answer pages hold, so the shared page first appears on the third
    // answer page.
    for (int i = 0; i < 250; ++i) {
        const std::string title = "Copied note " + std::to_string(i);
        notion.createPage(database.at("id").get<std::string>(),
                          {{"Name", {{"title", {{{"text", {{"content", title}}}}}}}}},
                          Json::array());
    }
    // Drops the setup's own requests so that only the screen's searches are counted below.
    stand_.clearRequests();
    NotionAuthScreenState* state = open();
    ASSERT_NE(state, nullptr);
    type(QString::fromStdString(stand_.token()));
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("takeoutArchivesButton")));
    // Three routes means the check pushed /file-selection above /notion-auth; on failure the error
    // line is printed.
    ASSERT_TRUE(waitUntil([&] { return stack().size() == 3; })) << errorLine().toStdString();
    EXPECT_EQ(stack().last(), QStringLiteral("/file-selection"));
    const auto page = stand_.page(shared);
    ASSERT_TRUE(page.has_value());
    // The stored URL carries the page id with its dashes removed; an id like "ab-cd" would give
    // "abcd".
    const std::string compact = [&] {
        std::string id = page->id;
        std::erase(id, '-');
        return id;
    }();
    EXPECT_EQ(harness_.inputs().notionPageURI().toStdString(), "https://www.notion.so/" + compact);
    EXPECT_EQ(harness_.inputs().notionSecret().toStdString(), stand_.token());

    // Rows 1 to 100, 101 to 200, then the last 50 rows and the shared page; the fourth answer
    // page, of older pages, is not asked for.
    const auto searches = stand_.requests("POST", "/v1/search");
    // Three searches: the fourth answer page, of older pages, is never requested.
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_FALSE(searches[0].json->contains("start_cursor"));
    // Replays the searches with the same client: each recorded search after the first must carry
    // the next_cursor of the answer before it, and every answer before the last must have had
    // has_more true.
    Json answer = notion.search();
    for (std::size_t i = 1; i < searches.size(); ++i) {
        ASSERT_EQ(answer.at("has_more"), true);
        EXPECT_EQ(searches[i].json->value("start_cursor", ""), answer.at("next_cursor"));
        answer = notion.search(answer.at("next_cursor").get<std::string>());
    }
}

TEST_F(NotionAuthScreenTest, ARefusedTokenAndATimeOutShowTheFailure) {
    stand_.addSharedPage();
    NotionAuthScreenState* state = open();
    ASSERT_NE(state, nullptr);
    // A one-second limit, so the three-second delay injected below counts as a time-out.
    state->setSearchTimeoutSeconds(1);

    // An unknown token, which the server refuses.
    type(QStringLiteral("secret_not_known"));
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("takeoutArchivesButton")));
    // The refusal's status code appears in brackets inside the error line.
    ASSERT_TRUE(waitUntil([&] { return errorLine().contains(QStringLiteral("[401]")); }));
    EXPECT_TRUE(
        errorLine().startsWith(QStringLiteral("Error verifying token: NotionApiException: ")))
        << errorLine().toStdString();
    // The error line never repeats the typed secret.
    EXPECT_FALSE(errorLine().contains(QStringLiteral("secret_not_known")));

    // A changed field clears the error line.
    type(QStringLiteral("x"));
    // After typing one more character, the line no longer holds any error text.
    EXPECT_FALSE(errorLine().contains(QStringLiteral("Error")));

    // Replaces rather than appends, since "x" was added after the unknown token.
    replaceToken(QString::fromStdString(stand_.token()));
    // Holds back the head of the next search answer past the one-second limit set above.
    stand_.injectFault("POST", "/v1/search", StandInFault::delayHead(std::chrono::seconds(3)));
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("takeoutArchivesButton")));
    // busy is set by the click itself, before any answer arrives.
    EXPECT_TRUE(state->busy());
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    EXPECT_TRUE(
        errorLine().startsWith(QStringLiteral("Error verifying token: NotionApiException: ")))
        << errorLine().toStdString();
    // A timed-out check stores no page URL.
    EXPECT_TRUE(harness_.inputs().notionPageURI().isEmpty());
}

TEST_F(NotionAuthScreenTest, APastedTokenWithATrailingBlankProceedsByItself) {
    stand_.addSharedPage();
    NotionAuthScreenState* state = open();
    const QString token = QString::fromStdString(stand_.token());
    // The secret is stored as soon as it is typed, without any check.
    type(token);
    EXPECT_EQ(harness_.inputs().notionSecret(), token);
    EXPECT_TRUE(stand_.requests("POST", "/v1/search").empty()) << "typing alone verifies nothing";

    // A trailing space, as pasting often brings, starts the check with no button press; the field
    // then holds the token without the space.
    typeKeys(QStringLiteral(" "));
    EXPECT_EQ(state->tokenText(), token) << "the field holds the stripped token";
    // The check succeeds and pushes /file-selection by itself.
    ASSERT_TRUE(waitUntil([&] { return stack().size() == 3; })) << errorLine().toStdString();
    EXPECT_EQ(stack().last(), QStringLiteral("/file-selection"));
    EXPECT_FALSE(harness_.inputs().notionPageURI().isEmpty());
}

TEST_F(NotionAuthScreenTest, ADeepLinkTokenArrivingBeneathALaterScreenIsVerifiedAndPushesOnTop) {
    stand_.addSharedPage();
    open();
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("loginWithNotionButton")));
    // The login button asked the launcher for exactly one address.
    ASSERT_EQ(launcher_->launched.size(), 1);
    const QUrl address = launcher_->launched[0];
    EXPECT_EQ(address.path(), QStringLiteral("/v1/oauth/authorize"));
    // FullyEncoded, so the comparison below sees the exact percent-encoding that was sent.
    const QString query = address.query(QUrl::FullyEncoded);
    // Collects the parameter names in order; they must be exactly these five, with none added.
    const QStringList keys = [&] {
        QStringList names;
        for (const auto& [key, value] : QUrlQuery(address).queryItems()) {
            names.append(key);
        }
        return names;
    }();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("client_id"), QStringLiteral("response_type"),
                                 QStringLiteral("owner"), QStringLiteral("redirect_uri"),
                                 QStringLiteral("state")}));
    // The state value differs on each launch, so it is read back and spliced into the expected
    // query.
    const QString nonce = QUrlQuery(address).queryItemValue(QStringLiteral("state"));
    // client/id 1 and the relay URL appear percent-encoded: "/" as %2F, space as %20, ":" as %3A,
    // "?" as %3F and "=" as %3D.
    EXPECT_EQ(query,
              QStringLiteral("client_id=client%2Fid%201&response_type=code&owner=user&redirect_uri="
                             "https%3A%2F%2Frelay.example%2Fnotion%3Fx%3D1&state=") +
                  nonce);
    // consume succeeds only for a nonce the app itself issued.
    EXPECT_TRUE(harness_.app().loginNonces().consume(nonce)) << "the state is a nonce of ours";

    // A later screen is pushed over the auth screen before the token arrives.
    harness_.app().navigator()->push(QStringLiteral("/filter"));
    ASSERT_TRUE(harness_.waitForStackIdle());
    // Storing the secret here plays the token's arrival by deep link; the auth screen underneath
    // verifies it and pushes /file-selection above /filter, leaving /filter where it was.
    harness_.inputs().setNotionSecret(QString::fromStdString(stand_.token()));
    ASSERT_TRUE(waitUntil([&] { return stack().size() == 4; })) << errorLine().toStdString();
    EXPECT_EQ(stack(), (QStringList{QStringLiteral("/"), QStringLiteral("/notion-auth"),
                                    QStringLiteral("/filter"), QStringLiteral("/file-selection")}));
}

TEST_F(NotionAuthScreenTest, ABrowserThatCannotBeOpenedShowsItsErrorLine) {
    // canLaunch and launch both report false from now on.
    launcher_->launchable = false;
    open();
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("loginWithNotionButton")));
    EXPECT_EQ(errorLine(), QStringLiteral("Could not launch browser."));
    // launch appends to launched even when it fails, so an empty list shows launch was never
    // called once canLaunch said no.
    EXPECT_TRUE(launcher_->launched.isEmpty());
}

// Once Back was pressed, a search's answer stores, shows and pushes nothing: one that is
// already on its way to the screen when Back is handled (the screen still exists during
// its pop), and one that Notion has not given yet, whose search is ended at once.
TEST_F(NotionAuthScreenTest, BackDuringTheSearchStoresShowsAndPushesNothing) {
    struct Row {
        const char* what;
        // How long the server holds back the head of the search answer.
        std::chrono::milliseconds delay;
        // Back is pressed only once the answer waits for delivery on the event loop.
        bool answeredBeforeBack;
    };
    // Zero delay lets the first row's answer finish before Back; twenty seconds outlasts any test
    // wait in the second.
    const Row rows[] = {
        {"the answer is waiting when Back is pressed", std::chrono::milliseconds(0), true},
        {"Notion answers only long after Back", std::chrono::seconds(20), false},
    };
    stand_.addSharedPage();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open();
        replaceToken(QString::fromStdString(stand_.token()));
        // The first row injects nothing, so its answer comes as fast as the server gives it.
        if (row.delay.count() > 0) {
            stand_.injectFault("POST", "/v1/search", StandInFault::delayHead(row.delay));
        }
        QQuickItem* back = harness_.waitFor(QStringLiteral("backButton"));
        QQuickItem* proceed = harness_.waitFor(QStringLiteral("takeoutArchivesButton"));
        ASSERT_TRUE(back && proceed && proceed->isEnabled());
        if (row.answeredBeforeBack) {
            // The buttons' own signals, and no event handled in between: the answer cannot
            // be delivered before Back.
            QMetaObject::invokeMethod(proceed, "clicked");
            // Spins without handling events until the search has ended, so its answer is queued
            // but not yet delivered; ten seconds bound the spin.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (NotionAuthScreenState::verificationsRunning() > 0 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            ASSERT_EQ(NotionAuthScreenState::verificationsRunning(), 0);
            // Back is handled while the answer still waits on the event loop.
            QMetaObject::invokeMethod(back, "clicked");
        } else {
            // Real clicks go through the event loop, so the search is running, its answer held
            // back twenty seconds, when Back lands.
            harness_.click(proceed);
            harness_.click(back);
        }
        // The search ends long before its answer or its 30 seconds' time-out.
        ASSERT_TRUE(waitUntil([] { return NotionAuthScreenState::verificationsRunning() == 0; }));
        ASSERT_TRUE(harness_.waitForStackIdle());
        // One more turn delivers anything still queued, such as the first row's answer, before the
        // checks.
        QCoreApplication::processEvents();
        // Only the welcome route is left: nothing was pushed over it.
        EXPECT_EQ(stack(), QStringList{QStringLiteral("/")});
        EXPECT_TRUE(harness_.inputs().notionPageURI().isEmpty());
        EXPECT_EQ(harness_.currentScreen()->objectName(), QStringLiteral("welcomeScreen"));
    }
}

// What the launcher does once its window has closed ends a search that still waits for
// Notion; nothing of it reaches the screen afterwards.
TEST_F(NotionAuthScreenTest, ASearchStillRunningEndsWithTheProgram) {
    stand_.addSharedPage();
    NotionAuthScreenState* state = open();
    ASSERT_NE(state, nullptr);
    type(QString::fromStdString(stand_.token()));
    stand_.injectFault("POST", "/v1/search", StandInFault::delayHead(std::chrono::seconds(20)));
    ASSERT_TRUE(harness_.clickNamed(QStringLiteral("takeoutArchivesButton")));
    // Waits until the server has the request, so the search is in flight when the threads are
    // ended.
    ASSERT_TRUE(waitUntil([&] { return stand_.requests("POST", "/v1/search").size() == 1; }));
    // Exactly one check is running at this point.
    EXPECT_EQ(NotionAuthScreenState::verificationsRunning(), 1);

    // Ends every background thread at once; the search still waiting for its answer is among them.
    platform::endBackgroundThreads();
    EXPECT_EQ(NotionAuthScreenState::verificationsRunning(), 0);
    // No background thread is left running.
    EXPECT_EQ(platform::BackgroundThreads::count(), 0u);
    EXPECT_TRUE(harness_.inputs().notionPageURI().isEmpty());
    // The stack is unchanged: the auth screen is still on top and nothing was pushed.
    EXPECT_EQ(stack().size(), 2);
}

// Only a build that names the OAuth client and the relay offers the browser login; the
// others lead with the pasted secret.
TEST(NotionAuthScreen, TheLoginIsOfferedOnlyWithLoginSettings) {
    struct Row {
        const char* what;
        QString clientId;
        QString relayUrl;
        bool login;
    };
    // A client id without a relay offers no login, so both settings are needed to show it.
    const Row rows[] = {
        {"both set", QStringLiteral("id"), QStringLiteral("https://relay.example"), true},
        {"neither (a default build)", QString(), QString(), false},
        {"no relay", QStringLiteral("id"), QString(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row builds its own harness with only these settings; no API base is given since
        // nothing is verified.
        AppServices services;
        services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
        services.notionOAuthClientId = row.clientId;
        services.notionOAuthRelayUrl = row.relayUrl;
        AppHarness harness({}, services);
        harness.app().navigator()->push(QStringLiteral("/notion-auth"));
        ASSERT_TRUE(harness.waitForStackIdle());
        QQuickItem* instructions = harness.waitFor(QStringLiteral("instructionsText"));
        ASSERT_TRUE(instructions);
        const QString text = instructions->property("text").toString();

        // The login button and the divider that separates it from the token route are shown
        // together or not at all.
        EXPECT_EQ(harness.find(QStringLiteral("loginWithNotionButton")) != nullptr, row.login);
        EXPECT_EQ(harness.find(QStringLiteral("loginDivider")) != nullptr, row.login);
        EXPECT_EQ(text.contains(QStringLiteral("Login with Notion")), row.login);
        // The pasted-secret route is described in every row.
        EXPECT_TRUE(text.contains(QStringLiteral("Internal Integration Secret")));
        // The hint under the field mentions the login only when the login is offered.
        EXPECT_EQ(harness.textOf(QStringLiteral("tokenHelperText")).contains(u"login"),
                  row.login);
    }
}

TEST(NotionSearchAnswer, AResultsValueThatIsNoListFails) {
    // When present, results must be a list: a string throws, while null or a missing key counts as
    // no pages.
    EXPECT_THROW(pageFromSearch(Json{{"results", "pages"}}), std::exception);
    EXPECT_EQ(pageFromSearch(Json{{"results", nullptr}}).kind, TokenCheck::Kind::noPages);
    EXPECT_EQ(pageFromSearch(Json::object()).kind, TokenCheck::Kind::noPages);
}

}  // namespace
}  // namespace quillbarge::test
