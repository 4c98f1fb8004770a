/*
 * Implements the run's input model: setters that store and then emit changed(), and a label
 * selection that follows the label index. selectedNotes combines the four kind flags with the
 * selected labels each time it is read, so it reflects the latest setters without keeping a cached
 * result.
 */
#include "app/data/user_inputs.h"

#include <utility>

namespace quillbarge {

UserInputs::UserInputs(QObject* parent) : QObject(parent) {}

QStringList UserInputs::labelNames() const {
    QStringList names;
    for (const auto& [name, notes] : labelsInvertedIndex_) {
        names.append(name);
    }
    return names;
}

// First unites the note sets of the chosen kinds, then walks the selection in its order and keeps
// each note of a selected label that is also in that union. A note filed under two labels appears
// once, at its first label's place. Example: pinned {1,2}, other {3}, only pinned chosen, labels
// a:{3,2} and b:{1} give {2,1}.
NoteSet UserInputs::selectedNotes() const {
    NoteSet kinds;
    const auto add = [](NoteSet& into, const NoteSet& notes) {
        for (qint64 note : notes) {
            into.insert(note);
        }
    };
    if (selectedPinned_) {
        add(kinds, pinnedNotes_);
    }
    if (selectedArchived_) {
        add(kinds, archivedNotes_);
    }
    if (selectedTrashed_) {
        add(kinds, trashedNotes_);
    }
    if (selectedOther_) {
        add(kinds, otherNotes_);
    }
    NoteSet selected;
    for (const auto& [name, isSelected] : selectedLabels_) {
        // A selected name without an index entry yields null and adds nothing.
        if (const NoteSet* notes = isSelected ? labelsInvertedIndex_.find(name) : nullptr) {
            for (qint64 note : *notes) {
                if (kinds.contains(note)) {
                    selected.insert(note);
                }
            }
        }
    }
    return selected;
}

// std::move on a const-reference parameter still copies, and by-value collections are moved in. No
// setter compares the new value with the old one.
#define QB_SETTER(Name, field, Type)    \
    void UserInputs::Name(Type value) { \
        field = std::move(value);       \
        emit changed();                 \
    }

QB_SETTER(setNotionSecret, notionSecret_, const QString&)
QB_SETTER(setNotionPageURI, notionPageURI_, const QString&)
QB_SETTER(setTakeoutArchives, takeoutArchives_, QList<PickedFile>)
QB_SETTER(setSquashAttachments, squashAttachments_, bool)
QB_SETTER(setSelectedNotesCount, selectedNotesCount_, qint64)
QB_SETTER(setHttpTimeoutSeconds, httpTimeoutSeconds_, qint64)
QB_SETTER(setMaxAttempts, maxAttempts_, qint64)
QB_SETTER(setPinnedNotes, pinnedNotes_, NoteSet)
QB_SETTER(setArchivedNotes, archivedNotes_, NoteSet)
QB_SETTER(setTrashedNotes, trashedNotes_, NoteSet)
QB_SETTER(setOtherNotes, otherNotes_, NoteSet)
QB_SETTER(setAttachmentIndex, attachmentIndex_, AttachmentIndex)
QB_SETTER(setArchiveNotes, archiveNotes_, ArchiveNotesIndex)
QB_SETTER(setSelectedPinned, selectedPinned_, bool)
QB_SETTER(setSelectedArchived, selectedArchived_, bool)
QB_SETTER(setSelectedTrashed, selectedTrashed_, bool)
QB_SETTER(setSelectedOther, selectedOther_, bool)

#undef QB_SETTER

void UserInputs::setLabelsInvertedIndex(LabelIndex value) {
    labelsInvertedIndex_ = std::move(value);
    // Clearing first drops every earlier choice, including selected names that the new index
    // lacks.
    selectedLabels_.clear();
    for (const auto& [name, notes] : labelsInvertedIndex_) {
        selectedLabels_.insert(name, true);
    }
    emit changed();
}

void UserInputs::selectLabel(const QString& name) {
    selectedLabels_.insertIfAbsent(name, true);
    emit changed();
}

void UserInputs::deselectLabel(const QString& name) {
    selectedLabels_.remove(name);
    emit changed();
}

void UserInputs::selectAllLabels() {
    for (const auto& [name, notes] : labelsInvertedIndex_) {
        selectedLabels_.insertIfAbsent(name, true);
    }
    emit changed();
}

void UserInputs::deselectAllLabels() {
    // remove on a name that is not selected returns false and changes nothing, so already
    // deselected labels are harmless.
    for (const auto& [name, notes] : labelsInvertedIndex_) {
        selectedLabels_.remove(name);
    }
    emit changed();
}

}  // namespace quillbarge
