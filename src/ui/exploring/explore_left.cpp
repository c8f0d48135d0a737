/*
 * Fills a fixed-width column with two lists read from the exploration, one of views with their
 * pictures and one of records. Neither list is updated in place: a change empties its layout and
 * makes the rows again. Changes to the views are gathered into one redraw on the next turn of the
 * event loop, while changes to the records redraw at once. Decoded pictures outlive the rows in a
 * cache keyed by behavior id, which each redraw of the views trims to the views it drew. A click
 * on a record only tells the exploration, and the row's filled look follows from the
 * `editingChanged` signal.
 */
#include "ui/exploring/explore_left.h"

#include "base/id_hash.h"
#include "engine/engine.h"
#include "exploring/exploration.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/field_label.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/exploring/explore_parts.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

namespace {

constexpr int columnWidth = 260;
// Caps the views alone; the records list takes whatever height is left in the column.
constexpr int viewsMaxHeight = 220;
// Also sets how large a decoded picture is kept, so a bigger thumbnail costs more memory for each
// view.
constexpr QSize thumbSize(58, 38);
constexpr int recordHeight = 26;

// The view's picture filling 58 × 38 with its overflow cut off, over the chrome colour, inside an
// outline that is heavier while the view is watching.
class Thumbnail : public QWidget {
public:
    Thumbnail(QImage image, bool watching, QWidget* parent)
        : QWidget(parent)
        , image_(std::move(image))
        , watching_(watching)
    {
        setFixedSize(thumbSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::chrome());
        if (!image_.isNull()) {
            // Expanding keeps the proportions and makes the picture cover the box, and the
            // negative offset centres what sticks out. A 270 × 152 picture scales to 67 × 38 and
            // lands at x = (58 - 67) / 2 = -4, so 4 pixels are cut at the left and 5 at the right.
            const QSize scaled = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(
                QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image_);
        }
        const qreal weight = watching_ ? 2 : 1;
        painter.setPen(QPen(watching_ ? Theme::watching() : Theme::line(), weight));
        painter.setBrush(Qt::NoBrush);
        // A pen paints half its width on each side of the path, so the rectangle moves in by half
        // the weight. At weight 2 it runs from 1 to 57 across, and the stroke covers 0 to 2 and 56
        // to 58, wholly inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(weight / 2, weight / 2, -weight / 2, -weight / 2));
    }

private:
    QImage image_;
    bool watching_;
};

// One record: its symbol, name and number of lines; filled while it is the one being edited.
class RecordButton : public QAbstractButton {
public:
    // The name, count and open state are fixed here; a change of any of them needs a new button,
    // which `refreshRecords` makes. The button's own text is never set, so the accessible name has
    // to be given, and the two properties let the drawn state be read from outside.
    RecordButton(QString name, qsizetype lines, bool open, QWidget* parent)
        : QAbstractButton(parent)
        , name_(std::move(name))
        , lines_(lines)
        , open_(open)
    {
        setFixedHeight(recordHeight);
        setCursor(Qt::PointingHandCursor);
        setToolTip(plainToolTip(L10n::text(QStringLiteral("Open it to read and edit."))));
        setAccessibleName(name_);
        setProperty("lines", qlonglong(lines_));
        setProperty("open", open_);
    }

