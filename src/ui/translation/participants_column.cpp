/*
 * Turns the translation record of one behavior into a searchable list of people or groups and lets
 * the user remove entries. The record, the chosen tab and the search text live in the model. The
 * controls only write there, and the model's change signals lead back to one refresh that reads
 * everything again and replaces the row texts. Those texts sit in a list model which a delegate
 * paints and a list view tests for clicks, with the square of the remove cross worked out in one
 * shared place. A finished click on a cross asks the user first and then changes the model, never
 * the shown rows directly.
 */
#include "ui/translation/participants_column.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "text/times.h"
#include "text/white_space.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QCollator>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace tovanel {

namespace {

// All in pixels: rowSide is the inset at the left and right of a row, rowEnds the one at its top
// and bottom, removeSide the edge of the cross's square. The height, the drawing and the click
// area are all built from these, so they change together.
constexpr int rowSide = 14;
constexpr int rowEnds = 9;
constexpr int textGap = 3;
constexpr int removeSide = 20;

// Used both to measure a row's height and to draw the name. The two must agree, or names would be
// cut off or leave a gap.
QFont nameFont()
{
    return Theme::font(13, QFont::DemiBold);
}

// A missing time becomes a dash, so the row keeps both of its time lines and its height.
QString timeText(const std::optional<QDateTime>& time)
{
    return time ? Times::shortText(*time) : QStringLiteral("–");
}

} // namespace

// ---- Lists -------------------------------------------------------------------------------------

bool ParticipantsColumn::matches(const QString& search, const QString& name)
{
    // The wanted text may stand anywhere in the name: " an " is trimmed to "an", which is found in
    // "Hanna".
    const QString wanted = trimmedSpacesTabs(search);
    return wanted.isEmpty() || name.contains(wanted, Qt::CaseInsensitive);
}

namespace {

// The rows of `all` whose name matches, and the text for none: `none` when there are no rows at
// all, whatever the search, `noMatch` when the search hid every one.
template <typename Row>
ParticipantsColumn::Listing<Row> keepMatching(
    const QList<Row>& all, const QString& search, const QString& none, const QString& noMatch)
{
    // The field `empty` stays unset exactly when at least one row is left, and refresh() picks the
    // page to show by that.
    ParticipantsColumn::Listing<Row> listing;
    for (const Row& row : all)
        if (ParticipantsColumn::matches(search, row.name))
            listing.rows.append(row);
    // The whole list is tested first, so an empty record says there is nobody yet even while a
    // search is typed in.
    if (all.isEmpty())
        listing.empty = none;
    else if (listing.rows.isEmpty())
        listing.empty = noMatch;
    return listing;
}

} // namespace

ParticipantsColumn::Listing<Participant> ParticipantsColumn::participants(
    const TranslationRecord& record, const QString& search)
{
    // The listing holds its own rows, so the sorting below leaves the order in the record alone,
    // and only rows that passed the search are sorted.
    Listing<Participant> listing = keepMatching(record.participants, search,
        L10n::text(QStringLiteral("Nobody yet.")), L10n::text(QStringLiteral("Nobody matches.")));
    // The collator compares by the rules of the locale rather than by character codes.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "anna" and "Anna" compare as equal here, so only a stable sort is sure to leave them in the
    // order of the record.
    std::stable_sort(
        listing.rows.begin(), listing.rows.end(), [&collator](const Participant& a, const Participant& b) {
            return collator.compare(a.name, b.name) < 0;
        });
    return listing;
}

ParticipantsColumn::Listing<GroupRecord> ParticipantsColumn::groups(
    const TranslationRecord& record, const QString& search)
{
    return keepMatching(record.groups, search, L10n::text(QStringLiteral("No groups yet.")),
        L10n::text(QStringLiteral("No group matches.")));
}

// ---- Rows --------------------------------------------------------------------------------------

