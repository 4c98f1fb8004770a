#pragma once

// Everything that the user enters or chooses during one run of the program: the Notion
// secret and parent page, the picked archives, the note index of the last scan, the
// Filters screen's choices and the settings. One instance lives for the whole process;
// nothing of it is written to disk.
//
// Every setter and label operation stores first and then emits changed() exactly once,
// also when the stored value equals the old one. A setter takes the collection it is
// given as the model's own.

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "app/data/insertion_ordered.h"
#include "engine/data/picked_file.h"
#include "engine/helpers/file_stamp.h"

namespace quillbarge {

using NoteSet = InsertionOrderedSet<qint64>;
// Label name to the notes filed under it; the empty name stands for notes without labels.
using LabelIndex = InsertionOrderedMap<QString, NoteSet>;
// A label is selected when it has an entry; the value is always true.
using LabelSelection = InsertionOrderedMap<QString, bool>;
// Archive entry name to the path of the archive that holds it.
using AttachmentIndex = InsertionOrderedMap<QString, QString>;

// What one scanned archive holds: its note files by entry name with their note numbers,
// in the archive's order, and what its file looked like when the scan read it (nothing
// when it could not be looked at).
struct ArchiveNotes {
    std::vector<std::pair<QString, qint64>> notes;
    std::optional<FileStamp> stamp;

    bool operator==(const ArchiveNotes&) const = default;
};
// Archive path (as scanned) to what it holds.
using ArchiveNotesIndex = InsertionOrderedMap<QString, ArchiveNotes>;

class UserInputs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one UserInputs is made at start-up")

    Q_PROPERTY(QString notionSecret READ notionSecret WRITE setNotionSecret NOTIFY changed)
    Q_PROPERTY(QString notionPageURI READ notionPageURI WRITE setNotionPageURI NOTIFY changed)
    Q_PROPERTY(
        bool squashAttachments READ squashAttachments WRITE setSquashAttachments NOTIFY changed)
    Q_PROPERTY(qint64 selectedNotesCount READ selectedNotesCount WRITE setSelectedNotesCount NOTIFY
                   changed)
    Q_PROPERTY(qint64 httpTimeoutSeconds READ httpTimeoutSeconds WRITE setHttpTimeoutSeconds NOTIFY
                   changed)
    Q_PROPERTY(qint64 maxAttempts READ maxAttempts WRITE setMaxAttempts NOTIFY changed)
    Q_PROPERTY(bool selectedPinned READ selectedPinned WRITE setSelectedPinned NOTIFY changed)
    Q_PROPERTY(bool selectedArchived READ selectedArchived WRITE setSelectedArchived NOTIFY changed)
    Q_PROPERTY(bool selectedTrashed READ selectedTrashed WRITE setSelectedTrashed NOTIFY changed)
    Q_PROPERTY(bool selectedOther READ selectedOther WRITE setSelectedOther NOTIFY changed)
    // The label names of the note index, in its order.
    Q_PROPERTY(QStringList labelNames READ labelNames NOTIFY changed)
    Q_PROPERTY(int takeoutArchiveCount READ takeoutArchiveCount NOTIFY changed)

  public:
    explicit UserInputs(QObject* parent = nullptr);

    const QString& notionSecret() const { return notionSecret_; }
    const QString& notionPageURI() const { return notionPageURI_; }
    const QList<PickedFile>& takeoutArchives() const { return takeoutArchives_; }
    bool squashAttachments() const { return squashAttachments_; }
    qint64 selectedNotesCount() const { return selectedNotesCount_; }
    qint64 httpTimeoutSeconds() const { return httpTimeoutSeconds_; }
    qint64 maxAttempts() const { return maxAttempts_; }
    const LabelIndex& labelsInvertedIndex() const { return labelsInvertedIndex_; }
    const LabelSelection& selectedLabels() const { return selectedLabels_; }
    const NoteSet& pinnedNotes() const { return pinnedNotes_; }
    const NoteSet& archivedNotes() const { return archivedNotes_; }
    const NoteSet& trashedNotes() const { return trashedNotes_; }
    const NoteSet& otherNotes() const { return otherNotes_; }
    const AttachmentIndex& attachmentIndex() const { return attachmentIndex_; }
    const ArchiveNotesIndex& archiveNotes() const { return archiveNotes_; }
    bool selectedPinned() const { return selectedPinned_; }
    bool selectedArchived() const { return selectedArchived_; }
    bool selectedTrashed() const { return selectedTrashed_; }
    bool selectedOther() const { return selectedOther_; }

    QStringList labelNames() const;
    // The notes that the choice selects: those in at least one selected kind and under at
    // least one selected label, in the order of the selected labels.
    NoteSet selectedNotes() const;
    int takeoutArchiveCount() const { return static_cast<int>(takeoutArchives_.size()); }
    Q_INVOKABLE bool isLabelSelected(const QString& name) const {
        return selectedLabels_.contains(name);
    }

    void setNotionSecret(const QString& value);
    void setNotionPageURI(const QString& value);
    void setTakeoutArchives(QList<PickedFile> value);
    void setSquashAttachments(bool value);
    void setSelectedNotesCount(qint64 value);
    void setHttpTimeoutSeconds(qint64 value);
    void setMaxAttempts(qint64 value);
    // Also selects every label of the new index, in its order, and only those.
    void setLabelsInvertedIndex(LabelIndex value);
    void setPinnedNotes(NoteSet value);
    void setArchivedNotes(NoteSet value);
    void setTrashedNotes(NoteSet value);
    void setOtherNotes(NoteSet value);
    void setAttachmentIndex(AttachmentIndex value);
    void setArchiveNotes(ArchiveNotesIndex value);
    void setSelectedPinned(bool value);
    void setSelectedArchived(bool value);
    void setSelectedTrashed(bool value);
    void setSelectedOther(bool value);

    // The name need not be a label of the index; an existing entry keeps its place.
    Q_INVOKABLE void selectLabel(const QString& name);
    Q_INVOKABLE void deselectLabel(const QString& name);
    // Selects the index's labels that are not selected yet, appending them in index order.
    Q_INVOKABLE void selectAllLabels();
    // Deselects exactly the index's labels; other selected names stay.
    Q_INVOKABLE void deselectAllLabels();

  signals:
    void changed();

  private:
    QString notionSecret_;
    QString notionPageURI_;
    QList<PickedFile> takeoutArchives_;
    bool squashAttachments_ = false;
    qint64 selectedNotesCount_ = 0;
    qint64 httpTimeoutSeconds_ = 30;
    qint64 maxAttempts_ = 3;
    LabelIndex labelsInvertedIndex_;
    LabelSelection selectedLabels_;
    NoteSet pinnedNotes_;
    NoteSet archivedNotes_;
    NoteSet trashedNotes_;
    NoteSet otherNotes_;
    AttachmentIndex attachmentIndex_;
    ArchiveNotesIndex archiveNotes_;
    bool selectedPinned_ = true;
    bool selectedArchived_ = true;
    bool selectedTrashed_ = false;
    bool selectedOther_ = true;
};

}  // namespace quillbarge
