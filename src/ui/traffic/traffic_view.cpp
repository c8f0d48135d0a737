/*
 * Shows the log as a painted list, with the chosen request's text and one of its pictures below.
 * The view's state is the chosen id and a picture index: a click on a row or a picture button
 * changes them and calls refresh(), and a change of the log does so too, once the model is reset.
 * refresh() looks the entry up anew and brings labels, text, buttons and picture into line with
 * it. The row painter takes its entry from the model and the chosen id from the view.
 */
#include "ui/traffic/traffic_view.h"

#include "compute/traffic_log.h"
#include "text/l10n.h"
#include "ui/controls/field_label.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"
#include "ui/traffic/traffic_detail.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tovanel {

namespace {

constexpr int kept = TrafficLog::capacity;
constexpr int rowHeight = 28;
constexpr int rowPadding = 14;
constexpr int cellSpacing = 16;
constexpr int timeWidth = 70;
constexpr int askerWidth = 190;
constexpr int secondsWidth = 60;
constexpr int outcomeWidth = 100;
constexpr int pictureColumnWidth = 380;

} // namespace

// The log as a list for the lazy list view: one row per entry, newest first. The rows carry no
// data of their own; the painter reads the entry of its row from the log.
class TrafficView::Model : public QAbstractListModel {
public:
    explicit Model(TrafficLog* traffic, QObject* parent)
        : QAbstractListModel(parent)
        , traffic_(traffic)
    {
    }

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is a row, and rows of a flat list have no children. Without a log, or
        // once it is destroyed, the list is empty.
        return parent.isValid() || !traffic_ ? 0 : int(traffic_->entries().size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }

    // The pointer leads into the log's own list, so use it at once and do not keep it across a
    // change of the log. Null stands for a row that is out of range or a log that is gone.
    const TrafficEntry* entry(int row) const
    {
        if (!traffic_ || row < 0 || row >= traffic_->entries().size())
            return nullptr;
        return &traffic_->entries().at(row);
    }

    // Makes the list view drop what it knows of the rows and ask for their count again. The choice
    // survives the reset because the view holds it as an id, not as a row or a model index.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    QPointer<TrafficLog> traffic_;
};

// Paints one request's row: time, asker, model, seconds and outcome in fixed columns. Outside text
// is drawn as it stands; nothing in it is taken as markup.
class TrafficView::RowPainter : public QStyledItemDelegate {
public:
    // The view becomes the delegate's QObject parent and so deletes it; a parent has to be
    // non-const, hence the cast. Painting itself only reads the view.
    RowPainter(const Model* model, const TrafficView* view)
        : QStyledItemDelegate(const_cast<TrafficView*>(view))
        , model_(model)
        , view_(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The same height for every row, which the list's uniform item sizes rely on.
        return { option.rect.width(), rowHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TrafficEntry* entry = model_->entry(index.row());
        if (!entry)
            return;
        const QRect row = option.rect;
        painter->save();
        // With nothing chosen the optional is empty and equals no id, so no row is filled.
        if (view_->selected() == entry->id)
            painter->fillRect(row, Theme::raised());
        QColor rule = Theme::line();
        rule.setAlphaF(0.5f);
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), rule);

        int x = row.left() + rowPadding;
        // QRect::right() is the last pixel inside the rectangle, so 1 is added before the padding
        // comes off: a row 900 wide from 0 has right() 899 and gives 886.
        const int right = row.right() + 1 - rowPadding;
        auto cell = [&](int left, int width, const QString& text, const QFont& font, const QColor& ink,
                        Qt::Alignment align) {
            // The model cell gets what the fixed columns leave over, which can be zero or less in
            // a narrow list; it is then left out.
            if (width <= 0)
                return;
            painter->setFont(font);
            painter->setPen(ink);
            // Shortened with the font it is drawn in, so that long text ends in an ellipsis
            // instead of running into the next column. The drawing height is one pixel less than
            // the row's, for the line at its foot.
            const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
            painter->drawText(QRect(left, row.top(), width, row.height() - 1),
                int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
        };

        cell(x, timeWidth, TrafficDetail::time(*entry), Theme::mono(), Theme::quiet(), Qt::AlignLeft);
        x += timeWidth + cellSpacing;
        cell(x, askerWidth, entry->asker, Theme::body(), Theme::text(), Qt::AlignLeft);
        x += askerWidth + cellSpacing;

        // Outcome and seconds are placed from the right edge, time and asker from the left, and
        // the model fills the gap. In a row 900 wide, outcome starts at 786 and seconds at 710;
        // the model starts at 306 and gets 710 - 16 - 306 = 388.
        const int outcomeLeft = right - outcomeWidth;
        const int secondsLeft = outcomeLeft - cellSpacing - secondsWidth;
        cell(x, secondsLeft - cellSpacing - x, TrafficDetail::modelCell(*entry), Theme::mono(), Theme::text(),
            Qt::AlignLeft);
        cell(secondsLeft, secondsWidth, TrafficDetail::seconds(*entry), Theme::mono(), Theme::quiet(),
            Qt::AlignRight);
        // A missing duration is tested first, so a request under way stays quiet in colour
        // whatever its failed flag says.
        const QColor outcomeInk
            = !entry->seconds ? Theme::quiet() : (entry->failed ? Theme::trouble() : Theme::watchingDot());
        cell(outcomeLeft, outcomeWidth, entry->outcome, Theme::small(), outcomeInk, Qt::AlignLeft);
        painter->restore();
    }

private:
    const Model* model_;
    const TrafficView* view_;
};