// The rows of the chosen tab as texts ready to paint.
class ParticipantsColumn::Rows : public QAbstractListModel {
public:
    // The texts are already formatted and translated. Painting needs no look at the record, and
    // comparing two rows shows whether anything visible has changed.
    struct Row {
        QString name;
        bool group = false;
        // A participant's languages, or a group's count of messages.
        QString second;
        // Both times stay empty for a group, whose row is painted without time lines.
        QString first;
        QString last;
    };

    using QAbstractListModel::QAbstractListModel;

    // A flat list: items have no children, so a valid parent must report zero rows.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    // Only the name goes out through a role. The delegate reads the other texts through row().
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < rows_.size())
            return rows_[index.row()].name;
        return {};
    }
    // Does no range check of its own: `at` must lie below rowCount().
    const Row& row(int at) const { return rows_[at]; }

    // Replaces all rows in one reset, or does nothing when every text is the same. The second case
    // spares the view a new layout when a model change does not alter this list.
    void show(QList<Row> rows)
    {
        // The sizes are compared first because this form of std::equal reads as many elements from
        // rows_ as `rows` has, and would run past the end of a shorter list.
        const bool same = rows.size() == rows_.size()
            && std::equal(rows.begin(), rows.end(), rows_.begin(), [](const Row& a, const Row& b) {
                   // Each field of Row has to be compared here. One left out could change without
                   // the view ever being told.
                   return a.name == b.name && a.group == b.group && a.second == b.second && a.first == b.first
                       && a.last == b.last;
               });
        if (same)
            return;
        // The rows may only change between these two calls, so that the view drops its old indexes
        // before it asks about the new list.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

private:
    QList<Row> rows_;
};

// Draws a row by hand instead of through the style, and defines where its cross is for everyone
// who needs to know.
class ParticipantsColumn::RowPainter : public QStyledItemDelegate {
public:
    RowPainter(Rows* rows, QObject* parent)
        : QStyledItemDelegate(parent)
        , rows_(rows)
    {
    }

    static QRect removeRect(const QRect& row)
    {
        // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide starting at 0
        // the square begins at 299 + 1 - 14 - 20 = 266 and ends at 285, which leaves 14 pixels
        // free on the right.
        return { row.right() + 1 - rowSide - removeSide, row.top() + rowEnds, removeSide, removeSide };
    }

    // Adds up the same steps that paint() walks down, so a change in one needs the same change in
    // the other. With a name line of 16 and a small line of 13, a group takes 9 + 16 + 3 + 13 + 9
    // = 50 pixels, and a participant 33 more for the two time lines, 83 in all.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Rows::Row& row = rows_->row(index.row());
        const int name = QFontMetrics(nameFont()).height();
        const int small = QFontMetrics(Theme::small()).height();
        int height = rowEnds + name + textGap + small + rowEnds;
        if (!row.group)
            height += textGap + 2 + small * 2 + 2;
        // However small the fonts are, the row must hold the cross with its margins, which takes 9
        // * 2 + 20 = 38 pixels.
        return { option.rect.width(), std::max(height, rowEnds * 2 + removeSide) };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const Rows::Row& row = rows_->row(index.row());
        const QRect frame = option.rect;
        // The view paints all its rows with this one painter, so the font, pen and render hint set
        // here are put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect remove = removeRect(frame);
        // Text stops 4 pixels before the cross: in the row 300 wide that leaves 266 - 4 - 14 =
        // 248. A column too narrow for both gives zero instead of a negative width.
        const int textWidth = std::max(0, remove.left() - 4 - (frame.left() + rowSide));
        int y = frame.top() + rowEnds;
        const int x = frame.left() + rowSide;

        const QFontMetrics names(nameFont());
        painter->setFont(nameFont());
        painter->setPen(Theme::text());
        painter->drawText(QRect(x, y, textWidth, names.height()), Qt::AlignLeft | Qt::AlignVCenter,
            names.elidedText(row.name, Qt::ElideRight, textWidth));
        y += names.height() + textGap;

