/*
 * Tests how notes are selected from kind sets and label sets. In the table test, each row applies
 * its change to a fresh UserInputs filled by fillIndex and compares the sorted selected ids. In
 * the screen tests, the harness opens "/filter" and clicks cards, chips and links, then reads the
 * displayed counts and the stored choice. The first row shows the defaults: pinned, archived and
 * other on, trashed off, every label selected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QQuickItem>

#include "app/screens/filter_screen.h"
#include "tests/app/harness/app_harness.h"

namespace quillbarge::test {
namespace {

// Notes 1 to 6: 1 pinned, 2 archived, 3 pinned and trashed, 4 trashed, 5 and 6 other.
// Work holds 1, 2 and 3, Home holds 3 and 5, the empty name (no labels) holds 4; note 6
// is filed under no label at all.
void fillIndex(UserInputs& inputs) {
    // Note 6 is in the other-notes set but in no label set.
    inputs.setLabelsInvertedIndex(LabelIndex{{QStringLiteral("Work"), NoteSet{1, 2, 3}},
                                             {QStringLiteral("Home"), NoteSet{3, 5}},
                                             {QString(), NoteSet{4}}});
    inputs.setPinnedNotes(NoteSet{1, 3});
    inputs.setArchivedNotes(NoteSet{2});
    inputs.setTrashedNotes(NoteSet{3, 4});
    inputs.setOtherNotes(NoteSet{5, 6});
}

// A note is selected when it is in a selected kind set and in the set of a selected label. For the
// defaults, the kinds give {1,2,3,5,6} (pinned, archived and other) and the labels give
// {1,2,3,4,5}. Their overlap is {1,2,3,5}: 4 is trashed and 6 has no label.
TEST(FilterCount, SelectsNotesInASelectedKindAndUnderASelectedLabelOnce) {
    struct Row {
        const char* name;
        std::function<void(UserInputs&)> change;
        std::vector<qint64> notes;
    };
    const Row rows[] = {
        {"defaults: trashed off, every label", [](UserInputs&) {}, {1, 2, 3, 5}},
        {"trashed on as well",
         [](UserInputs& in) { in.setSelectedTrashed(true); },
         {1, 2, 3, 4, 5}},
        {"a pinned and trashed note counts while pinned is on",
         [](UserInputs& in) {
             // Only pinned stays on, giving {1,3}. Note 3 counts even though it is also trashed
             // and trashed is off.
             in.setSelectedArchived(false);
             in.setSelectedOther(false);
         },
         {1, 3}},
        {"a note under two selected labels counts once",
         [](UserInputs& in) {
             // Trashed {3,4} under Work and Home {1,2,3,5} gives {3}. Note 3 is under both labels
             // and counts once.
             in.setSelectedPinned(false);
             in.setSelectedArchived(false);
             in.setSelectedTrashed(true);
             in.setSelectedOther(false);
             in.deselectLabel(QString());
         },
         {3}},
        {"notes without labels count only under (no label)",
         [](UserInputs& in) {
             // All four kinds are on, and only the empty name {4} is selected.
             in.setSelectedTrashed(true);
             in.deselectLabel(QStringLiteral("Work"));
             in.deselectLabel(QStringLiteral("Home"));
         },
         {4}},
        {"a note in no label set never counts",
         [](UserInputs& in) {
             // Other {5,6} under every label gives {5}, since 6 is in no label set.
             in.setSelectedPinned(false);
             in.setSelectedArchived(false);
         },
         {5}},
        {"all kinds off",
         [](UserInputs& in) {
             in.setSelectedPinned(false);
             in.setSelectedArchived(false);
             in.setSelectedOther(false);
         },
         {}},
        {"select none", [](UserInputs& in) { in.deselectAllLabels(); }, {}},
        {"a selected name outside the index adds nothing",
         [](UserInputs& in) {
             in.deselectAllLabels();
             // Selecting a name the index does not know selects nothing.
             in.selectLabel(QStringLiteral("Elsewhere"));
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UserInputs inputs;
        fillIndex(inputs);
        row.change(inputs);
        std::vector<qint64> selected = inputs.selectedNotes().values();
        // Sorted so the comparison does not depend on the set's order.
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, row.notes);
    }
}

TEST(FilterScreen, CardsAndChipsChangeTheChoiceAndCopyNotesStoresTheCount) {
    AppHarness harness;
    fillIndex(harness.inputs());
    harness.app().navigator()->push(QStringLiteral("/filter"));
    ASSERT_TRUE(harness.waitForStackIdle());

    // The defaults give four notes, {1,2,3,5}, and three labels.
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedCountText")),
              QStringLiteral("4 notes selected!"));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedLabelsText")),
              QStringLiteral("3 labels selected!"));
    QQuickItem* chips = harness.find(QStringLiteral("labelChips"));
    ASSERT_NE(chips, nullptr);
    // Chips follow the order Work, Home, empty name: chip 0 toggles Work in the next test, chip 1
    // shows Home's two notes, and chip 2 shows the empty name as "(no label)".
    EXPECT_EQ(harness.find(QStringLiteral("labelChip2"))->property("text").toString(),
              QStringLiteral("(no label)"));
    EXPECT_EQ(harness.find(QStringLiteral("labelChip1"))->property("countText").toString(),
              QStringLiteral("2 notes"));
    // Singular wording for a count of one.
    EXPECT_EQ(harness.find(QStringLiteral("archivedKindCard"))->property("countText").toString(),
              QStringLiteral("1 note"));
    EXPECT_EQ(harness.find(QStringLiteral("trashedKindCard"))->property("text").toString(),
              QStringLiteral("\U0001F5D1 Trashed"));

    // Trashed adds note 4, giving five notes.
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("trashedKindCard")));
    EXPECT_TRUE(harness.inputs().selectedTrashed());
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedCountText")),
              QStringLiteral("5 notes selected!"));

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("selectNoneLink")));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedCountText")),
              QStringLiteral("0 notes selected!"));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedLabelsText")),
              QStringLiteral("0 labels selected!"));
    // With nothing selected, there is nothing to copy.
    EXPECT_FALSE(harness.find(QStringLiteral("copyNotesButton"))->isEnabled());

    // All four kinds are now on and only the empty name is selected, which gives {4}, in singular
    // wording.
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("labelChip2")));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedCountText")),
              QStringLiteral("1 note selected!"));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedLabelsText")),
              QStringLiteral("1 label selected!"));
    // A second click on the chip takes it out of the selection again.
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("labelChip2")));
    EXPECT_FALSE(harness.inputs().isLabelSelected(QString()));

    // Trashed is still on, so selecting every label gives {1,2,3,4,5}.
    ASSERT_TRUE(harness.clickNamed(QStringLiteral("selectAllLink")));
    EXPECT_EQ(harness.textOf(QStringLiteral("selectedCountText")),
              QStringLiteral("5 notes selected!"));

    ASSERT_TRUE(harness.clickNamed(QStringLiteral("copyNotesButton")));
    // Copying stores the current count before going to "/run".
    EXPECT_EQ(harness.inputs().selectedNotesCount(), 5);
    ASSERT_TRUE(waitUntil(
        [&] { return harness.app().navigator()->currentRoute() == QLatin1String("/run"); }));
}

}  // namespace
}  // namespace quillbarge::test

namespace quillbarge::test {
namespace {

TEST(FilterScreen, EveryCardIsOneControlOfOneHeight) {
    AppHarness harness;
    fillIndex(harness.inputs());
    harness.app().navigator()->push(QStringLiteral("/filter"));
    ASSERT_TRUE(harness.waitForStackIdle());

    const char* cards[] = {"pinnedKindCard", "archivedKindCard", "trashedKindCard",
                           "otherKindCard",  "labelChip0",       "labelChip2"};
    // waitFor holds off until the cards exist, and the first card's height is the one every card
    // must match.
    QQuickItem* first = harness.waitFor(QString::fromLatin1(cards[0]));
    ASSERT_NE(first, nullptr);
    for (const char* name : cards) {
        SCOPED_TRACE(name);
        QQuickItem* card = harness.find(QString::fromLatin1(name));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->height(), first->height());
        // The card is the one control: its box is drawn by the card itself, so there is no
        // check box of its own to take the focus or a click.
        std::function<bool(QQuickItem*)> hasOwnControl = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->inherits("QQuickControl") || hasOwnControl(child)) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_FALSE(hasOwnControl(card));
    }

    // A click on the card's edge, in its padding, toggles it; so does one on its box.
    struct Click {
        const char* card;
        QPointF at;  // fractions of the card's size
        std::function<bool(const UserInputs&)> selected;
    };
    const Click clicks[] = {
        {"pinnedKindCard", {0.02, 0.05}, [](const UserInputs& in) { return in.selectedPinned(); }},
        {"otherKindCard", {0.97, 0.95}, [](const UserInputs& in) { return in.selectedOther(); }},
        {"labelChip0", {0.5, 0.04},
         [](const UserInputs& in) { return in.isLabelSelected(QStringLiteral("Work")); }},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.card);
        QQuickItem* card = harness.find(QString::fromLatin1(click.card));
        const bool before = click.selected(harness.inputs());
        // The fractions put each click near the card's edge, in its padding rather than on its
        // text.
        harness.click(card, QPointF(card->width() * click.at.x(), card->height() * click.at.y()));
        EXPECT_NE(click.selected(harness.inputs()), before);
        // The card's checked state follows the stored choice.
        EXPECT_EQ(card->property("checked").toBool(), !before);
    }
    // The card's indicator property gives its drawn box. Trashed is off by default, so one click
    // on the box turns it on.
    QQuickItem* box = harness.find(QStringLiteral("trashedKindCard"))
                          ->property("indicator")
                          .value<QQuickItem*>();
    ASSERT_NE(box, nullptr);
    harness.click(box);
    EXPECT_TRUE(harness.inputs().selectedTrashed());
    EXPECT_TRUE(harness.find(QStringLiteral("trashedKindCard"))->property("checked").toBool());
}

}  // namespace
}  // namespace quillbarge::test
