/*
 * Checks that color lookup matches exact keys only: a lowercase name, an unknown name and an empty
 * string give nullopt, and findKeepColor exposes a record's keepName.
 */
#include <gtest/gtest.h>

#include "engine/helpers/colors.h"

namespace quillbarge {
namespace {

TEST(KeepColors, LookupIsByExactKey) {
    EXPECT_EQ(notionColorFor("CERULEAN"), "blue");
    EXPECT_EQ(notionColorFor("TEAL"), "green");
    EXPECT_EQ(notionColorFor("DEFAULT"), "default");
    EXPECT_EQ(notionColorFor("red"), std::nullopt);
    EXPECT_EQ(notionColorFor("CHALK"), std::nullopt);
    EXPECT_EQ(notionColorFor(""), std::nullopt);
    ASSERT_NE(findKeepColor("BROWN"), nullptr);
    EXPECT_EQ(findKeepColor("BROWN")->keepName, "Clay");
}

}  // namespace
}  // namespace quillbarge