        const QFontMetrics small(Theme::small());
        painter->setFont(Theme::small());
        painter->setPen(row.group ? Theme::quiet() : Theme::text());
        painter->drawText(QRect(x, y, textWidth, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
            small.elidedText(row.second, Qt::ElideRight, textWidth));
        y += small.height();

        if (!row.group) {
            y += textGap + 2;
            const QString firstLabel = L10n::text(QStringLiteral("First seen"));
            const QString lastLabel = L10n::text(QStringLiteral("Last seen"));
            // Both labels get the width of the wider one, so the two times stand in line whatever
            // the interface language.
            const int labels
                = std::max(small.horizontalAdvance(firstLabel), small.horizontalAdvance(lastLabel));
            const int timeX = x + labels + 14;
            const int timeWidth = std::max(0, x + textWidth - timeX);
            // The pairs hold references, not copies. The labels and the row's times they refer to
            // outlive the loop.
            const std::pair<const QString&, const QString&> lines[] { { firstLabel, row.first },
                { lastLabel, row.last } };
            for (const auto& [label, time] : lines) {
                painter->setPen(Theme::quiet());
                painter->drawText(
                    QRect(x, y, labels, small.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
                painter->setPen(Theme::text());
                painter->drawText(QRect(timeX, y, timeWidth, small.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(time, Qt::ElideRight, timeWidth));
                y += small.height() + 2;
            }
        }

        // The remove button: a 12-point cross in the middle of its square.
        Symbol::draw(
            *painter, Symbol::Shape::xmark, QRectF(remove).adjusted(5, 5, -5, -5), Theme::quiet(), 1.8);

        painter->setPen(Qt::NoPen);
        // frame.bottom() is the last pixel line inside the row, so the rule belongs to this row
        // and the next one does not paint over it.
        painter->fillRect(
            QRect(frame.left() + 12, frame.bottom(), std::max(0, frame.width() - 24), 1), Theme::line());
        painter->restore();
    }

private:
    // Not owned: the column is the parent of the rows, the list that of the delegate.
    Rows* rows_;
};

// The list: no selection and no hover; a press on a row's cross removes the row after asking.
class ParticipantsColumn::List : public QListView {
public:
    List(ParticipantsColumn* column, QWidget* parent)
        : QListView(parent)
        , column_(column)
    {
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        // A click on the list leaves the keyboard where it was, for example in the search field.
        setFocusPolicy(Qt::NoFocus);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolling by pixels lets a row be partly visible instead of jumping by a whole row at a
        // time.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setUniformItemSizes(false);
        setMouseTracking(false);
        // The viewport and the list both stay unfilled, so the surface that the column paints
        // shows through.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

    // The row whose cross lies under the point, or -1. The point is in viewport coordinates, as
    // are visualRect() and the mouse positions. Press, release and tooltip all ask here, so they
    // agree on the area.
    int removeAt(const QPoint& at) const
    {
        const QModelIndex index = indexAt(at);
        if (!index.isValid() || !RowPainter::removeRect(visualRect(index)).contains(at))
            return -1;
        return index.row();
    }

protected:
    // Only remembers which cross was pressed. The removal waits for the release, so sliding off
    // the cross calls it off. The base class is not called, which keeps its own press handling
    // out.
    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = event->button() == Qt::LeftButton ? removeAt(event->position().toPoint()) : -1;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = pressed_;
        // Cleared before remove() runs, because its question handles further events while it is
        // open, and those must not find an old press.
        pressed_ = -1;
        event->accept();
        // Both ends of the click must be on the same cross: a press on row 2 released on row 3
        // removes nothing.
        if (row >= 0 && event->button() == Qt::LeftButton && removeAt(event->position().toPoint()) == row)
            column_->remove(row);
    }
    // Handles the tooltip alone, since only the cross has one. All other events must go on to the
    // base class, which passes painting and mouse input to their handlers.
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QListView::viewportEvent(event);
        auto* help = static_cast<QHelpEvent*>(event);
        if (removeAt(help->pos()) >= 0)
            QToolTip::showText(help->globalPos(), L10n::text(QStringLiteral("Remove")), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    // Kept from the base view, which would otherwise treat a move with the button down as a drag
    // over its items.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    // Qt sends press, release, double click, release for two quick clicks. As this does not set
    // pressed_, the second release finds -1 and only the first click counts.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    ParticipantsColumn* column_;
    int pressed_ = -1;
};

// ---- Controls ----------------------------------------------------------------------------------

class ParticipantsColumn::TabButton : public QAbstractButton {
public:
    explicit TabButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        // Measured in the bolder font of the chosen tab, so choosing a tab does not change its
        // height. The 8 extra pixels lie below the title and have room for the underline.
        setFixedHeight(QFontMetrics(Theme::font(13, QFont::DemiBold)).height() + 8);
    }

    // Called from refresh() with the stored setting. A click does not switch the look by itself.
    void setSelected(bool selected)
    {
        if (selected_ == selected)
            return;
        selected_ = selected;
        update();
    }
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = Theme::font(13, selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(selected_ ? Theme::text() : Theme::quiet());
        const QRect title(0, 0, width(), height() - 8);
        painter.drawText(
            title, Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
        if (selected_)
            painter.fillRect(QRect(0, height() - 2, width(), 2), Theme::watching());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool selected_ = false;
};

class ParticipantsColumn::ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        // As high as the search field beside it.
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        // Moved in by half a pixel so that the border, 1 pixel wide, falls on whole pixels instead
        // of blurring over two.
        square.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(square, Theme::surface());
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(square);
        Symbol::draw(painter, Symbol::Shape::xmark, QRectF(10, 10, 12, 12), Theme::text(), 2);
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// ---- The column --------------------------------------------------------------------------------

ParticipantsColumn::ParticipantsColumn(AppController* controller, const QUuid& behavior, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , behavior_(behavior)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 10, 12, 0);
    tabs->setSpacing(0);
    participantsTab_ = new TabButton(this);
    groupsTab_ = new TabButton(this);
    // Equal stretch gives each tab half the width, whatever the length of its text.
    tabs->addWidget(participantsTab_, 1);
    tabs->addWidget(groupsTab_, 1);
    column->addLayout(tabs);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 12);
    searchRow->setSpacing(6);
    search_ = new QLineEdit(this);
    search_->setFrame(false);
    search_->setFont(Theme::body());
    search_->setFixedHeight(32);
    search_->setTextMargins(8, 0, 8, 0);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 3px; }")
            .arg(Theme::field().name(), Theme::text().name()));
    // The style sheet above sets no colour for the placeholder, so that one goes through the
    // palette.
    tint(search_, QPalette::PlaceholderText, Theme::quiet());
    clear_ = new ClearButton(this);
    searchRow->addWidget(search_, 1, Qt::AlignVCenter);
    searchRow->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(searchRow);

    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    tint(rule, QPalette::Window, Theme::line());
    column->addWidget(rule);

    auto* body = new QWidget(this);
    body_ = new QStackedLayout(body);
    auto* emptyPage = new QWidget(body);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(12, 20, 12, 0);
    empty_ = new PlainLabel(emptyPage);
    empty_->setFont(Theme::body());
    tint(empty_, QPalette::WindowText, Theme::quiet());
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setWordWrap(true);
    emptyLayout->addWidget(empty_);
    emptyLayout->addStretch(1);
    // Page 0 is the empty text and page 1, added below, the list. refresh() and emptyText() use
    // these numbers, so the order of the two addWidget calls matters.
    body_->addWidget(emptyPage);
    // Made before the list and the delegate, which both take a pointer to it. Neither setModel nor
    // setItemDelegate takes ownership, so each object gets its parent on creation.
    rows_ = new Rows(this);
    list_ = new List(this, body);
    list_->setModel(rows_);
    list_->setItemDelegate(new RowPainter(rows_, list_));
    body_->addWidget(list_);
    column->addWidget(body, 1);

    // The controller must exist at this point, as its model is used at once. The slots that run
    // later check the guarded pointer first.
    AppModel& model = controller_->model();
    connect(
        participantsTab_, &QAbstractButton::clicked, this, [this] { choose(ParticipantsTab::participants); });
    connect(groupsTab_, &QAbstractButton::clicked, this, [this] { choose(ParticipantsTab::groups); });
    // textEdited is sent for the user's typing but not for setText, so the search that refresh()
    // writes into the field does not come back as a new one.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (controller_)
            controller_->model().setParticipantSearch(text);
    });
    // Clears the search in the model. The field itself follows through participantSearchChanged
    // and refresh().
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        if (controller_)
            controller_->model().setParticipantSearch(QString());
    });
    connect(&model, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        // A change of another behavior draws nothing here.
        if (change.touches(behavior_))
            refresh();
    });
    // The chosen tab is a setting, so a click on a tab reaches the display by this way.
    connect(&model, &AppModel::settingsChanged, this, &ParticipantsColumn::refresh);
    connect(&model, &AppModel::participantSearchChanged, this, &ParticipantsColumn::refresh);
    refresh();
}

