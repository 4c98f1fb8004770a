#pragma once

// The Filters screen: which notes to copy, by kind and by label. The choice itself lives
// in UserInputs; this state only recomputes the number of notes that it selects whenever
// UserInputs changes, and hands that number on when the user goes on to the copy.

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include "app/screen_state.h"

namespace quillbarge {

// "1 note" or "<n> notes" (also for 0).
QString notesText(qint64 count);

class FilterScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    // For the view, which only tells zero from more.
    Q_PROPERTY(bool anySelected READ anySelected NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString labelCountText READ labelCountText NOTIFY changed)
    // The four kind cards in order: {"key", "text", "selected", "countText"}.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    // One chip per label of the index, in its order: {"name", "text", "selected",
    // "countText"}.
    Q_PROPERTY(QVariantList labels READ labels NOTIFY changed)

  public:
    explicit FilterScreenState(QObject* parent = nullptr) : ScreenState(parent) {}

    qint64 selectedCount() const { return selectedCount_; }
    bool anySelected() const { return selectedCount_ != 0; }
    QString countText() const;
    QString labelCountText() const;
    QVariantList kinds() const;
    QVariantList labels() const;

    // A tap on a kind card ("pinned", "archived", "trashed", "other").
    Q_INVOKABLE void toggleKind(const QString& key);
    // A tap on a label chip.
    Q_INVOKABLE void toggleLabel(const QString& name);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectNone();
    Q_INVOKABLE void back() const;
    // "Copy notes": stores the count, then opens the copy.
    Q_INVOKABLE void proceed() const;

  signals:
    void changed();

  protected:
    void ready() override;

  private:
    void recompute();

    qint64 selectedCount_ = 0;
};

}  // namespace quillbarge
