#pragma once

// The Filters screen: which notes to copy, by kind and by label. The choice itself lives
// in UserInputs; this state only recomputes the number of notes that it selects whenever
// UserInputs changes, and hands that number on when the user goes on to the copy.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>

#include "app/screen_state.h"

namespace quillbarge {

// "1 note" or "<n> notes" (also for 0).
QString notesText(qint64 count);

// The kind cards or the label chips. A change of the choice changes the rows in place, so
// the views of the cards stay (and the one with the keyboard focus keeps it); only another
// set of cards (a new scan) replaces them all.
class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

  public:
    struct Choice {
        QString key;        // the kind ("pinned", ...) or the label's name
        QString cardText;   // the card's text: "\U0001F4CC Pinned", "(no label)", "Work"
        QString title;      // the card's text without its symbol
        QString countText;  // the size of its set: "1 note", "<n> notes"
        bool selected = false;
        bool operator==(const Choice&) const = default;
    };
    enum Role { KeyRole = Qt::UserRole + 1, CardTextRole, TitleRole, CountTextRole, SelectedRole };

    explicit ChoiceListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Choice>& choices() const { return choices_; }
    void setChoices(QList<Choice> choices);

  private:
    QList<Choice> choices_;
};

class FilterScreenState : public quillbarge::ScreenState {
    Q_OBJECT
    QML_ELEMENT

    // For the view, which only tells zero from more.
    Q_PROPERTY(bool anySelected READ anySelected NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString labelCountText READ labelCountText NOTIFY changed)
    // The four kind cards in order.
    Q_PROPERTY(QAbstractItemModel* kinds READ kinds CONSTANT)
    // One chip per label of the index, in its order; the key is the label's name.
    Q_PROPERTY(QAbstractItemModel* labels READ labels CONSTANT)

  public:
    explicit FilterScreenState(QObject* parent = nullptr)
        : ScreenState(parent), kinds_(new ChoiceListModel(this)), labels_(new ChoiceListModel(this)) {}

    qint64 selectedCount() const { return selectedCount_; }
    bool anySelected() const { return selectedCount_ != 0; }
    QString countText() const;
    QString labelCountText() const;
    ChoiceListModel* kinds() const { return kinds_; }
    ChoiceListModel* labels() const { return labels_; }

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
    ChoiceListModel* kinds_;
    ChoiceListModel* labels_;
};

}  // namespace quillbarge