    // The width is only a wish: the scroll area stretches the list to its viewport, and the rows
    // with it.
    QSize sizeHint() const override { return { 200, recordHeight }; }
    bool open() const { return open_; }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (open_)
            painter.fillRect(rect(), Theme::field());
        constexpr int padding = 6;
        constexpr int symbol = 11;
        Symbol::draw(painter, Symbol::Shape::docText,
            QRectF(padding, (height() - symbol) / 2.0, symbol, symbol), Theme::text(), 1.2);
        // The count is measured first and keeps its full width; the name gets the rest and is
        // elided. In a row 236 wide with a count 14 wide, the count starts at 236 - 6 - 14 = 216,
        // the name at 6 + 11 + 6 = 23, and the name has 216 - 8 - 23 = 185.
        const QString count = QString::number(lines_);
        const int countWidth = QFontMetrics(Theme::mono()).horizontalAdvance(count);
        painter.setFont(Theme::mono());
        painter.setPen(Theme::quiet());
        const QRectF countBox(width() - padding - countWidth, 0, countWidth, height());
        painter.drawText(countBox, Qt::AlignVCenter | Qt::AlignRight, count);
        painter.setFont(Theme::body());
        painter.setPen(Theme::text());
        const qreal left = padding + symbol + 6;
        const QRectF nameBox(left, 0, countBox.left() - 8 - left, height());
        const QString shown
            = QFontMetrics(Theme::body()).elidedText(name_, Qt::ElideRight, int(nameBox.width()));
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    QString name_;
    qsizetype lines_;
    bool open_;
};

// Gives `inside` to a frameless scroll area that scrolls only up and down. The callers set the
// layout on `inside` first, as `QScrollArea::setWidget` expects.
QScrollArea* scroller(QWidget* inside, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inside);
    // These come after `setWidget`, which turns the inner widget's background filling on. With
    // both off, the column's chrome colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    inside->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// `engine` may be null, and the views then follow the projects and the widening alone. `model`
// must not be null: it is connected to here and dereferenced at every redraw of the views.
ExploreLeft::ExploreLeft(Exploration* exploration, AppModel* model, Engine* engine, QWidget* parent)
    : QWidget(parent)
    , exploration_(exploration)
    , model_(model)
{
    setFixedWidth(columnWidth);
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::chrome());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("Views")), this));

    auto* viewsList = new QWidget;
    views_ = new QVBoxLayout(viewsList);
    views_->setContentsMargins(0, 0, 0, 0);
    views_->setSpacing(6);
    viewsScroll_ = scroller(viewsList, this);
    column->addWidget(viewsScroll_);

    column->addSpacing(10);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("Records")), this));
    auto* recordsList = new QWidget;
    records_ = new QVBoxLayout(recordsList);
    records_->setContentsMargins(0, 0, 0, 0);
    records_->setSpacing(2);
    column->addWidget(scroller(recordsList, this), 1);

    // Left empty here; `refreshViews` writes the level's name into it, so a renamed level shows up
    // with the next redraw of the views.
    keptWith_ = themedText(QString(), Theme::small(), Theme::quiet(), this);
    keptWith_->setWordWrap(true);
    column->addWidget(keptWith_);

    // Views follow the projects, the chips and the engine; several changes at once draw once.
    const auto viewsLater = [this] {
        if (viewsQueued_)
            return;
        // The first change arms a zero timer and later ones return until it fires. The flag is
        // cleared before the redraw, so a change that comes during it queues another instead of
        // being lost.
        viewsQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            viewsQueued_ = false;
            refreshViews();
        });
    };
    connect(model, &AppModel::projectsChanged, this, [this, viewsLater](const ProjectsChange& change) {
        // With views A and B shown, a change that touches only behavior C is passed over, while
        // one that names A, or a change of the whole, redraws.
        if (change.whole || change.behaviors.intersects(shownViews_))
            viewsLater();
    });
    connect(exploration, &Exploration::widenedChanged, this, viewsLater);
    if (engine) {
        connect(engine, &Engine::statesChanged, this, viewsLater);
        connect(engine, &Engine::sightsChanged, this, viewsLater);
    }
    connect(exploration, &Exploration::recordsChanged, this, &ExploreLeft::refreshRecords);
    connect(exploration, &Exploration::editingChanged, this, &ExploreLeft::refreshRecords);
    // The first fill is done by hand, once the layouts and the label it writes to exist.
    refreshViews();
    refreshRecords();
}

