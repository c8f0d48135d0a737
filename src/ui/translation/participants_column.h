#pragma once

#include "model/settings.h"
#include "translation/translation_record.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace tovanel {

class AppController;
class PlainLabel;

// The writers and the groups of one translation behavior's record beside its messages: two tabs,
// one search over names for both, and a yes/no question before anything is removed. The tab and
// whether the column is open are settings shared by every translation behavior; the search lives
// in the model for the run. Rows are painted by a delegate over a list model, like the log's.
class ParticipantsColumn : public QWidget {
    Q_OBJECT

public:
    // One list as the column shows it: the rows, or the text that stands for none.
    template <typename Row> struct Listing {
        QList<Row> rows;
        std::optional<QString> empty;
    };

    // A name matches the search trimmed of spaces and tabs, ignoring case; an empty search
    // matches every name.
    static bool matches(const QString& search, const QString& name);
    // The matching participants by name, ignoring case; equal names keep the record's order.
    static Listing<Participant> participants(const TranslationRecord& record, const QString& search);
    // The matching groups in the record's order.
    static Listing<GroupRecord> groups(const TranslationRecord& record, const QString& search);

    // The controller outlives the column. A behavior that is gone shows empty lists.
    ParticipantsColumn(AppController* controller, const QUuid& behavior, QWidget* parent = nullptr);
    ~ParticipantsColumn() override;

    void setBehavior(const QUuid& behavior);

    QAbstractButton* tab(ParticipantsTab which) const;
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearButton() const;
    QListView* list() const;
    // The empty text shown; none while rows are shown.
    std::optional<QString> emptyText() const;
    // The names of the rows shown, in order.
    QStringList rowNames() const;
    // Where a row's remove button is, in the list's viewport; empty for a row out of range.
    QRect removeRect(int row) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Rows;
    class RowPainter;
    class List;
    class TabButton;
    class ClearButton;

    void refresh();
    void remove(int row);
    void choose(ParticipantsTab which);

    QPointer<AppController> controller_;
    QUuid behavior_;
    TabButton* participantsTab_ = nullptr;
    TabButton* groupsTab_ = nullptr;
    QLineEdit* search_ = nullptr;
    ClearButton* clear_ = nullptr;
    QStackedLayout* body_ = nullptr;
    PlainLabel* empty_ = nullptr;
    Rows* rows_ = nullptr;
    List* list_ = nullptr;
};

} // namespace tovanel
