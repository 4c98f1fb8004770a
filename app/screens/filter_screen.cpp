/*
 * Implements the Filters screen: a list model for the kind cards and label chips, and the screen
 * state that rebuilds both from UserInputs. Once ready, the state recomputes on every UserInputs
 * change signal. It reads the selected-notes count, builds four kind cards and one chip per label,
 * and hands them to the models, which update rows in place when the keys match. Taps only flip
 * selections in UserInputs, and the views change when that signal comes back. Proceed stores the
 * last count before pushing the copy route.
 */
#include "app/screens/filter_screen.h"

#include "app/services/universal_analytics_service.h"

#include <algorithm>

namespace quillbarge {

namespace {

// Counts only flags that are true; a label listed in selectedLabels with false is not counted.
qint64 selectedLabelCount(const UserInputs& inputs) {
    qint64 count = 0;
    for (const auto& [name, selected] : inputs.selectedLabels()) {
        count += selected ? 1 : 0;
    }
    return count;
}

}  // namespace

QString notesText(qint64 count) {
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

int ChoiceListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent would be a child level, which has no rows.
    return parent.isValid() ? 0 : int(choices_.size());
}

QVariant ChoiceListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and indexes with a parent, so the row lookup below stays within
    // choices_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Choice& choice = choices_[index.row()];
    switch (role) {
        case KeyRole:
            return choice.key;
        case CardTextRole:
            return choice.cardText;
        case TitleRole:
            return choice.title;
        case CountTextRole:
            return choice.countText;
        case SelectedRole:
            return choice.selected;
        default:
            return {};
    }
}

// These are the names QML delegates read the roles by, such as model.key or model.selected.
QHash<int, QByteArray> ChoiceListModel::roleNames() const {
    return {{KeyRole, "key"},
            {CardTextRole, "cardText"},
            {TitleRole, "title"},
            {CountTextRole, "countText"},
            {SelectedRole, "selected"}};
}

void ChoiceListModel::setChoices(QList<Choice> choices) {
    // The cards are the same only when the length and every key match in order; a new scan with
    // another label set fails this and resets the whole model.
    const bool sameCards =
        choices.size() == choices_.size() &&
        std::equal(choices.cbegin(), choices.cend(), choices_.cbegin(),
                   [](const Choice& a, const Choice& b) { return a.key == b.key; });
    if (!sameCards) {
        beginResetModel();
        choices_ = std::move(choices);
        endResetModel();
        return;
    }
    // Same keys: only rows whose fields differ are replaced and announced, so toggling one chip
    // emits dataChanged for that single row.
    for (qsizetype row = 0; row < choices.size(); ++row) {
        if (!(choices[row] == choices_[row])) {
            choices_[row] = std::move(choices[row]);
            emit dataChanged(index(int(row)), index(int(row)));
        }
    }
}

namespace {

// Always four cards in a fixed order; each count comes from the size of that kind's note set, and
// each selection from that kind's flag.
QList<ChoiceListModel::Choice> kindChoices(const UserInputs& inputs) {
    const auto card = [](const char* key, const QString& symbol, const char* title,
                         bool selected, const NoteSet& notes) {
        const QString word = QString::fromLatin1(title);
        return ChoiceListModel::Choice{QString::fromLatin1(key), symbol + QLatin1Char(' ') + word,
                                       word, notesText(qint64(notes.size())), selected};
    };
    // U+1F5D1 goes without a variation selector. The view draws the symbols as icons of its
    // own: U+1F5CB is in no colour emoji font, and mixed fonts gave cards of mixed heights.
    return {card("pinned", QStringLiteral("\U0001F4CC"), "Pinned", inputs.selectedPinned(),
                 inputs.pinnedNotes()),
            card("archived", QStringLiteral("\U0001F4C1"), "Archived", inputs.selectedArchived(),
                 inputs.archivedNotes()),
            card("trashed", QStringLiteral("\U0001F5D1"), "Trashed", inputs.selectedTrashed(),
                 inputs.trashedNotes()),
            card("other", QStringLiteral("\U0001F5CB"), "Other", inputs.selectedOther(),
                 inputs.otherNotes())};
}

// One chip per label, in the inverted index's order; a label that selectedLabels lacks shows as
// unselected. The empty name shows as "(no label)" but keeps its empty key, so toggleLabel finds
// it.
QList<ChoiceListModel::Choice> labelChoices(const UserInputs& inputs) {
    QList<ChoiceListModel::Choice> chips;
    for (const auto& [name, notes] : inputs.labelsInvertedIndex()) {
        const bool* selected = inputs.selectedLabels().find(name);
        const QString text = name.isEmpty() ? QStringLiteral("(no label)") : name;
        chips.append({name, text, text, notesText(qint64(notes.size())), selected && *selected});
    }
    return chips;
}

}  // namespace

void FilterScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("FilterScreen"), QStringLiteral("Filters"),
                                        3);
    connect(userInputs(), &UserInputs::changed, this, &FilterScreenState::recompute);
    // Fills the models with the current choice at once; the connection above keeps them current
    // afterwards.
    recompute();
}

void FilterScreenState::recompute() {
    const UserInputs& inputs = *userInputs();
    // The count comes from UserInputs' selected notes, not from the cards; one changed signal then
    // covers all three text properties.
    selectedCount_ = static_cast<qint64>(inputs.selectedNotes().size());
    kinds_->setChoices(kindChoices(inputs));
    labels_->setChoices(labelChoices(inputs));
    emit changed();
}

QString FilterScreenState::countText() const {
    return selectedCount_ == 1 ? QStringLiteral("1 note selected!")
                               : QStringLiteral("%1 notes selected!").arg(selectedCount_);
}

QString FilterScreenState::labelCountText() const {
    // Without UserInputs this returns an empty text, whereas countText reads the cached count.
    if (!userInputs()) {
        return {};
    }
    const qint64 count = selectedLabelCount(*userInputs());
    return count == 1 ? QStringLiteral("1 label selected!")
                      : QStringLiteral("%1 labels selected!").arg(count);
}

void FilterScreenState::toggleKind(const QString& key) {
    UserInputs* inputs = userInputs();
    // An unknown key changes nothing; the cards follow once UserInputs signals its change.
    if (key == QLatin1String("pinned")) {
        inputs->setSelectedPinned(!inputs->selectedPinned());
    } else if (key == QLatin1String("archived")) {
        inputs->setSelectedArchived(!inputs->selectedArchived());
    } else if (key == QLatin1String("trashed")) {
        inputs->setSelectedTrashed(!inputs->selectedTrashed());
    } else if (key == QLatin1String("other")) {
        inputs->setSelectedOther(!inputs->selectedOther());
    }
}

void FilterScreenState::toggleLabel(const QString& name) {
    const bool* selected = userInputs()->selectedLabels().find(name);
    // A label absent from selectedLabels counts as unselected, so the first tap selects it.
    if (selected && *selected) {
        userInputs()->deselectLabel(name);
    } else {
        userInputs()->selectLabel(name);
    }
}

void FilterScreenState::selectAll() {
    userInputs()->selectAllLabels();
}

void FilterScreenState::selectNone() {
    userInputs()->deselectAllLabels();
}

void FilterScreenState::back() const {
    app()->navigator()->pop();
}

void FilterScreenState::proceed() const {
    // Stored before the push, so the next screen finds the count last computed here.
    userInputs()->setSelectedNotesCount(selectedCount_);
    app()->navigator()->push(QStringLiteral("/run"));
}

}  // namespace quillbarge
