#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/helpers/page_id.h"

namespace quillbarge {
namespace {

const std::string id = "0123456789abcdef0123456789abcdef";
const std::string otherId = "fedcba9876543210fedcba9876543210";

TEST(ExtractNotionId, Table) {
    struct Case {
        std::string text;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        // Pages on Notion's domains: the first path segment with an id gives it.
        {"https://www.notion.so/My-Page-" + id, id},
        {"https://notion.so/" + id, id},
        {"https://notion.site/Title-" + id, id},
        {"https://team.notion.site/Title-" + id + "?pvs=4", id},
        {"https://www.notion.com/workspace/Title-" + id, id},
        {"https://WWW.Notion.SO/Title-" + id, id},
        {"https://www.notion.so/" + id + "/" + otherId, id},
        {"https://www.notion.so/Title-" + id + "?v=" + otherId, id},
        {"https://www.notion.so/Title-" + id + "-" + otherId, id},
        {"https://www.notion.so/My Page|x-" + id, id},
        // Other hosts give nothing, whatever the address holds.
        {"https://example.com/Title-" + id, std::nullopt},
        {"https://evilnotion.so/Title-" + id, std::nullopt},
        {"https://notion.so.example.com/" + id, std::nullopt},
        {"https://" + id + ".example.com/", std::nullopt},
        {"https://example.com/a b|{c}-" + id, std::nullopt},
        // Only the path is searched, never the host, the query or the fragment.
        {"https://" + id + ".notion.so/Title", std::nullopt},
        {"https://www.notion.so/Title?p=" + id, std::nullopt},
        {"https://www.notion.so/Title#" + id, std::nullopt},
        {"https://www.notion.so/", std::nullopt},
        // Without a host: the first run anywhere in the text.
        {id, id},
        {"notion.so/Title-" + id, id},
        {"example.com/" + id, id},
        {"file:///" + id, id},
        {"not an address %zz " + id, id},
        {"https://exa mple.com/" + id, id},  // a malformed host: not an address
        {" https://example.com/" + id, id},  // a leading blank: not an address either
        {"see " + id + " and " + otherId, id},
        {"0123456789abcdef0123456789abcdef01234567", id},  // 40 digits: the first 32
        {"", std::nullopt},
        {"https://www.notion.so/Title-01234567-89ab-cdef-0123-456789abcdef", std::nullopt},
        {"01234567-89ab-cdef-0123-456789abcdef", std::nullopt},
        {"0123456789ABCDEF0123456789ABCDEF", std::nullopt},
        {"https://www.notion.so/Title-0123456789ABCDEF0123456789ABCDEF", std::nullopt},
        {"0123456789abcdef0123456789abcde", std::nullopt},  // 31 digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractNotionIdFromUrl(c.text), c.id) << c.text;
    }
}

}  // namespace
}  // namespace quillbarge
