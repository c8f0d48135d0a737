#include "ui/translation/translation_log.h"

#include "model/app_model.h"
#include "text/l10n.h"
#include "translation/reply.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/theme.h"
#include "ui/translation/reply_row.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStaticText>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace tovanel {

namespace {

// How far above the end the user may be and still have the log follow new lines.
constexpr int followWithin = 24;
constexpr int glideMs = 150;

// Where a row's line or note stands in the lists the log was given.
struct Entry {
    bool note = false;
    int index = 0;
};

// What the log shows: the record's lines and the notes as given (shared, not copied), the order of
// the rows over them, and what every row shows alike.
struct Content {
    QList<Line> lines;
    QList<LogNote> notes;
    std::vector<Entry> order;
    bool showGroup = false;
    bool showOriginal = false;
    std::optional<QUuid> marked;

    QUuid id(std::size_t row) const
    {
        const Entry& entry = order[row];
        return entry.note ? notes.at(entry.index).id : lines.at(entry.index).id;
    }
};

// One row as the delegate paints it; points into the model's content.
struct Row {
    TranslationLog::Item::Kind kind = TranslationLog::Item::Kind::line;
    const Line* line = nullptr;
    const LogNote* note = nullptr;
    bool showGroup = false;
    bool showOriginal = false;
    bool marked = false;
};

// The rows of the lines of the shown group (all lines with none) and, only when all are shown, of
// the notes, by time. A stable sort of the lines followed by the notes, done as a merge: both are
// nearly always in time order already, and a merge takes the line first where times are equal.
std::vector<Entry> ordered(
    const QList<Line>& lines, const std::optional<QString>& shownGroup, const QList<LogNote>& notes)
{
    std::vector<Entry> ofLines;
    ofLines.reserve(std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!shownGroup || lines.at(i).group == *shownGroup)
            ofLines.push_back({ false, int(i) });
    }
    std::vector<Entry> ofNotes;
    if (!shownGroup) {
        for (qsizetype i = 0; i < notes.size(); ++i)
            ofNotes.push_back({ true, int(i) });
    }
    const auto time = [&](const Entry& entry) -> const QDateTime& {
        return entry.note ? notes.at(entry.index).time : lines.at(entry.index).time;
    };
    const auto earlier = [&](const Entry& a, const Entry& b) { return time(a) < time(b); };
    if (!std::is_sorted(ofLines.cbegin(), ofLines.cend(), earlier))
        std::stable_sort(ofLines.begin(), ofLines.end(), earlier);
    if (!std::is_sorted(ofNotes.cbegin(), ofNotes.cend(), earlier))
        std::stable_sort(ofNotes.begin(), ofNotes.end(), earlier);
    if (ofNotes.empty())
        return ofLines;
    std::vector<Entry> all;
    all.reserve(ofLines.size() + ofNotes.size());
    std::merge(
        ofLines.cbegin(), ofLines.cend(), ofNotes.cbegin(), ofNotes.cend(), std::back_inserter(all), earlier);
    return all;
}

QString timeText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// The log's own sizes of the system font, made once: rows are painted often.
struct Fonts {
    QFont translation = Theme::font(14, QFont::Normal);
    QFont original = Theme::font(12, QFont::Normal);
    QFont line = Theme::font(12, QFont::Normal);
    QFont writer = Theme::font(12, QFont::DemiBold);
    QFont badge = Theme::font(9, QFont::DemiBold);
    QFont originalCompact = [] {
        // Half a pixel between the named sizes; a point size carries the fraction.
        QFont font = Theme::font(11, QFont::Normal);
        font.setPointSizeF(10.5 * 0.75);
        return font;
    }();
    int header = std::max({ QFontMetrics(Theme::small()).height(), QFontMetrics(writer).height(),
        QFontMetrics(badge).height() + 2, QFontMetrics(Theme::mono()).height() });
    int timeWidth = QFontMetrics(Theme::mono()).horizontalAdvance(QStringLiteral("00:00:00"));
};

const Fonts& fonts()
{
    static const Fonts made;
    return made;
}

// Wraps a text from outside the program into lines: at word boundaries, or anywhere in a word too
// long for the width. Line breaks in the text stay breaks; nothing in it is read as markup.
class Wrapped {
public:
    Wrapped(const QString& text, const QFont& font, qreal width,
        const QList<QTextLayout::FormatRange>& formats = {})
        : layout_(QString(text).replace(u'\n', QChar::LineSeparator), font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.setFormats(formats);
        // Keeps the shaped glyphs after the layout, so drawing does not shape the text again.
        layout_.setCacheEnabled(true);
        layout_.beginLayout();
        while (true) {
            QTextLine line = layout_.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax<qreal>(1, width));
            line.setPosition(QPointF(0, height_));
            height_ += line.height();
        }
        layout_.endLayout();
    }

    int height() const { return qCeil(height_); }
    void draw(QPainter& painter, const QPointF& at, const QColor& ink)
    {
        painter.setPen(ink);
        layout_.draw(&painter, at);
    }

private:
    QTextLayout layout_;
    qreal height_ = 0;
};

