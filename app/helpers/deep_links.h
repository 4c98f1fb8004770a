#pragma once

// Deep-link intake: links of the scheme "quillbarge" carry the Notion access token of a
// browser login back to the program ("token"), together with the login's "state" nonce.
// A token is stored only with a nonce that this process issued and did not use yet, so a
// link that some web page opens on its own is refused. Neither a token nor a nonce is ever
// written to the console or a log.

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillbarge {

class AppContext;
class LoginNonces;
class UserInputs;

namespace platform {
class DeepLinkSource;
}

// The first start argument that begins with "quillbarge://" (case-sensitive), if any.
std::optional<QString> deepLinkArgument(const QStringList& arguments);

// Handles the source's launch link, then the first link among the start arguments, then
// every later link of the source for as long as the context lives. Failures only reach the
// console.
void initDeepLinks(const QStringList& arguments, AppContext& app,
                   const std::shared_ptr<platform::DeepLinkSource>& source);

// Stores the link's "token" in notionSecret, exactly as received (an empty one as well),
// when the scheme is "quillbarge" (any letter case) and its "state" is an unused nonce of
// the store, which it then uses up. Every other link is ignored with one console line.
void handleToken(const QUrl& link, UserInputs& inputs, LoginNonces& nonces);

// Program start-up on the desktop. When the arguments carry a link and an instance of the
// same user already runs, hands the link to it and returns true: the program then ends
// with 0 without a window. Otherwise nothing happens and it returns false.
bool handDeepLinkToRunningInstance(const QStringList& arguments);

// Makes this process the user's instance that receives links handed over by later starts.
// Never nothing: a source without links when the channel cannot be opened.
std::shared_ptr<platform::DeepLinkSource> listenForHandedOverLinks();

// Registers the program as the current user's handler of "quillbarge" links when that is
// missing. False, with a console line, when that failed.
bool registerDeepLinkScheme(const QString& program);

}  // namespace quillbarge
