// Peak memory of a scan and of an upload run over a full Takeout export: one archive in
// which Keep's notes lie beside another product's JSON far larger than any note (browser
// history, as Takeout exports by default) and a few small JSON objects of other
// products. Neither the scan nor the run may read the large file, nor make a page of
// any of the other products' files.
//
// Each phase runs in a child process of its own, so that its peak resident memory
// (VmHWM) is its own. The last line of the output holds the figures as name=value pairs.
//
// Options: --mb N (432) for the size of the large JSON file, --notes N (200),
// --dir PATH (the system's temporary folder).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <zip.h>

#include "engine/helpers/json.h"
#include "engine/runner/metadata_extractor.h"
#include "tests/support/notion_stand_in.h"
#include "tests/support/upload_run_harness.h"

namespace {

using namespace quillbarge;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Options {
    std::uint64_t megabytes = 432;
    int notes = 200;
    fs::path dir = fs::temp_directory_path();
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--mb") {
            o.megabytes = std::stoull(value);
        } else if (name == "--notes") {
            o.notes = std::stoi(value);
        } else if (name == "--dir") {
            o.dir = value;
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    return o;
}

long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string name;
    while (in >> name) {
        if (name == "VmHWM:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

// Writes the large JSON file one record at a time; it is never held in memory.
void writeHistory(const fs::path& path, std::uint64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << R"({"Browser History":[)";
    std::uint64_t written = 20;
    std::uint64_t i = 0;
    while (written < bytes) {
        const std::string record = R"({"page_transition":"LINK","title":"Page )" +
                                   std::to_string(i) + R"(","url":"https://example.com/)" +
                                   std::to_string(i) + R"(","time_usec":)" +
                                   std::to_string(1700000000000000 + i) + "},";
        out << record;
        written += record.size();
        ++i;
    }
    out << "{}]}";
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string noteJson(int i) {
    return Json{{"color", "DEFAULT"},
                {"isTrashed", false},
                {"isPinned", false},
                {"isArchived", false},
                {"textContent", "Text of note " + std::to_string(i) + "\nand a second line"},
                {"title", "Note " + std::to_string(i)},
                {"userEditedTimestampUsec", 1738249283085000 + i}}
        .dump();
}

void addBuffer(zip_t* zip, const std::string& name, const std::string& content) {
    void* copy = std::malloc(content.size());
    std::memcpy(copy, content.data(), content.size());
    zip_source_t* source = zip_source_buffer(zip, copy, content.size(), 1);
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        throw std::runtime_error("cannot add " + name);
    }
}

void writeArchive(const fs::path& archive, const fs::path& history, int notes) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        throw std::runtime_error("cannot create " + archive.string());
    }
    addBuffer(zip, "Takeout/archive_browser.html", "<html></html>");
    zip_source_t* big = zip_source_file(zip, history.c_str(), 0, -1);
    if (!big || zip_file_add(zip, "Takeout/Chrome/History.json", big, 0) < 0) {
        throw std::runtime_error("cannot add the history");
    }
    addBuffer(zip, "Takeout/Chrome/Settings.json", R"({"title":"Settings","textContent":"x"})");
    addBuffer(zip, "Takeout/Location History/Settings.json", R"({"deviceSettings":[]})");
    for (int i = 0; i < notes; ++i) {
        addBuffer(zip, "Takeout/Keep/Note " + std::to_string(i) + ".json", noteJson(i));
    }
    if (zip_close(zip) < 0) {
        throw std::runtime_error(std::string("cannot write the archive: ") + zip_strerror(zip));
    }
}

// {peak kB, figure}: the scan's note total.
std::pair<long, long> scanPhase(const std::string& archive) {
    ReceivePort ui;
    platform::Worker worker = startScanWorker(ui.sendPort());
    auto first = ui.receive(10s);
    if (!first || !first->is<SendPort>()) {
        throw std::runtime_error("the worker sent no command port");
    }
    first->as<SendPort>().send(scanRequest({archive}));
    long notes = -1;
    while (auto m = ui.receive(600s)) {
        if (isScanWorkerExitNotice(*m)) {
            break;
        }
        const Map& map = m->as<Map>();
        if (map.at("status").as<std::string>() == "COMPLETE") {
            notes = static_cast<long>(map.at("notesTotal").as<std::int64_t>());
            break;
        }
    }
    worker.kill();
    worker.waitForExit(10s);
    return {peakKb(), notes};
}

// {peak kB, figure}: the pages the run created.
std::pair<long, long> runPhase(const std::string& archive) {
    test::NotionStandIn stand;
    const std::string parent = stand.addSharedPage();
    test::UploadRunHarness run;
    run.start(test::standInBundle(stand, parent, {archive}), stand.baseUrl());
    run.runToEnd(std::chrono::minutes(30));
    return {peakKb(), static_cast<long>(stand.pages().size())};
}

// Runs the phase in a child process and gives what it reported.
std::pair<long, long> inChild(std::pair<long, long> (*phase)(const std::string&),
                              const std::string& archive) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::pair<long, long> figures{-1, -1};
        try {
            figures = phase(archive);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
        }
        const long values[2] = {figures.first, figures.second};
        if (write(fds[1], values, sizeof values) != static_cast<ssize_t>(sizeof values)) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    long values[2] = {-1, -1};
    const ssize_t got = read(fds[0], values, sizeof values);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof values)) {
        throw std::runtime_error("the phase ended without figures");
    }
    return {values[0], values[1]};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        const fs::path dir = o.dir / ("quillbarge-full-takeout-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const fs::path history = dir / "History.json";
        const fs::path archive = dir / "takeout-20260605T094613Z-001.zip";
        writeHistory(history, o.megabytes * 1024 * 1024);
        writeArchive(archive, history, o.notes);
        fs::remove(history);
        std::cout << "archive: " << fs::file_size(archive) / 1024 << " kB holding a " << o.megabytes
                  << " MB JSON file and " << o.notes << " notes\n";

        const auto [scanKb, notesTotal] = inChild(scanPhase, archive.string());
        const auto [runKb, pages] = inChild(runPhase, archive.string());
        fs::remove_all(dir);
        std::printf(
            "json_mb=%llu notes=%d notes_total=%ld pages=%ld scan_peak_rss_mb=%.1f "
            "run_peak_rss_mb=%.1f\n",
            static_cast<unsigned long long>(o.megabytes), o.notes, notesTotal, pages,
            scanKb / 1024.0, runKb / 1024.0);
        return notesTotal == o.notes && pages == o.notes ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
