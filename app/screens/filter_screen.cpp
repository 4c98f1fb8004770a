#include "app/screens/filter_screen.h"

#include "app/services/universal_analytics_service.h"

namespace quillbarge {

namespace {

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

void FilterScreenState::ready() {
    UniversalAnalytics::trackWizardStep(QStringLiteral("FilterScreen"), QStringLiteral("Filters"),
                                        3);
    connect(userInputs(), &UserInputs::changed, this, &FilterScreenState::recompute);
    recompute();
}

void FilterScreenState::recompute() {
    selectedCount_ = static_cast<qint64>(userInputs()->selectedNotes().size());
    emit changed();
}

QString FilterScreenState::countText() const {
    return selectedCount_ == 1 ? QStringLiteral("1 note selected!")
                               : QStringLiteral("%1 notes selected!").arg(selectedCount_);
}

QString FilterScreenState::labelCountText() const {
    if (!userInputs()) {
        return {};
    }
    const qint64 count = selectedLabelCount(*userInputs());
    return count == 1 ? QStringLiteral("1 label selected!")
                      : QStringLiteral("%1 labels selected!").arg(count);
}

QVariantList FilterScreenState::kinds() const {
    const UserInputs* inputs = userInputs();
    if (!inputs) {
        return {};
    }
    const auto card = [](const char* key, const QString& text, bool selected,
                         const NoteSet& notes) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("selected"), selected},
                           {QStringLiteral("countText"), notesText(qint64(notes.size()))}};
    };
    // U+1F5D1 goes without a variation selector; U+1F5CB is in no emoji font but in
    // the symbol fonts.
    return {card("pinned", QStringLiteral("\U0001F4CC Pinned"), inputs->selectedPinned(),
                 inputs->pinnedNotes()),
            card("archived", QStringLiteral("\U0001F4C1 Archived"), inputs->selectedArchived(),
                 inputs->archivedNotes()),
            card("trashed", QStringLiteral("\U0001F5D1 Trashed"), inputs->selectedTrashed(),
                 inputs->trashedNotes()),
            card("other", QStringLiteral("\U0001F5CB Other"), inputs->selectedOther(),
                 inputs->otherNotes())};
}

QVariantList FilterScreenState::labels() const {
    QVariantList chips;
    const UserInputs* inputs = userInputs();
    if (!inputs) {
        return chips;
    }
    for (const auto& [name, notes] : inputs->labelsInvertedIndex()) {
        const bool* selected = inputs->selectedLabels().find(name);
        chips.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("text"), name.isEmpty() ? QStringLiteral("(no label)") : name},
            {QStringLiteral("selected"), selected && *selected},
            {QStringLiteral("countText"), notesText(qint64(notes.size()))}});
    }
    return chips;
}

void FilterScreenState::toggleKind(const QString& key) {
    UserInputs* inputs = userInputs();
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
    userInputs()->setSelectedNotesCount(selectedCount_);
    app()->navigator()->push(QStringLiteral("/run"));
}

}  // namespace quillbarge
