// Runs the tests' Notion stand-in on its own, so that the whole program can be tried
// without a Notion account:
//   build/tests/notion_stand_in_server &
//   QUILLBARGE_NOTION_API_BASE=<the address it prints> scripts/run
// and paste the secret it prints. On Ctrl+C (or SIGTERM) it prints what it holds.

#include <csignal>
#include <cstdio>

#include "tests/support/notion_stand_in.h"

int main() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quillbarge::test::NotionStandIn standIn;
    standIn.addSharedPage("Keep Imports");
    std::printf("Notion stand-in at %s\nsecret: %s\n", standIn.baseUrl().c_str(),
                standIn.token().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);

    std::printf("databases: %zu, pages: %zu, uploads: %zu\n", standIn.databases().size(),
                standIn.pages().size(), standIn.uploads().size());
    for (const auto& page : standIn.pages()) {
        std::printf("  page %s \"%s\"\n", page.id.c_str(), page.title.c_str());
    }
    return 0;
}
