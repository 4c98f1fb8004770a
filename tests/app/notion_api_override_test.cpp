#include "app/helpers/notion_api_override.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/app/harness/app_harness.h"

namespace quillbarge {
namespace {

TEST(NotionApiOverride, TakesOnlyLoopbackHttpAddressesWithAPort) {
    struct Row {
        const char* value;
        std::optional<std::string> base;
    };
    const Row rows[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://localhost:1", "http://localhost:1"},
        {"http://LOCALHOST:65535", "http://localhost:65535"},
        {"http://127.0.0.1", std::nullopt},
        {"https://127.0.0.1:8443", std::nullopt},
        {"http://127.0.0.2:8080", std::nullopt},
        {"http://localhost.example.com:8080", std::nullopt},
        {"http://127.0.0.1.example.com:8080", std::nullopt},
        {"http://localhost:8080@example.com", std::nullopt},
        {"http://user@127.0.0.1:8080", std::nullopt},
        {"http://127.0.0.1:8080/v1", std::nullopt},
        {"http://127.0.0.1:8080?x=1", std::nullopt},
        {"http://127.0.0.1:8080#top", std::nullopt},
        {"http://127.0.0.1:0", std::nullopt},
        {"http://127.0.0.1:99999", std::nullopt},
        {"ftp://127.0.0.1:21", std::nullopt},
        {"127.0.0.1:8080", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(loopbackNotionApiBase(QString::fromLatin1(row.value)), row.base);
    }
}

TEST(NotionApiOverride, ARefusedValueLeavesOneLineAndNoBase) {
    struct Row {
        const char* value;  // nullptr: unset
        std::string base;
        int lines;
    };
    const Row rows[] = {{nullptr, "", 0},
                        {"http://127.0.0.1:4010", "http://127.0.0.1:4010", 0},
                        {"https://api.example.com", "", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        if (row.value) {
            qputenv("QUILLBARGE_NOTION_API_BASE", row.value);
        } else {
            qunsetenv("QUILLBARGE_NOTION_API_BASE");
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(notionApiBaseFromEnvironment(), row.base);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), row.lines) << err;
    }
    qunsetenv("QUILLBARGE_NOTION_API_BASE");
}

TEST(NotionApiOverride, ReplacesTheProgramsBaseUnlessOneIsGiven) {
    qputenv("QUILLBARGE_NOTION_API_BASE", "http://127.0.0.1:4010");
    {
        test::AppHarness harness;
        EXPECT_EQ(harness.app().services().notionApiBase, "http://127.0.0.1:4010");
    }
    {
        AppServices services;
        services.notionApiBase = "http://127.0.0.1:5000";
        test::AppHarness harness({}, services);
        EXPECT_EQ(harness.app().services().notionApiBase, "http://127.0.0.1:5000");
    }
    qunsetenv("QUILLBARGE_NOTION_API_BASE");
    test::AppHarness harness;
    EXPECT_EQ(harness.app().services().notionApiBase, "https://api.notion.com");
}

}  // namespace
}  // namespace quillbarge