// Tells the log's few fonts apart; QFont::key() writes out every attribute, which costs more than
// the lookup it keys.
QString fontKey(const QFont& font)
{
    return QString::number(font.pixelSize()) + u',' + QString::number(font.pointSizeF()) + u','
        + QString::number(int(font.weight())) + u',' + font.family();
}

// The wrapped texts of the rows lately measured or painted, so scrolling and repainting do not
// shape the same texts again. Keyed by everything the layout depends on.
class WrapCache {
public:
    Wrapped& get(const QString& text, const QFont& font, int width,
        const QList<QTextLayout::FormatRange>& formats = {})
    {
        QString key = QString::number(width) + u'|' + fontKey(font) + u'|';
        for (const QTextLayout::FormatRange& range : formats)
            key += QString::number(range.start) + u',' + QString::number(range.length) + u',';
        key += u'|' + text;
        auto found = cache_.find(key);
        if (found != cache_.end())
            return *found.value();
        // Only the rows in view are ever here; a full cache is simply started afresh.
        if (cache_.size() >= 600)
            cache_.clear();
        return *cache_.insert(key, std::make_shared<Wrapped>(text, font, width, formats)).value();
    }

    // One line of text cut to `maxWidth` with an ellipsis, with its glyphs kept for drawing.
    struct Piece {
        QStaticText text;
        int advance = 0;
        int height = 0;
    };
    Piece piece(const QString& text, const QFont& font, int maxWidth)
    {
        const QString key = QString::number(maxWidth) + u'|' + fontKey(font) + u'|' + text;
        auto found = pieces_.find(key);
        if (found != pieces_.end())
            return found.value();
        if (pieces_.size() >= 1200)
            pieces_.clear();
        const QFontMetrics metrics(font);
        Piece made;
        const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0, maxWidth));
        // Outside text: never guessed to be markup.
        made.text.setTextFormat(Qt::PlainText);
        made.text.setText(shown);
        made.text.prepare(QTransform(), font);
        made.advance = shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
        made.height = metrics.height();
        return pieces_.insert(key, made).value();
    }

private:
    QHash<QString, std::shared_ptr<Wrapped>> cache_;
    QHash<QString, Piece> pieces_;
};

QTextCharFormat format(const QFont& font, const QColor& ink)
{
    QTextCharFormat made;
    made.setFont(font);
    made.setForeground(ink);
    return made;
}

} // namespace

// ---- Items -------------------------------------------------------------------------------------

QList<TranslationLog::Item> TranslationLog::items(
    const TranslationRecord& record, const std::optional<QString>& shownGroup, const QList<LogNote>& notes)
{
    QList<Item> out;
    for (const Entry& entry : ordered(record.lines, shownGroup, notes)) {
        if (entry.note)
            out.append(Item { Item::Kind::note, {}, notes.at(entry.index) });
        else
            out.append(Item { Item::Kind::line, record.lines.at(entry.index), {} });
    }
    return out;
}

QString TranslationLog::who(const Line& line, bool showGroup)
{
    QStringList parts;
    if (showGroup && line.group)
        parts.append(*line.group);
    if (!line.name.isEmpty())
        parts.append(line.name);
    return parts.join(QStringLiteral(" \u00B7 "));
}

// ---- The list model ----------------------------------------------------------------------------

