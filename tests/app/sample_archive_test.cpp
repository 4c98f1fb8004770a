#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFile>

#include "app/app_context.h"
#include "engine/helpers/zip_archive.h"
#include "tests/support/zip_builder.h"
#include "tools/sample_archive/sample_archive.h"

namespace quillbarge::test {
namespace {

// The committed sample archive is what its generator makes: the same entries, in the same
// order, with the same contents. After a change to the generator, run
//   make_sample_archive app/assets/data/sample_keep_takeout.zip
TEST(SampleArchive, TheCommittedArchiveIsWhatTheGeneratorMakes) {
    QFile asset(QStringLiteral(":/assets/data/sample_keep_takeout.zip"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    EXPECT_LT(asset.size(), 200 * 1024);
    TempDir temp;
    {
        QFile copy(QString::fromStdString((temp / "sample.zip").string()));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(asset.readAll());
    }
    const auto archive = ZipArchive::open(temp / "sample.zip");
    const auto expected = sample::sampleArchiveEntries();
    ASSERT_EQ(archive->entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(archive->entries()[i].name, expected[i].name);
        EXPECT_EQ(archive->read(archive->entries()[i]), expected[i].content);
    }
}

// Everything under the folder, as sorted paths relative to it.
std::vector<std::string> entriesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        found.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The copies that the program wrote go when it ends, each with its private folder: one that
// no run uses, and one that a run still holds, since that run ends with the program. Until
// then a held copy outlives a later "Try with sample data". Both ends count: the context
// going (the window closed) and "Exit", which ends the process without unwinding.
TEST(SampleArchive, TheCopiesGoWhenTheProgramEnds) {
    struct Row {
        const char* how;
        bool exit;
    };
    for (const Row row : {Row{"the context goes", false}, Row{"Exit", true}}) {
        SCOPED_TRACE(row.how);
        TempDir temp;
        const QString folder = QString::fromStdString(temp.path().string());
        {
            QFile planted(QString::fromStdString((temp / "planted.txt").string()));
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            planted.write("not written by the program");
        }
        std::optional<std::vector<std::string>> leftAtExit;
        AppServices services;
        services.endProcess = [&](int) { leftAtExit = entriesUnder(temp.path()); };
        auto app = std::make_unique<AppContext>(services);
        SampleArchives& samples = app->sampleArchives();
        const QString held = samples.write("held", folder);
        samples.hold(held);
        const QString unused = samples.write("unused", folder);
        EXPECT_TRUE(QFile::exists(held)) << "a held copy stays while its run is on";
        EXPECT_TRUE(QFile::exists(unused));
        EXPECT_EQ(entriesUnder(temp.path()).size(), 5u) << "two copies in two folders";

        if (row.exit) {
            app->services().endProcess(0);
            EXPECT_EQ(leftAtExit, std::vector<std::string>{"planted.txt"});
        }
        app.reset();
        EXPECT_EQ(entriesUnder(temp.path()), std::vector<std::string>{"planted.txt"});
    }
}

}  // namespace
}  // namespace quillbarge::test