ParticipantsColumn::~ParticipantsColumn() = default;

// Shows another behavior in the same widget. The tab and the search carry over, as neither is kept
// per behavior.
void ParticipantsColumn::setBehavior(const QUuid& behavior)
{
    if (behavior_ == behavior)
        return;
    behavior_ = behavior;
    refresh();
}

QAbstractButton* ParticipantsColumn::tab(ParticipantsTab which) const
{
    return which == ParticipantsTab::participants ? static_cast<QAbstractButton*>(participantsTab_)
                                                  : groupsTab_;
}

// Turning the pointer into its base class needs the full ClearButton, which the header only
// declares.
QAbstractButton* ParticipantsColumn::clearButton() const
{
    return clear_;
}

QListView* ParticipantsColumn::list() const
{
    return list_;
}

std::optional<QString> ParticipantsColumn::emptyText() const
{
    // Goes by the page, not by the label, which keeps its last text while rows are shown.
    if (body_->currentIndex() == 0)
        return empty_->text();
    return std::nullopt;
}

QStringList ParticipantsColumn::rowNames() const
{
    QStringList names;
    for (int row = 0; row < rows_->rowCount(); ++row)
        names.append(rows_->row(row).name);
    return names;
}

QRect ParticipantsColumn::removeRect(int row) const
{
    if (row < 0 || row >= rows_->rowCount())
        return {};
    // visualRect follows the scrolling, so the result for a row out of sight lies outside the
    // viewport.
    return RowPainter::removeRect(list_->visualRect(rows_->index(row)));
}

void ParticipantsColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

void ParticipantsColumn::choose(ParticipantsTab which)
{
    // Saved also when the tab is already chosen; the main window keeps its size.
    if (controller_)
        controller_->model().updateSettings(
            [which](Settings& settings) { settings.participantsTab = which; });
}

// Reads everything again from the model, whatever has changed. The tabs and the rows compare
// before they redraw, so a call that changes nothing costs little.
void ParticipantsColumn::refresh()
{
    if (!controller_)
        return;
    const AppModel& model = controller_->model();
    const ParticipantsTab chosen = model.settings().participantsTab;
    // The texts follow a change of the interface language.
    participantsTab_->setText(L10n::text(QStringLiteral("Participants")));
    groupsTab_->setText(L10n::text(QStringLiteral("Groups")));
    search_->setPlaceholderText(L10n::text(QStringLiteral("Search ..")));
    clear_->setToolTip(plainToolTip(L10n::text(QStringLiteral("Clear the search"))));
    participantsTab_->setSelected(chosen == ParticipantsTab::participants);
    groupsTab_->setSelected(chosen == ParticipantsTab::groups);
    // Set only when different: setText moves the cursor to the end and drops the undo history,
    // which would disturb someone typing in the middle of the word.
    if (search_->text() != model.participantSearch())
        search_->setText(model.participantSearch());

    const std::optional<Behavior> behavior = model.behavior(behavior_);
    // A behavior that is gone counts as an empty record, which leads to the text for no rows at
    // all even during a search.
    const TranslationRecord record = behavior ? behavior->record : TranslationRecord {};
    QList<Rows::Row> rows;
    std::optional<QString> empty;
    if (chosen == ParticipantsTab::participants) {
        const Listing<Participant> listing = participants(record, model.participantSearch());
        empty = listing.empty;
        for (const Participant& participant : listing.rows) {
            QStringList languages;
            for (const QString& language : participant.languages)
                languages.append(L10n::languageName(language));
            rows.append({ participant.name, false, languages.join(QStringLiteral(" · ")),
                timeText(participant.first), timeText(participant.last) });
        }
    } else {
        const Listing<GroupRecord> listing = groups(record, model.participantSearch());
        empty = listing.empty;
        for (const GroupRecord& group : listing.rows)
            rows.append(
                { group.name, true, L10n::counted(QStringLiteral("{count} messages"), group.count), {}, {} });
    }

    // The row at the top stays at the top when rows come and go above or below it.
    std::optional<QString> top;
    // Has to be read before the rows are replaced, as the reset makes the old indexes useless. The
    // point lies just inside the viewport, and an empty list gives an invalid index.
    const QModelIndex shown = list_->indexAt(QPoint(1, 1));
    if (shown.isValid())
        top = rows_->row(shown.row()).name;
    rows_->show(rows);
    // Looked up by name because row numbers shift: if "Ben" was at the top as row 4 and "Adam" is
    // added before him, the list scrolls to row 5. When the name is gone there is no scrolling.
    if (top) {
        for (int row = 0; row < rows_->rowCount(); ++row) {
            if (rows_->row(row).name == *top) {
                list_->scrollTo(rows_->index(row), QAbstractItemView::PositionAtTop);
                break;
            }
        }
    }
    if (empty) {
        empty_->setText(*empty);
        body_->setCurrentIndex(0);
    } else {
        body_->setCurrentIndex(1);
    }
}