// The rows as the list shows them. A change is passed on as the smallest edit the list can follow
// cheaply: rows dropped anywhere, rows added at the end, rows changed in place; anything else resets
// the list. Rows are told apart by the ids of their lines and notes.
class TranslationLog::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(content_.order.size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }

    QUuid id(int index) const { return content_.id(std::size_t(index)); }

    Row row(int index) const
    {
        const Entry& entry = content_.order[std::size_t(index)];
        Row made;
        made.showGroup = content_.showGroup;
        made.showOriginal = content_.showOriginal;
        if (entry.note) {
            made.kind = Item::Kind::note;
            made.note = &content_.notes.at(entry.index);
        } else {
            made.line = &content_.lines.at(entry.index);
            made.marked = content_.marked == made.line->id;
        }
        return made;
    }

    void setContent(Content next)
    {
        const std::size_t before = content_.order.size();
        const std::size_t after = next.order.size();
        if (before == 0 || after == 0) {
            if (before > 0) {
                beginRemoveRows({}, 0, int(before) - 1);
                content_ = Content {};
                endRemoveRows();
            }
            if (after > 0) {
                beginInsertRows({}, 0, int(after) - 1);
                content_ = std::move(next);
                endInsertRows();
            } else {
                content_ = std::move(next);
            }
            return;
        }
        // The old rows in order: each is the next new row, kept, or was dropped. The new rows left
        // over after the last kept one were added at the end.
        std::vector<std::pair<std::size_t, std::size_t>> droppedRuns;
        std::vector<std::size_t> keptFrom;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < before; ++i) {
            if (kept < after && content_.id(i) == next.id(kept)) {
                keptFrom.push_back(i);
                ++kept;
            } else if (!droppedRuns.empty() && droppedRuns.back().second + 1 == i) {
                droppedRuns.back().second = i;
            } else {
                droppedRuns.emplace_back(i, i);
            }
        }
        // Rows that came anywhere but at the end, or a list mostly gone, are shown afresh.
        if (kept == 0 || droppedRuns.size() > 4 || before - kept > kept) {
            beginResetModel();
            content_ = std::move(next);
            endResetModel();
            return;
        }
        // Which kept rows show something new: all when a switch moved, else those whose line or note
        // changed and those the mark left or reached. Shared texts compare at the cost of a pointer.
        const bool switched
            = content_.showGroup != next.showGroup || content_.showOriginal != next.showOriginal;
        const bool sameLines = content_.lines.constData() == next.lines.constData()
            && content_.lines.size() == next.lines.size();
        const bool sameNotes = content_.notes.constData() == next.notes.constData()
            && content_.notes.size() == next.notes.size();
        std::vector<bool> changed(kept, switched);
        for (std::size_t k = 0; k < kept && !switched; ++k) {
            const Entry& was = content_.order[keptFrom[k]];
            const Entry& now = next.order[k];
            if (now.note) {
                changed[k] = !sameNotes && content_.notes.at(was.index) != next.notes.at(now.index);
            } else {
                const QUuid& line = next.lines.at(now.index).id;
                changed[k] = (!sameLines && content_.lines.at(was.index) != next.lines.at(now.index))
                    || (content_.marked != next.marked && (content_.marked == line || next.marked == line));
            }
        }
        // Dropped from the last run to the first, so that the earlier rows keep their places.
        for (auto run = droppedRuns.crbegin(); run != droppedRuns.crend(); ++run) {
            beginRemoveRows({}, int(run->first), int(run->second));
            content_.order.erase(content_.order.begin() + std::ptrdiff_t(run->first),
                content_.order.begin() + std::ptrdiff_t(run->second) + 1);
            endRemoveRows();
        }
        std::vector<Entry> order = std::move(next.order);
        next.order.assign(order.begin(), order.begin() + std::ptrdiff_t(kept));
        content_ = std::move(next);
        for (std::size_t k = 0; k < kept;) {
            if (!changed[k]) {
                ++k;
                continue;
            }
            std::size_t last = k;
            while (last + 1 < kept && changed[last + 1])
                ++last;
            emit dataChanged(index(int(k)), index(int(last)));
            k = last + 1;
        }
        if (after > kept) {
            beginInsertRows({}, int(kept), int(after) - 1);
            content_.order = std::move(order);
            endInsertRows();
        }
    }

private:
    Content content_;
};

// ---- The row delegate --------------------------------------------------------------------------

// Measures and paints one row of the model in either layout. Texts from outside the program (the
// messages, writers, groups, notes) are laid out as they stand.
class TranslationLog::RowPainter : public QAbstractItemDelegate {
public:
    RowPainter(const Model* model, bool compact, QObject* parent)
        : QAbstractItemDelegate(parent)
        , model_(model)
        , compact_(compact)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { option.rect.width(), height(model_->row(index.row()), option.rect.width()) };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintRow(*painter, option.rect, model_->row(index.row()));
    }

    // A height for a row not measured yet: one line of each text it shows.
    int estimate(const Row& row) const
    {
        if (row.kind == Item::Kind::note)
            return compact_ ? 4 + lineHeight(Theme::small()) : 16 + lineHeight(Theme::small());
        const bool original = shownOriginal(row);
        if (compact_)
            return 4 + 1
                + qMax(20, lineHeight(lineFont()) + (original ? 1 + lineHeight(fonts().originalCompact) : 0));
        return 20
            + qMax(32,
                headerHeight() + 4 + lineHeight(fonts().translation)
                    + (original ? 4 + lineHeight(fonts().original) : 0));
    }

    int height(const Row& row, int width) const
    {
        if (row.kind == Item::Kind::note) {
            const LogNote& note = *row.note;
            if (compact_)
                return 4 + wraps_.get(note.text, Theme::small(), width - 8).height();
            return 16
                + qMax(lineHeight(Theme::mono()),
                    wraps_.get(note.text, Theme::small(), noteTextWidth(width)).height());
        }
        if (compact_)
            return 4 + 1 + qMax(20, compactColumn(row, width - 4 - 2 - 22, nullptr, {}));
        return 20 + qMax(32, roomyColumn(row, roomyTextWidth(width), nullptr, {}));
    }

    void paintRow(QPainter& painter, const QRect& rect, const Row& row) const
    {
        painter.save();
        painter.setClipRect(rect);
        if (row.kind == Item::Kind::note)
            paintNote(painter, rect, *row.note);
        else if (compact_)
            paintCompact(painter, rect, row);
        else
            paintRoomy(painter, rect, row);
        painter.restore();
    }

    QRect replyButton(const QRect& rect, const Row& row) const
    {
        if (row.kind != Item::Kind::line)
            return {};
        const QSize size = ReplyButton::size(compact_);
        if (compact_)
            return { rect.right() + 1 - 2 - 2 - size.width(), rect.top() + 2 + 2, size.width(),
                size.height() };
        return { rect.right() + 1 - 32 - size.width(), rect.top() + (rect.height() - size.height()) / 2,
            size.width(), size.height() };
    }

    // The language badge of a roomy row; its tooltip names the language.
    QRect badge(const QRect& rect, const Row& row) const
    {
        if (compact_ || row.kind != Item::Kind::line)
            return {};
        QRect found;
        roomyColumn(row, roomyTextWidth(rect.width()), nullptr, roomyTop(rect, row), &found);
        return found;
    }

    bool compact() const { return compact_; }

