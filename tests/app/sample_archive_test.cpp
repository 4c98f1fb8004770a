#include <gtest/gtest.h>

#include <QFile>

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

}  // namespace
}  // namespace quillbarge::test