// Asks before it removes, and does nothing for a row out of range.
void ParticipantsColumn::remove(int row)
{
    if (!controller_ || row < 0 || row >= rows_->rowCount())
        return;
    // The name, the behavior and the controller are copied before the question. While it is open
    // the rows may be replaced, the column may turn to another behavior, or it may be destroyed,
    // so nothing after the question uses a member.
    const Rows::Row picked = rows_->row(row);
    const L10n::Values values { { QStringLiteral("name"), picked.name } };
    const QUuid behavior = behavior_;
    QPointer<AppController> controller = controller_;
    if (picked.group) {
        if (!controller->ask(L10n::text(QStringLiteral("Delete the group {name} and its messages?"), values),
                L10n::text(QStringLiteral("It comes back if a new message is put in it."))))
            return;
        // The question ran a nested event loop: the model acts on the record as it is now.
        if (controller)
            controller->model().deleteGroup(picked.name, behavior);
        return;
    }
    if (!controller->ask(L10n::text(QStringLiteral("Remove {name} from the participants?"), values),
            L10n::text(
                QStringLiteral("Their lines stay in the log; they are added again when they next write."))))
        return;
    // The guarded pointer is null if the controller went away during the question.
    if (controller)
        controller->model().removeParticipant(picked.name, behavior);
}

} // namespace tovanel