private:
    static int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }
    static const QFont& lineFont() { return fonts().line; }
    static bool shownOriginal(const Row& row)
    {
        return row.showOriginal && row.line->original != row.line->translation;
    }
    static int headerHeight() { return fonts().header; }
    static int roomyTextWidth(int width) { return width - 36 - 32 - 32 - 16; }
    static int noteTextWidth(int width) { return width - 72 - 8 - fonts().timeWidth; }

    QPoint roomyTop(const QRect& rect, const Row& row) const
    {
        // A measured row is its column with 10 above and below, unless the button made it taller.
        const int column = rect.height() - 20 > 32
            ? rect.height() - 20
            : roomyColumn(row, roomyTextWidth(rect.width()), nullptr, {});
        return { rect.left() + 36, rect.top() + (rect.height() - column) / 2 };
    }

    // Lays out the text column of a roomy row: measures it, and paints it at `at` when given a
    // painter. `badgeAt` receives where the badge stands.
    int roomyColumn(const Row& row, int width, QPainter* painter, QPoint at, QRect* badgeAt = nullptr) const
    {
        const Line& line = *row.line;
        const int header = headerHeight();
        const QFont mono = Theme::mono();
        const WrapCache::Piece time = wraps_.piece(timeText(line.time), mono, width);
        const WrapCache::Piece code = wraps_.piece(LanguageCode::of(line.language), fonts().badge, width);
        const QSize badgeSize(code.advance + 8, code.height + 2);

        // What is left for the group and the writer once the badge and the time have their room.
        int room = width - time.advance - 6 - badgeSize.width() - 6;
        int x = at.x();
        auto draw = [&](const WrapCache::Piece& piece, const QFont& font, const QColor& ink, QPoint topLeft) {
            painter->setFont(font);
            painter->setPen(ink);
            painter->drawStaticText(topLeft, piece.text);
        };
        auto part = [&](const QString& text, const QFont& font, const QColor& ink) {
            const WrapCache::Piece piece = wraps_.piece(text, font, room);
            if (painter)
                draw(piece, font, ink, QPoint(x, at.y() + (header - piece.height) / 2));
            x += piece.advance + 6;
            room -= piece.advance + 6;
        };
        if (row.showGroup && line.group)
            part(*line.group + QStringLiteral(" \u00B7"), Theme::small(), Theme::quiet());
        if (!line.name.isEmpty())
            part(line.name, fonts().writer, Theme::text());
        const QRect badge(
            x, at.y() + (header - badgeSize.height()) / 2, badgeSize.width(), badgeSize.height());
        if (badgeAt)
            *badgeAt = badge;
        if (painter) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(Theme::line(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            draw(code, fonts().badge, Theme::quiet(), badge.topLeft() + QPoint(4, 1));
            draw(time, mono, Theme::quiet(),
                QPoint(at.x() + width - time.advance, at.y() + (header - time.height) / 2));
        }
        int y = header + 4;
        Wrapped& translation = wraps_.get(line.translation, fonts().translation, width);
        if (painter)
            translation.draw(*painter, QPointF(at.x(), at.y() + y), Theme::text());
        y += translation.height();
        if (shownOriginal(row)) {
            Wrapped& original = wraps_.get(line.original, fonts().original, width);
            y += 4;
            if (painter)
                original.draw(*painter, QPointF(at.x(), at.y() + y), Theme::quiet());
            y += original.height();
        }
        return y;
    }

    // The text column of a compact row: the writer, the language code and the translation as one
    // wrapped text, and the original under it.
    int compactColumn(const Row& row, int width, QPainter* painter, QPoint at) const
    {
        const Line& line = *row.line;
        const QString writer = who(line, row.showGroup);
        QString text;
        QList<QTextLayout::FormatRange> formats;
        const QTextCharFormat quiet = format(fonts().writer, Theme::quiet());
        if (!writer.isEmpty()) {
            formats.append({ int(text.size()), int(writer.size()) + 1, quiet });
            text += writer + u' ';
        }
        const QString code = LanguageCode::of(line.language) + QStringLiteral("  ");
        formats.append({ int(text.size()), int(code.size()), quiet });
        text += code;
        formats.append({ int(text.size()), int(line.translation.size()), format(lineFont(), Theme::text()) });
        text += line.translation;
        Wrapped& wrapped = wraps_.get(text, lineFont(), width, formats);
        if (painter)
            wrapped.draw(*painter, at, Theme::text());
        int y = wrapped.height();
        if (shownOriginal(row)) {
            Wrapped& original = wraps_.get(line.original, fonts().originalCompact, width);
            y += 1;
            if (painter)
                original.draw(*painter, QPointF(at.x(), at.y() + y), Theme::quiet());
            y += original.height();
        }
        return y;
    }

    void paintCompact(QPainter& painter, const QRect& rect, const Row& row) const
    {
        compactColumn(row, rect.width() - 4 - 2 - 22, &painter, rect.topLeft() + QPoint(2, 2));
        ReplyButton::paint(painter, replyButton(rect, row), row.marked, true);
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::line());
    }

    void paintRoomy(QPainter& painter, const QRect& rect, const Row& row) const
    {
        roomyColumn(row, roomyTextWidth(rect.width()), &painter, roomyTop(rect, row));
        ReplyButton::paint(painter, replyButton(rect, row), row.marked, false);
    }

    void paintNote(QPainter& painter, const QRect& rect, const LogNote& note) const
    {
        if (compact_) {
            wraps_.get(note.text, Theme::small(), rect.width() - 8)
                .draw(painter, rect.topLeft() + QPoint(4, 2), Theme::trouble());
            return;
        }
        Wrapped& text = wraps_.get(note.text, Theme::small(), noteTextWidth(rect.width()));
        text.draw(painter, QPointF(rect.left() + 36, rect.top() + (rect.height() - text.height()) / 2.0),
            Theme::trouble());
        painter.setFont(Theme::mono());
        painter.setPen(Theme::quiet());
        painter.drawText(
            rect.adjusted(36, 0, -36, 0), int(Qt::AlignRight | Qt::AlignVCenter), timeText(note.time));
    }

    const Model* model_;
    bool compact_;
    mutable WrapCache wraps_;
};

