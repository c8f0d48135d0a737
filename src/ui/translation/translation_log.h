#pragma once

#include "engine/log_entries.h"
#include "translation/translation_record.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QScrollBar;

namespace tovanel {

class AppModel;
class Reply;

// The scrolling list of what one translation behavior has read: its lines and, mixed in by time,
// the engine's notes for it. Roomy in the main window, compact in a floating window. It keeps
// nothing but whether the user is at the end of the list, which it then follows, except while the
// pointer is over it or the reply row: then new lines wait below behind a "New lines" mark, as they do for a
// user who scrolled up.
//
// A record may hold thousands of lines, so the rows are painted by a delegate over a list model:
// no widget per row, and only the rows in view are ever measured.
class TranslationLog : public QWidget {
    Q_OBJECT

public:
    // One row: a line of the record or a note of the engine.
    struct Item {
        enum class Kind { line, note };

        Kind kind = Kind::line;
        Line line;
        LogNote note;

        QUuid id() const { return kind == Kind::line ? line.id : note.id; }
        const QDateTime& time() const { return kind == Kind::line ? line.time : note.time; }
        bool operator==(const Item&) const = default;
    };

    // The lines of the shown group (all lines with none) and, only when all are shown, the notes,
    // by time; of equal times the lines come first, each kind in its own order.
    static QList<Item> items(const TranslationRecord& record, const std::optional<QString>& shownGroup,
        const QList<LogNote>& notes);
    // The writer text of a compact row: the group (when shown) and the name, joined with " · ".
    static QString who(const Line& line, bool showGroup);

    // The model and the reply must outlive the log.
    TranslationLog(
        AppModel& model, const QUuid& behavior, Reply& reply, bool compact, QWidget* parent = nullptr);
    ~TranslationLog() override;

    // The engine's notes for the behavior, oldest first; the host passes them on each change.
    void setNotes(QList<LogNote> notes);
    // New lines wait below while the pointer is over `area` too, as they do while it is over the
    // log: the host passes the reply row, from which the pointer goes up to a line's reply button.
    void holdWhileOver(QWidget* area);

    // Whether the end of the list is at most 24 pixels below the log's bottom edge.
    bool atBottom() const;
    // Whether a glide to the end is under way.
    bool gliding() const;
    int rowCount() const;
    QScrollBar* scrollBar() const;
    QWidget* viewport() const;
    // Shown while new lines wait below what is in view; a click glides to them.
    QAbstractButton* newLinesMark() const;
    // Where the row's reply button is in the viewport; empty for a note or a row out of range.
    QRect replyButtonRect(int row) const;
    // The text a row's context menu copies.
    QString copyText(int row) const;

private:
    class Model;
    class RowPainter;
    class List;

    void refresh();

    AppModel& model_;
    QUuid behavior_;
    QPointer<Reply> reply_;
    bool compact_;
    QList<LogNote> notes_;
    std::optional<QString> shownGroup_;
    bool refreshed_ = false;
    Model* rows_ = nullptr;
    RowPainter* painter_ = nullptr;
    List* list_ = nullptr;
};

} // namespace tovanel
