// Upload run throughput: 2,000 notes of realistic size (text, a check list, two labels,
// a link; no attachments) in one archive, copied through a real upload worker into the
// Notion stand-in on loopback with no added latency.
//
// Last line: notes_per_s=<n> peak_rss_mb=<n> connections=<n>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "engine/data/upload_data_bundle.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/upload_run_harness.h"
#include "tests/support/zip_builder.h"

using namespace quillbarge;

namespace {

double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

std::string sentence(std::mt19937& rng, int words) {
    static const char* vocabulary[] = {"remember", "buy",    "call",  "garden", "meeting", "idea",
                                       "tomorrow", "coffee", "book",  "train",  "notes",   "plan",
                                       "weekend",  "list",   "email", "recipe", "music",   "walk"};
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i > 0) {
            s += ' ';
        }
        s += vocabulary[rng() % std::size(vocabulary)];
    }
    return s;
}

Json realisticNote(int i, std::mt19937& rng) {
    std::string text;
    for (int line = 0; line < 6; ++line) {
        text += sentence(rng, 12) + "\n";
    }
    Json list = Json::array();
    for (int item = 0; item < 5; ++item) {
        list.push_back(Json{{"text", sentence(rng, 3)}, {"isChecked", item % 2 == 0}});
    }
    return Json{
        {"color", "YELLOW"},
        {"isTrashed", false},
        {"isPinned", i % 7 == 0},
        {"isArchived", false},
        {"annotations", Json::array({Json{{"description", sentence(rng, 10)},
                                          {"source", "WEBLINK"},
                                          {"title", sentence(rng, 5)},
                                          {"url", "https://example.org/" + std::to_string(i)}}})},
        {"textContent", text},
        {"listContent", list},
        {"title", "Note " + std::to_string(i)},
        {"userEditedTimestampUsec", 1738249283085000 + i},
        {"createdTimestampUsec", 1738249191215000},
        {"labels", Json::array({Json{{"name", "Work"}}, Json{{"name", "Ideas"}}})}};
}

}  // namespace

int main() {
    constexpr int noteCount = 2000;
    test::TempDir dir;
    const std::string archive = (dir / "takeout-001.zip").string();
    {
        std::mt19937 rng(42);
        test::ZipBuilder zip;
        for (int i = 0; i < noteCount; ++i) {
            zip.file("Takeout/Keep/Note " + std::to_string(i) + ".json",
                     realisticNote(i, rng).dump());
        }
        zip.write(archive);
    }

    test::NotionStandIn stand;
    const std::string parent = stand.addSharedPage();
    UploadDataBundle bundle = test::standInBundle(stand, parent, {archive});

    test::UploadRunHarness run;
    const auto start = std::chrono::steady_clock::now();
    run.start(bundle, stand.baseUrl());
    const bool completed = run.runUntil(test::lineIs("Upload complete!"), std::chrono::minutes(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.runToEnd();

    const auto created = stand.pages().size();
    if (!completed || created != static_cast<std::size_t>(noteCount)) {
        std::cerr << "run did not complete: " << created << " pages of " << noteCount << "\n";
        return 1;
    }
    std::printf("notes=%d seconds=%.3f\n", noteCount, seconds);
    std::printf("notes_per_s=%.1f peak_rss_mb=%.1f connections=%d\n", noteCount / seconds,
                peakRssMb(), stand.connectionCount());
    return 0;
}