// ---- The list ----------------------------------------------------------------------------------

// A scrolling list that asks the delegate for the height of only the rows that come into view;
// the others stand at an estimate until then. Adding a row costs the same however long the list.
//
// Its viewport paints every pixel itself, on the plain ground of the card it sits on (the main
// window's pane and the floating window both paint Theme::surface()), so a repaint stops at it
// instead of repainting everything behind. A change moves what is already painted and paints only
// the rows that are new, changed or newly in view: rows are measured as soon as they come into
// view, never while painting, so that what moved and what needs painting is known beforehand.
class TranslationLog::List : public QAbstractScrollArea {
public:
    List(Model* model, RowPainter* rows, QWidget* parent)
        : QAbstractScrollArea(parent)
        , model_(model)
        , rows_(rows)
        , padding_(rows->compact() ? 0 : 6)
        , glide_(new QPropertyAnimation(verticalScrollBar(), "value", this))
    {
        setFrameShape(QFrame::NoFrame);
        // The reply field beside the log keeps the keyboard: a press on a line or its reply
        // button takes no focus from it.
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setMouseTracking(false);
        verticalScrollBar()->setSingleStep(20);
        // The theme gives scroll bars a ground of their own, so a moved handle repaints the bar
        // alone rather than everything behind it.
        verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
        glide_->setDuration(glideMs);
        glide_->setEasingCurve(QEasingCurve::OutCubic);

        // A child of the list, not of its viewport, which moves its children as it scrolls.
        mark_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("New lines")), this));
        mark_->setIcon(Symbol::icon(Symbol::Shape::chevronDown, 10, Qt::white));
        mark_->setIconSize(QSize(10, 10));
        mark_->setFont(Theme::small());
        mark_->setCursor(Qt::PointingHandCursor);
        mark_->setFocusPolicy(Qt::NoFocus);
        mark_->hide();
        connect(mark_, &QPushButton::clicked, this, [this] { glideToEnd(); });

        connect(
            model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
                const bool wasEmpty = heights_.empty();
                const int from = rowTop(first);
                heights_.insert(heights_.begin() + first, std::size_t(last - first + 1), 0);
                measured_.insert(measured_.begin() + first, std::size_t(last - first + 1), false);
                // Rows added at the end of a list that follows its end come into view next: those
                // that fit in it are measured now, so that the list moves to them once.
                const bool shownNext = !wasEmpty && atBottom_ && last + 1 == int(heights_.size());
                int added = 0;
                for (int i = last; i >= first; --i) {
                    const bool measure = shownNext && added < viewport()->height();
                    heights_[std::size_t(i)] = measure ? rows_->height(model_->row(i), viewport()->width())
                                                       : rows_->estimate(model_->row(i));
                    measured_[std::size_t(i)] = measure;
                    added += heights_[std::size_t(i)];
                }
                if (wasEmpty) {
                    changed();
                } else {
                    moveBelow(from, added);
                    updateRange();
                }
                measureInView();
            });
        connect(
            model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
                const int from = rowTop(first);
                const int removed = tops_[std::size_t(last) + 1] - tops_[std::size_t(first)];
                heights_.erase(heights_.begin() + first, heights_.begin() + last + 1);
                measured_.erase(measured_.begin() + first, measured_.begin() + last + 1);
                if (heights_.empty()) {
                    changed();
                } else if (from + removed <= 0) {
                    // Wholly above the view: the rows in view stay where the reader sees them.
                    const int value = verticalScrollBar()->value() - removed;
                    holding_ = true;
                    updateRange();
                    setValue(value);
                    holding_ = false;
                } else {
                    moveBelow(from, -removed);
                    updateRange();
                }
                measureInView();
            });
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            const int count = model_->rowCount();
            heights_.assign(std::size_t(count), 0);
            measured_.assign(std::size_t(count), false);
            for (int i = 0; i < count; ++i)
                heights_[std::size_t(i)] = rows_->estimate(model_->row(i));
            changed();
        });
        connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // The old height stays as the estimate until the row is measured again.
                std::fill(measured_.begin() + from.row(), measured_.begin() + to.row() + 1, false);
                const int bottom = viewport()->height();
                for (int i = qMax(from.row(), firstRowFrom(0)); i <= to.row(); ++i) {
                    const QRect rect = rowRect(i);
                    if (rect.top() >= bottom)
                        break;
                    viewport()->update(rect);
                }
                measureInView();
            });
        connect(glide_, &QPropertyAnimation::finished, this, [this] {
            // Rows measured on the way may have moved the end.
            setValue(verticalScrollBar()->maximum());
            atBottom_ = true;
        });
    }

    bool atBottom() const { return atBottom_; }
    bool gliding() const { return glide_->state() == QAbstractAnimation::Running; }

    void glideToEnd()
    {
        setBehind(false);
        glide_->stop();
        glide_->setStartValue(verticalScrollBar()->value());
        glide_->setEndValue(verticalScrollBar()->maximum());
        atBottom_ = true;
        glide_->start();
    }

    void jumpToEnd()
    {
        setBehind(false);
        glide_->stop();
        setValue(verticalScrollBar()->maximum());
        atBottom_ = true;
    }

    // After a change that did not scroll: whether the end is still near. A list held still for
    // the pointer still follows its end, which the lines waiting below moved away.
    void settle()
    {
        if (!gliding() && !(atBottom_ && mark_->isVisible()))
            atBottom_ = distanceToEnd() <= followWithin;
    }

    // While the pointer is over the list, what is under it stays put: a row the user is about to
    // press must not slide away as a line arrives. So it does over the places the pointer crosses
    // on its way to a row, as from the reply field.
    bool holdsStill() const { return !under_.isEmpty(); }
    void holdWhileOver(QWidget* area)
    {
        held_.insert(area);
        area->installEventFilter(this);
        connect(area, &QObject::destroyed, this, [this](QObject* gone) {
            held_.remove(gone);
            pointerLeft(gone);
        });
    }
    // New rows came below what is shown and the list did not move to them.
    void setBehind(bool behind)
    {
        if (behind == mark_->isVisible())
            return;
        mark_->setVisible(behind);
        if (behind) {
            placeMark();
            mark_->raise();
        }
    }
    QPushButton* mark() const { return mark_; }

    QRect rowRect(int row) const
    {
        if (row < 0 || row >= int(heights_.size()))
            return {};
        return { 0, padding_ + tops_[std::size_t(row)] - verticalScrollBar()->value(), viewport()->width(),
            heights_[std::size_t(row)] };
    }

    // The first row that ends below `y` in the viewport; the row count when none does.
    int firstRowFrom(int y) const
    {
        const int content = y + verticalScrollBar()->value() - padding_;
        if (heights_.empty() || content < 0)
            return 0;
        if (content >= tops_.back())
            return int(heights_.size());
        return int(std::upper_bound(tops_.begin(), tops_.end(), content) - tops_.begin()) - 1;
    }

    int rowAt(int y) const
    {
        const int content = y + verticalScrollBar()->value() - padding_;
        if (heights_.empty() || content < 0 || content >= tops_.back())
            return -1;
        return int(std::upper_bound(tops_.begin(), tops_.end(), content) - tops_.begin()) - 1;
    }

    std::function<void(int row)> onReply;
    std::function<QString(int row)> copyText;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Rows are measured before they are painted; one measured only now may have moved rows
        // painted around it, which are then painted again.
        if (measureInView() && event->rect() != viewport()->rect())
            viewport()->update();
        const QRect area = event->rect();
        QPainter painter(viewport());
        painter.fillRect(area, Theme::surface());
        if (heights_.empty()) {
            const QFont font = rows_->compact() ? Theme::small() : Theme::body();
            const int margin = rows_->compact() ? 6 : 20;
            painter.setFont(font);
            painter.setPen(Theme::quiet());
            painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                L10n::text(QStringLiteral("Nothing read yet.")));
            return;
        }
        for (int i = firstRowFrom(area.top()); i < int(heights_.size()); ++i) {
            const QRect rect = rowRect(i);
            if (rect.top() > area.bottom())
                break;
            rows_->paintRow(painter, rect, model_->row(i));
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        if (viewport()->width() != measuredWidth_) {
            measuredWidth_ = viewport()->width();
            std::fill(measured_.begin(), measured_.end(), false);
        }
        updateRange();
        placeMark();
        if (atBottom_ && !mark_->isVisible())
            jumpToEnd();
    }

    void showEvent(QShowEvent* event) override
    {
        QAbstractScrollArea::showEvent(event);
        measureInView();
        jumpToEnd();
    }

    void enterEvent(QEnterEvent* event) override
    {
        QAbstractScrollArea::enterEvent(event);
        under_.insert(this);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractScrollArea::leaveEvent(event);
        pointerLeft(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (held_.contains(watched) && event->type() == QEvent::Enter)
            under_.insert(watched);
        else if (held_.contains(watched) && event->type() == QEvent::Leave)
            pointerLeft(watched);
        return QAbstractScrollArea::eventFilter(watched, event);
    }

    void scrollContentsBy(int, int dy) override
    {
        // Only the user's scrolling decides whether the end is near, judged before the rows it
        // brings into view are measured.
        if (!quiet_ && !gliding()) {
            atBottom_ = distanceToEnd() <= followWithin;
            // Scrolled down to the lines that waited: the mark has said what it had to.
            if (distanceToEnd() == 0 || (atBottom_ && !holdsStill()))
                setBehind(false);
        }
        if (holding_)
            return;
        viewport()->scroll(0, dy);
        measureInView();
    }

    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const int row = rowAt(help->pos().y());
            QString tip;
            if (row >= 0) {
                const Row shown = model_->row(row);
                if (rows_->replyButton(rowRect(row), shown).contains(help->pos()))
                    tip = L10n::text(QStringLiteral("Reply|2"));
                else if (rows_->badge(rowRect(row), shown).contains(help->pos()))
                    tip = plainToolTip(shown.line->language);
            }
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, viewport());
            return true;
        }
        return QAbstractScrollArea::viewportEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QAbstractScrollArea::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        if (row >= 0 && rows_->replyButton(rowRect(row), model_->row(row)).contains(at) && onReply)
            onReply(row);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const int row = rowAt(event->pos().y());
        if (row < 0 || model_->row(row).kind != Item::Kind::line || !copyText)
            return;
        QMenu menu(this);
        const QString text = copyText(row);
        menu.addAction(L10n::text(QStringLiteral("Copy")), this,
            [text] { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); });
        menu.exec(event->globalPos());
    }