QList<QWidget*> ExploreLeft::viewRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < views_->count(); ++i) {
        // The stretch at the end of the layout has no widget and is skipped.
        if (QWidget* row = views_->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

QList<QWidget*> ExploreLeft::recordRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < records_->count(); ++i) {
        // The cast leaves out the "None yet." label as well as the stretch, so an empty list gives
        // no rows.
        if (auto* row = qobject_cast<QAbstractButton*>(records_->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// Gives a null image when the exploration has no picture or the data does not decode; `Thumbnail`
// then paints only the chrome colour and the outline.
QImage ExploreLeft::thumbnail(const Behavior& behavior)
{
    const std::optional<Exploration::Picture> picture = exploration_->picture(behavior);
    if (!picture) {
        decoded_.remove(behavior.id);
        return {};
    }
    auto found = decoded_.find(behavior.id);
    // Time and byte count together stand for the picture, so the bytes themselves are not
    // compared. If either differs, the picture is decoded again and the entry replaced.
    if (found != decoded_.end() && found->time == picture->time && found->size == picture->png.size())
        return found->image;
    // A picture that fails to load is cached as a null image too, so it is not tried again at each
    // redraw. A good one of 1920 × 1080 is kept at 270 × 152, the smallest size that covers 232 ×
    // 152.
    QImage image;
    image.loadFromData(picture->png, "PNG");
    // Only as many pixels as the thumbnail draws on a sharp screen are kept.
    if (!image.isNull())
        image = image.scaled(thumbSize * 4, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    decoded_.insert(behavior.id, Decoded { picture->time, picture->png.size(), image });
    return image;
}

void ExploreLeft::refreshViews()
{
    if (!exploration_)
        return;
    emptyLayout(views_);
    keptWith_->setText(L10n::text(QStringLiteral("Kept with {name}"),
        { { QStringLiteral("name"), Exploration::name(exploration_->level(), *model_) } }));
    // Gathers the ids drawn in this pass, first to trim the cache and then to become the filter
    // for `projectsChanged`.
    IdSet seen;
    for (const Behavior& behavior : exploration_->views()) {
        seen.insert(behavior.id);
        auto* row = new QWidget;
        row->setObjectName(behavior.id.toString());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new Thumbnail(thumbnail(behavior), behavior.watching, row), 0, Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(1);
        // The name the conversation uses for it: beyond one project, with the project's in front.
        auto* name = new PlainLabel(exploration_->viewName(behavior), row);
        name->setFont(Theme::font(13, QFont::DemiBold));
        tint(name, QPalette::WindowText, Theme::text());
        name->setObjectName(QStringLiteral("name"));
        // One line, cut at the column's edge rather than widening it.
        name->setMinimumWidth(1);
        words->addWidget(name);
        QLabel* liveness = themedText(exploration_->liveness(behavior), Theme::small(),
            behavior.watching ? Theme::watchingDot() : Theme::quiet(), row);
        liveness->setObjectName(QStringLiteral("liveness"));
        liveness->setMinimumWidth(1);
        words->addWidget(liveness);
        line->addLayout(words, 1);
        views_->addWidget(row);
    }
    views_->addStretch(1);
    // As high as the rows, up to its limit; beyond it the list scrolls.
    // The rows are not shown yet, so the layout would not count them.
    int rowsHeight = 0;
    // Spacing counts only between rows: three rows of 38 give 38 + 44 + 44 = 126, and six give
    // 258, which is cut to 220. With no views the height is 0 and the list takes no room.
    for (QWidget* row : viewRows())
        rowsHeight += row->sizeHint().height() + (rowsHeight > 0 ? views_->spacing() : 0);
    viewsScroll_->setFixedHeight(qMin(rowsHeight, viewsMaxHeight));
    // `erase` returns the next valid iterator, so the loop must not advance by itself after
    // removing an entry.
    for (auto it = decoded_.begin(); it != decoded_.end();)
        it = seen.contains(it.key()) ? std::next(it) : decoded_.erase(it);
    // Moved last, because the loop above still reads `seen`.
    shownViews_ = std::move(seen);
}

void ExploreLeft::refreshRecords()
{
    if (!exploration_)
        return;
    emptyLayout(records_);
    // The old label has just been handed to `deleteLater`, so the pointer must not outlive this
    // call unless a new label is made.
    noRecords_ = nullptr;
    const QList<RecordFile> records = exploration_->records();
    const std::optional<RecordFile>& editing = exploration_->editing();
    if (records.isEmpty()) {
        noRecords_
            = themedText(L10n::text(QStringLiteral("None yet.")), Theme::small(), Theme::quiet(), nullptr);
        records_->addWidget(noRecords_);
    }
    // The click handlers hold a guarded pointer and their own copy of the record, so a late click
    // on a row does nothing once the exploration is gone.
    QPointer<Exploration> exploration(exploration_);
    for (const RecordFile& record : records) {
        // The open row is found by name; with no record being edited, none is filled.
        auto* button
            = new RecordButton(record.name, record.lines(), editing && editing->name == record.name, nullptr);
        button->setObjectName(record.name);
        connect(button, &QAbstractButton::clicked, this, [exploration, record] {
            if (exploration)
                exploration->setEditing(record);
        });
        records_->addWidget(button);
    }
    records_->addStretch(1);
}

} // namespace tovanel