// The surface on which the chosen picture is shown, fitted inside with its proportions kept.
class TrafficView::PictureArea : public QWidget {
public:
    explicit PictureArea(QWidget* parent)
        : QWidget(parent)
    {
        setMinimumHeight(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::surface());
        if (image_.isNull())
            return;
        const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
        if (room.width() <= 0 || room.height() <= 0)
            return;
        // Scales up as well as down. A 1920 x 1200 picture in a room of 364 x 300 is bound by the
        // width and becomes 364 x 227.5; the target below centres it, leaving equal bands above
        // and below.
        QSizeF fitted = QSizeF(image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
            fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
    }

private:
    // Shares the view's one decoded copy; never a copy of its own.
    QImage image_;
};

// Builds the widgets first, then connects the log, and calls refresh() last, since that writes to
// the labels, the text field, the buttons and the picture area. An empty `decode` is replaced by
// QImage's own loader.
TrafficView::TrafficView(TrafficLog* traffic, QWidget* parent, Decode decode)
    : QWidget(parent)
    , traffic_(traffic)
    , decode_(
          decode ? std::move(decode) : Decode([](const QByteArray& data) { return QImage::fromData(data); }))
{
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::chrome());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(24);
    auto* title = new QLabel(L10n::text(QStringLiteral("Traffic")), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::heading());
    tint(title, QPalette::WindowText, Theme::text());
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(Theme::body());
    tint(count_, QPalette::WindowText, Theme::quiet());
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addWidget(count_, 0, Qt::AlignBaseline);
    header->addStretch(1);
    column->addLayout(header);

    model_ = new Model(traffic, this);
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new RowPainter(model_, this));
    list_->setUniformItemSizes(true);
    // Qt's selection stays off: the chosen row is the one whose id equals selected(), and the
    // painter marks it. A selection kept by Qt would be lost with each model reset.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMinimumHeight(160);
    list_->setStyleSheet(
        QStringLiteral("QListView { background: %1; border: 1px solid %2; border-radius: 2px; }")
            .arg(Theme::chrome().name(), Theme::line().name()));
    // The row is turned into an id right away, because the same row can hold another request after
    // the log changes.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const TrafficEntry* entry = model_->entry(index.row()))
            choose(entry->id);
    });
    column->addWidget(list_, 1);

    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("WHAT WAS SENT AND WHAT CAME BACK")), this));

    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(16);
    detail_ = new QPlainTextEdit(this);
    detail_->setReadOnly(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detail_->setFont(Theme::mono());
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->document()->setDocumentMargin(10);
    detail_->setMinimumHeight(260);
    tint(detail_, QPalette::Base, Theme::field());
    tint(detail_, QPalette::Text, Theme::text());
    // Read-only text shows no caret; it is there to be read and copied.
    detail_->setCursorWidth(0);
    detailRow->addWidget(detail_, 1);
    detail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* pictures = new QWidget(this);
    pictures->setFixedWidth(pictureColumnWidth);
    auto* pictureColumn = new QVBoxLayout(pictures);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(8);
    pictureArea_ = new PictureArea(pictures);
    pictureColumn->addWidget(pictureArea_, 1);
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(8);
    back_ = new SymbolButton(Symbol::chevronBack(), 12, 1.6, pictures);
    forward_ = new SymbolButton(Symbol::chevronOn(), 12, 1.6, pictures);
    back_->setColours(Theme::text(), Theme::dim());
    forward_->setColours(Theme::text(), Theme::dim());
    pictureLabel_ = new PlainLabel(pictures);
    pictureLabel_->setFont(Theme::small());
    tint(pictureLabel_, QPalette::WindowText, Theme::quiet());
    navigation->addStretch(1);
    navigation->addWidget(back_);
    navigation->addWidget(pictureLabel_);
    navigation->addWidget(forward_);
    navigation->addStretch(1);
    pictureColumn->addLayout(navigation);
    connect(back_, &QAbstractButton::clicked, this, &TrafficView::previousPicture);
    connect(forward_, &QAbstractButton::clicked, this, &TrafficView::nextPicture);
    detailRow->addWidget(pictures);
    column->addLayout(detailRow, 2);

    if (traffic) {
        // The rows are reset before refresh() runs, so list and detail follow the same state of
        // the log. Naming this view as the context ends the connection when the view is destroyed.
        connect(traffic, &TrafficLog::entriesChanged, this, [this] {
            model_->reload();
            refresh();
        });
    }
    refresh();
}

