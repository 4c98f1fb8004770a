/*
 * Checks UserInputs as a model: its defaults, that every setter and label operation emits changed
 * exactly once even when nothing changes, that listeners read the new value, and how the selected
 * labels follow the label index. NotifyCounter counts emissions of changed from the moment it is
 * built, and selected lists the selected label names in their stored order. The label tests show
 * that a new index replaces the selection with its own names in index order, while selecting,
 * deselecting and the select-all operations keep the order of the names already present.
 */
#include "app/data/user_inputs.h"

#include <gtest/gtest.h>

namespace quillbarge {
namespace {

struct NotifyCounter {
    // Only emissions after construction are counted, so operations made before the counter exists
    // do not show in it.
    explicit NotifyCounter(UserInputs& inputs) {
        QObject::connect(&inputs, &UserInputs::changed, [this] { ++count; });
    }
    int count = 0;
};

std::vector<QString> selected(const UserInputs& inputs) {
    // Order matters here: the tests compare this vector against an exact sequence.
    return inputs.selectedLabels().keys();
}

TEST(UserInputs, StartsWithTheDefaults) {
    UserInputs inputs;
    EXPECT_EQ(inputs.notionSecret(), QString());
    EXPECT_EQ(inputs.notionPageURI(), QString());
    EXPECT_TRUE(inputs.takeoutArchives().isEmpty());
    EXPECT_FALSE(inputs.squashAttachments());
    EXPECT_EQ(inputs.selectedNotesCount(), 0);
    EXPECT_EQ(inputs.httpTimeoutSeconds(), 30);
    EXPECT_EQ(inputs.maxAttempts(), 3);
    EXPECT_TRUE(inputs.labelsInvertedIndex().empty());
    EXPECT_TRUE(inputs.selectedLabels().empty());
    EXPECT_TRUE(inputs.attachmentIndex().empty());
    EXPECT_TRUE(inputs.archiveNotes().empty());
    EXPECT_TRUE(inputs.selectedPinned());
    EXPECT_TRUE(inputs.selectedArchived());
    EXPECT_FALSE(inputs.selectedTrashed());
    EXPECT_TRUE(inputs.selectedOther());
}

TEST(UserInputs, EverySetterNotifiesOnceEvenWhenTheValueIsTheSame) {
    UserInputs inputs;
    NotifyCounter counter(inputs);
    const std::vector<std::function<void()>> setters = {
        [&] { inputs.setNotionSecret(QString()); },
        [&] { inputs.setNotionPageURI(QString()); },
        [&] { inputs.setTakeoutArchives({}); },
        [&] { inputs.setSquashAttachments(false); },
        [&] { inputs.setSelectedNotesCount(0); },
        [&] { inputs.setHttpTimeoutSeconds(30); },
        [&] { inputs.setMaxAttempts(3); },
        [&] { inputs.setLabelsInvertedIndex({}); },
        [&] { inputs.setPinnedNotes({}); },
        [&] { inputs.setArchivedNotes({}); },
        [&] { inputs.setTrashedNotes({}); },
        [&] { inputs.setOtherNotes({}); },
        [&] { inputs.setAttachmentIndex({}); },
        [&] { inputs.setArchiveNotes({}); },
        [&] { inputs.setSelectedPinned(true); },
        [&] { inputs.setSelectedArchived(true); },
        [&] { inputs.setSelectedTrashed(false); },
        [&] { inputs.setSelectedOther(true); },
        [&] { inputs.selectLabel(QStringLiteral("x")); },
        [&] { inputs.selectLabel(QStringLiteral("x")); },
        [&] { inputs.deselectLabel(QStringLiteral("never selected")); },
        [&] { inputs.selectAllLabels(); },
        [&] { inputs.deselectAllLabels(); },
    };
    // After the operation at index i the count must be i + 1, so each operation emits exactly
    // once; a repeated selectLabel of "x" and a deselect of a name never selected still count.
    for (std::size_t i = 0; i < setters.size(); ++i) {
        setters[i]();
        EXPECT_EQ(counter.count, static_cast<int>(i + 1)) << "operation " << i;
    }
}

TEST(UserInputs, ListenersSeeTheNewValue) {
    UserInputs inputs;
    QString seen;
    // The value is read inside the handler, so it must already be stored when changed is emitted.
    QObject::connect(&inputs, &UserInputs::changed, [&] { seen = inputs.notionSecret(); });
    inputs.setNotionSecret(QStringLiteral("secret_1"));
    EXPECT_EQ(seen, QStringLiteral("secret_1"));
}

TEST(UserInputs, ANewIndexSelectsExactlyItsLabelsInItsOrder) {
    UserInputs inputs;
    inputs.selectLabel(QStringLiteral("From an earlier scan"));
    NotifyCounter counter(inputs);
    // The name selected before the index was set is dropped, both index names are selected in
    // index order, and all of this is one notification.
    inputs.setLabelsInvertedIndex(
        {{QString(), NoteSet{1, 3}}, {QStringLiteral("Work"), NoteSet{2}}});
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(selected(inputs), (std::vector<QString>{QString(), QStringLiteral("Work")}));
    for (const auto& [name, value] : inputs.selectedLabels()) {
        EXPECT_TRUE(value) << name.toStdString();
    }

    inputs.deselectLabel(QStringLiteral("Work"));
    // Setting the same index again selects "Work" once more: a new index resets the selection,
    // whatever was deselected before.
    inputs.setLabelsInvertedIndex(
        {{QString(), NoteSet{1, 3}}, {QStringLiteral("Work"), NoteSet{2}}});
    EXPECT_EQ(selected(inputs), (std::vector<QString>{QString(), QStringLiteral("Work")}));

    // An empty index leaves nothing selected.
    inputs.setLabelsInvertedIndex({});
    EXPECT_TRUE(inputs.selectedLabels().empty());
}

TEST(UserInputs, LabelOperationsKeepOrderAndTouchOnlyTheIndexNames) {
    UserInputs inputs;
    inputs.setLabelsInvertedIndex({{QStringLiteral("A"), NoteSet{1}},
                                   {QStringLiteral("B"), NoteSet{2}},
                                   {QStringLiteral("C"), NoteSet{3}}});
    // A name outside the index can still be selected and goes at the end.
    inputs.selectLabel(QStringLiteral("Elsewhere"));
    inputs.selectLabel(QStringLiteral("A"));  // already selected: keeps its place
    EXPECT_EQ(selected(inputs),
              (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("Elsewhere")}));

    inputs.deselectLabel(QStringLiteral("B"));
    // "B" was removed from the selection, so selecting it again appends it after "Elsewhere"
    // rather than putting it back in its old place.
    inputs.selectAllLabels();  // B comes back at the end
    EXPECT_EQ(selected(inputs),
              (std::vector<QString>{QStringLiteral("A"), QStringLiteral("C"),
                                    QStringLiteral("Elsewhere"), QStringLiteral("B")}));

    // Only the index's names are deselected; "Elsewhere" stays selected.
    inputs.deselectAllLabels();
    EXPECT_EQ(selected(inputs), (std::vector<QString>{QStringLiteral("Elsewhere")}));
    EXPECT_FALSE(inputs.isLabelSelected(QStringLiteral("A")));
    EXPECT_TRUE(inputs.isLabelSelected(QStringLiteral("Elsewhere")));
}

}  // namespace
}  // namespace quillbarge