private:
    // Held only for the pointer: the list catches up with its end once the pointer is over none of
    // its places. The window system tells the place left before the place entered, so the list
    // waits for both.
    void pointerLeft(QObject* place)
    {
        under_.remove(place);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!holdsStill() && atBottom_ && mark_->isVisible())
                    glideToEnd();
            },
            Qt::QueuedConnection);
    }

    int distanceToEnd() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value(); }

    // Centred at the foot of the viewport.
    void placeMark()
    {
        mark_->adjustSize();
        const QRect view = viewport()->geometry();
        mark_->move(view.center().x() - mark_->width() / 2, view.bottom() - 8 - mark_->height());
    }

    // Where row `row` starts in the viewport; the end of the rows for the row count.
    int rowTop(int row) const { return padding_ + tops_[std::size_t(row)] - verticalScrollBar()->value(); }

    // What is painted from `from` (in the viewport) down moved by `dy`: the pixels move along and
    // only what they uncover is painted.
    void moveBelow(int from, int dy)
    {
        const int top = qMax(0, from);
        if (dy == 0 || top >= viewport()->height())
            return;
        viewport()->scroll(0, dy, QRect(0, top, viewport()->width(), viewport()->height() - top));
    }

    void setValue(int value)
    {
        quiet_ = true;
        verticalScrollBar()->setValue(value);
        quiet_ = false;
    }

    void changed()
    {
        updateRange();
        viewport()->update();
    }

    void updateRange()
    {
        tops_.resize(heights_.size() + 1);
        tops_[0] = 0;
        for (std::size_t i = 0; i < heights_.size(); ++i)
            tops_[i + 1] = tops_[i] + heights_[i];
        const int content = heights_.empty() ? 0 : tops_.back() + 2 * padding_;
        quiet_ = true;
        verticalScrollBar()->setRange(0, qMax(0, content - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        quiet_ = false;
    }

    // Measures the rows in view that still stand at an estimate, keeping the end in view when the
    // list was there. Whether a row's height changed.
    bool measureInView()
    {
        if (measuring_)
            return false;
        measuring_ = true;
        bool movedAny = false;
        for (int pass = 0; pass < 4; ++pass) {
            const bool pinned = atBottom_ && distanceToEnd() == 0;
            bool moved = false;
            const int bottom = viewport()->height();
            for (int i = firstRowFrom(0); i < int(heights_.size()); ++i) {
                const QRect was = rowRect(i);
                if (was.top() >= bottom)
                    break;
                if (measured_[std::size_t(i)])
                    continue;
                measured_[std::size_t(i)] = true;
                const int height = rows_->height(model_->row(i), viewport()->width());
                if (height == heights_[std::size_t(i)])
                    continue;
                heights_[std::size_t(i)] = height;
                moved = true;
                for (std::size_t j = std::size_t(i); j < heights_.size(); ++j)
                    tops_[j + 1] = tops_[j] + heights_[j];
                moveBelow(was.bottom() + 1, height - was.height());
                viewport()->update(rowRect(i));
            }
            if (!moved)
                break;
            movedAny = true;
            updateRange();
            if (pinned && !gliding())
                setValue(verticalScrollBar()->maximum());
            else if (gliding())
                glide_->setEndValue(verticalScrollBar()->maximum());
        }
        measuring_ = false;
        return movedAny;
    }

    Model* model_;
    RowPainter* rows_;
    int padding_;
    QPropertyAnimation* glide_;
    QPushButton* mark_ = nullptr;
    // The places outside the list that hold it still too.
    QSet<QObject*> held_;
    // The list and the places held with it that the pointer is over.
    QSet<QObject*> under_;
    std::vector<int> heights_;
    std::vector<bool> measured_;
    std::vector<int> tops_ { 0 };
    int measuredWidth_ = -1;
    bool atBottom_ = true;
    // Set while the log moves the scroll bar itself, so only the user's scrolling decides atBottom.
    bool quiet_ = false;
    // Set while the scroll bar follows rows that went above the view: what is in view stays put.
    bool holding_ = false;
    bool measuring_ = false;
};

// ---- The log -----------------------------------------------------------------------------------

TranslationLog::TranslationLog(
    AppModel& model, const QUuid& behavior, Reply& reply, bool compact, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , behavior_(behavior)
    , reply_(&reply)
    , compact_(compact)
{
    rows_ = new Model(this);
    painter_ = new RowPainter(rows_, compact, this);
    list_ = new List(rows_, painter_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(list_);

    list_->onReply = [this](int row) {
        // A copy: marking the line rebuilds the rows, and with them what a row points into.
        const Line pressed = *rows_->row(row).line;
        const std::optional<Behavior> now = model_.behavior(behavior_);
        if (reply_ && now)
            reply_->answer(pressed, now->record, model_.settings().mainLanguage);
    };
    list_->copyText = [this](int row) { return copyText(row); };

    connect(&model, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        // A change of another behavior draws nothing here.
        if (change.touches(behavior_))
            refresh();
    });
    connect(&model, &AppModel::showOriginalsChanged, this, &TranslationLog::refresh);
    connect(&reply, &Reply::groupChanged, this, &TranslationLog::refresh);
    connect(&reply, &Reply::markedChanged, this, &TranslationLog::refresh);
    refresh();
}

TranslationLog::~TranslationLog() = default;

void TranslationLog::setNotes(QList<LogNote> notes)
{
    // The face passes the notes on at every engine notice around a reading, nearly always the same.
    if (refreshed_ && notes == notes_)
        return;
    notes_ = std::move(notes);
    refresh();
}

bool TranslationLog::atBottom() const
{
    return list_->atBottom();
}

bool TranslationLog::gliding() const
{
    return list_->gliding();
}

int TranslationLog::rowCount() const
{
    return rows_->rowCount();
}

QScrollBar* TranslationLog::scrollBar() const
{
    return list_->verticalScrollBar();
}

QWidget* TranslationLog::viewport() const
{
    return list_->viewport();
}

void TranslationLog::holdWhileOver(QWidget* area)
{
    list_->holdWhileOver(area);
}

QAbstractButton* TranslationLog::newLinesMark() const
{
    return list_->mark();
}

QRect TranslationLog::replyButtonRect(int row) const
{
    if (row < 0 || row >= rows_->rowCount())
        return {};
    return painter_->replyButton(list_->rowRect(row), rows_->row(row));
}

QString TranslationLog::copyText(int row) const
{
    if (row < 0 || row >= rows_->rowCount() || rows_->row(row).kind != Item::Kind::line)
        return {};
    const Row shown = rows_->row(row);
    const Line& line = *shown.line;
    if (shown.showOriginal && line.original != line.translation)
        return line.translation + u'\n' + line.original;
    return line.translation;
}

void TranslationLog::refresh()
{
    if (!reply_)
        return;
    const std::optional<Behavior> behavior = model_.behavior(behavior_);
    const TranslationRecord record = behavior ? behavior->record : TranslationRecord {};
    const std::optional<QString> shown = reply_->shownGroup(record);
    const std::optional<Line> marked = reply_->markedLine(record);

    Content next;
    next.lines = record.lines;
    next.notes = notes_;
    next.order = ordered(next.lines, shown, next.notes);
    next.showGroup = !shown;
    next.showOriginal = model_.showOriginals();
    if (marked)
        next.marked = marked->id;
    const int count = int(next.order.size());

    const int before = rows_->rowCount();
    // The log follows new rows at its end, judged by where the user stood before them: gliding when
    // the number of rows changed, at once when the oldest row went as the newest came.
    const bool countChanged = before != count;
    const bool newEnd
        = count > 0 && (before == 0 || rows_->id(before - 1) != next.id(std::size_t(count) - 1));
    const bool follow = list_->atBottom() && (countChanged || newEnd);
    const bool groupChanged = refreshed_ && shown != shownGroup_;
    rows_->setContent(std::move(next));
    shownGroup_ = shown;
    if (groupChanged) {
        list_->jumpToEnd();
    } else if (!refreshed_) {
        list_->jumpToEnd();
    } else if (follow && list_->holdsStill()) {
        // Still following: it catches up once the pointer leaves.
        list_->setBehind(true);
    } else if (follow && countChanged) {
        list_->glideToEnd();
    } else if (follow) {
        list_->jumpToEnd();
    } else {
        list_->settle();
        if (newEnd && before > 0 && !list_->atBottom())
            list_->setBehind(true);
    }
    refreshed_ = true;
}

} // namespace tovanel