TrafficView::~TrafficView() = default;

// Looked up by id on each call, so new requests that shift the rows do not move the choice.
// Callers must be ready for no entry.
std::optional<TrafficEntry> TrafficView::entry() const
{
    if (!traffic_ || !selected_)
        return std::nullopt;
    return traffic_->entry(*selected_);
}

void TrafficView::choose(const QUuid& id)
{
    selected_ = id;
    // An index left from the former request could lie past the end of this one's pictures.
    picture_ = 0;
    // Choosing changes nothing in the model, so the list has to be told to repaint for the mark to
    // move to the new row.
    list_->viewport()->update();
    refresh();
}

void TrafficView::previousPicture()
{
    picture_ = qMax(picture_ - 1, 0);
    refresh();
}

void TrafficView::nextPicture()
{
    const std::optional<TrafficEntry> chosen = entry();
    const int count = chosen ? int(TrafficDetail::images(*chosen).size()) : 0;
    // Stops at the last picture: with three, index 2 gives min(3, 2) = 2. With none the limit is
    // -1, and the next line lifts the result back to 0.
    picture_ = qMin(picture_ + 1, count - 1);
    picture_ = qMax(picture_, 0);
    refresh();
}

QString TrafficView::countText() const
{
    return count_->text();
}

QString TrafficView::detailText() const
{
    return detail_->toPlainText();
}

QString TrafficView::pictureText() const
{
    return pictureLabel_->text();
}

bool TrafficView::canGoBack() const
{
    return back_->isEnabled();
}

bool TrafficView::canGoForward() const
{
    return forward_->isEnabled();
}

QImage TrafficView::shownImage() const
{
    return shown_ ? shown_->image : QImage();
}

// Derives everything on show from the log, selected_ and picture_. Call it after changing any of
// them; calling it again without a change does no harm and decodes nothing anew.
void TrafficView::refresh()
{
    const qsizetype count = traffic_ ? traffic_->entries().size() : 0;
    QString counts = L10n::counted(
        QStringLiteral(
            "{count} of the last {kept} requests to the AI, newest first - this run only, never written "
            "anywhere."),
        count, { { QStringLiteral("kept"), kept } });
    // The second sentence appears only once the log reports dropped requests.
    if (const qint64 dropped = traffic_ ? traffic_->dropped() : 0; dropped > 0)
        counts += u' '
            + L10n::counted(
                QStringLiteral("{count} older requests were let go to keep the log's memory small."),
                dropped);
    count_->setText(counts);

    const std::optional<TrafficEntry> chosen = entry();
    const QString detail = TrafficDetail::text(chosen);
    // Setting the same text again would throw away the reader's scroll position and selection.
    if (detail_->toPlainText() != detail)
        detail_->setPlainText(detail);

    const int images = chosen ? int(TrafficDetail::images(*chosen).size()) : 0;
    if (images > 0)
        pictureLabel_->setText(L10n::counted(QStringLiteral("Picture {number} of {count}"), images,
            { { QStringLiteral("number"), picture_ + 1 } }));
    else
        pictureLabel_->setText(L10n::text(QStringLiteral("No picture")));
    back_->setEnabled(picture_ > 0);
    // With three pictures, index 1 allows both directions and index 2 only the way back. Without
    // pictures the test is 0 < -1, so forward is off.
    forward_->setEnabled(picture_ < images - 1);
    showPicture(chosen);
}

void TrafficView::showPicture(const std::optional<TrafficEntry>& chosen)
{
    QList<QByteArray> images;
    if (chosen)
        images = TrafficDetail::images(*chosen);
    // The index can lie past the end when there are no pictures, or when the log has dropped some
    // since the last refresh.
    if (!chosen || picture_ >= images.size()) {
        // Nothing on show: the decoded copy of the last picture goes too.
        shown_.reset();
        // The area's image shares its pixels with shown_, so both must let go before the memory is
        // freed.
        pictureArea_->setImage({});
        return;
    }
    const QByteArray& data = images.at(picture_);
    // Log changes arrive here for other requests too, and this test spares decoding the same
    // picture each time. Shared storage is checked first because it is quick; the bytes are
    // compared only when the storage differs.
    const bool same = shown_ && shown_->entry == chosen->id && shown_->index == picture_
        && (shown_->data.isSharedWith(data) || shown_->data == data);
    if (!same) {
        // Dropped before the next is decoded, so two decoded pictures never coexist.
        shown_.reset();
        pictureArea_->setImage({});
        // The data is kept by implicit sharing, not as a second set of bytes. A null image from a
        // failed decode is stored as well, so the same data is not tried again at each refresh.
        shown_ = Shown { chosen->id, picture_, data, decode_(data) };
    }
    pictureArea_->setImage(shown_->image);
}

} // namespace tovanel
