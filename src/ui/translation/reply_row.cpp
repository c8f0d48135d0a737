/*
 * Draws and drives the row in which a reply is written: a group menu, the input, a language menu
 * and a button that translates and copies. The text, the chosen language, the shown group and the
 * progress of the copy live in a Reply that is passed in. The controls write to it, and its
 * signals, together with those of the model, all call one refresh that sets every face again.
 * Return and the button share one way to start a copy. The buttons paint themselves and mostly
 * keep just enough state to tell whether a repaint is needed.
 */
#include "ui/translation/reply_row.h"

#include "compute/compute.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "translation/reply.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tovanel {

namespace {

// A text from outside the program as a menu item: a lone & would turn into a keyboard mnemonic.
QString menuText(const QString& text)
{
    QString escaped = text;
    // "R&D" becomes "R&&D", which the menu shows as "R&D". The replacement works in place, hence
    // the copy above.
    return escaped.replace(u'&', QStringLiteral("&&"));
}

// 1 gives the word for all languages, any other value the one for all groups. The two have keys of
// their own, so they can be translated differently.
QString allText(int which)
{
    return which == 1 ? L10n::text(QStringLiteral("All|1")) : L10n::text(QStringLiteral("All|2"));
}

} // namespace

// ---- DropFace ----------------------------------------------------------------------------------

DropFace::DropFace(bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , compact_(compact)
{
    // A click must not take the keyboard away from the input.
    setFocusPolicy(Qt::NoFocus);
}

// Called on each refresh of the row, so it repaints only if the text or the dot differs.
void DropFace::setFace(const QString& text, bool dot)
{
    if (text == text_ && dot == dot_)
        return;
    text_ = text;
    dot_ = dot;
    update();
}

void DropFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    if (compact_) {
        painter.fillRect(area, Theme::field());
    } else {
        painter.setPen(QPen(Theme::line(), 1));
        painter.setBrush(Theme::surface());
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const int inset = compact_ ? 4 : 10;
    const int gap = 4;
    const int chevron = compact_ ? 7 : 9;
    const int dotSide = 5;
    const QFont font = Theme::font(compact_ ? 11 : 12, QFont::DemiBold);
    const QFontMetrics metrics(font);
    // What remains for the text beside both insets, the chevron with its gap and, if shown, the
    // dot with its gap. A face 120 wide with a dot has 120 - 20 - 4 - 9 - 9 = 78 pixels.
    const int room = width() - 2 * inset - gap - chevron - (dot_ ? dotSide + gap : 0);
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, qMax(0, room));
    painter.setFont(font);
    painter.setPen(isEnabled() ? Theme::text() : Theme::quiet());
    // Measured after shortening, so that the dot follows right behind the text that is really
    // drawn.
    const int textWidth = shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
    painter.drawText(QRect(inset, 0, textWidth, height()), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
    if (dot_) {
        // A text 40 wide puts the dot of the large face at 10 + 40 + 4 = 54. Without a text there
        // is no gap, and the dot starts at the inset.
        const int x = inset + textWidth + (textWidth > 0 ? gap : 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::watchingDot());
        painter.drawEllipse(QRectF(x, (height() - dotSide) / 2.0, dotSide, dotSide));
    }
    // Placed from the right edge, so the chevron stays put when the text changes.
    Symbol::draw(painter, Symbol::Shape::chevronDown,
        QRectF(width() - inset - chevron, (height() - chevron) / 2.0, chevron, chevron), Theme::quiet(), 1.4);
}

bool DropFace::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---- CopyButton --------------------------------------------------------------------------------

CopyButton::CopyButton(Reply& reply, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , reply_(&reply)
    , compact_(compact)
{
    setFocusPolicy(Qt::NoFocus);
}

// Refreshes even when the value is the same, because the state of the copy or the interface
// language may have changed since.
void CopyButton::setReady(bool ready)
{
    ready_ = ready;
    refresh();
}

void CopyButton::refresh()
{
    // Without a reply the button looks idle.
    const CopyState state = reply_ ? reply_->copy() : CopyState::idle();
    // A click counts only while the copy is idle. As long as it is working, done or failed, the
    // button stays disabled, even if the row is ready.
    setEnabled(ready_ && state.kind == CopyState::Kind::idle);
    // A failure text may quote a server's message: shown as written, never as markup.
    setToolTip(state.kind == CopyState::Kind::failed ? plainToolTip(state.text)
                                                     : L10n::text(QStringLiteral("Translate and copy")));
    // The label is compared too, so a change of the interface language repaints the button
    // although its state is the same.
    const Drawn drawn { ready_, int(state.kind), labelText() };
    if (drawn_ == drawn)
        return;
    drawn_ = drawn;
    update();
}

// The width is that of the word "Copy" and not of the label shown, so the button keeps its width
// when it turns into an ellipsis or a symbol. In the large look a word of 60 pixels gives 80, and
// one of 30 gives the least width, 72.
QSize CopyButton::sizeHint() const
{
    const QFont font = compact_ ? Theme::font(11, QFont::Normal) : Theme::body();
    const int words
        = int(std::ceil(QFontMetricsF(font).horizontalAdvance(L10n::text(QStringLiteral("Copy")))));
    const int least = compact_ ? 40 : 72;
    return { std::max(least, words + (compact_ ? 10 : 20)), QAbstractButton::sizeHint().height() };
}

// An empty label tells paintEvent to draw a symbol instead.
QString CopyButton::labelText() const
{
    switch (reply_ ? reply_->copy().kind : CopyState::Kind::idle) {
    case CopyState::Kind::idle:
        return L10n::text(QStringLiteral("Copy"));
    case CopyState::Kind::working:
        return QStringLiteral("\u2026");
    case CopyState::Kind::done:
    case CopyState::Kind::failed:
        return {};
    }
    return {};
}

// Forms a pair with ink(), so a colour changed in one case here needs a look at the same case
// there. The results, done and failed, ignore ready_ and keep their colour even if the row is no
// longer ready.
QColor CopyButton::background() const
{
    switch (reply_ ? reply_->copy().kind : CopyState::Kind::idle) {
    case CopyState::Kind::idle:
    case CopyState::Kind::working:
        return ready_ ? Theme::go() : Theme::field();
    case CopyState::Kind::done:
        return Theme::go();
    case CopyState::Kind::failed:
        return Theme::trouble();
    }
    return Theme::field();
}

// Colours the label as well as the symbol.
QColor CopyButton::ink() const
{
    switch (reply_ ? reply_->copy().kind : CopyState::Kind::idle) {
    case CopyState::Kind::idle:
    case CopyState::Kind::working:
        return ready_ ? Theme::chrome() : Theme::quiet();
    case CopyState::Kind::done:
        return Theme::chrome();
    case CopyState::Kind::failed:
        return Qt::white;
    }
    return Theme::quiet();
}

void CopyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), compact_ ? 0 : 4, compact_ ? 0 : 4);
    painter.fillPath(shape, background());
    const QFont font = compact_ ? Theme::font(11, QFont::Normal) : Theme::body();
    const QString text = labelText();
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(ink());
        painter.drawText(rect(), int(Qt::AlignCenter), text);
        return;
    }
    // Only done and failed get this far, since the other states have a label. Whatever is not done
    // is therefore a failure and gets the cross.
    const bool done = reply_ && reply_->copy().kind == CopyState::Kind::done;
    const int side = compact_ ? 9 : 11;
    Symbol::draw(painter, done ? Symbol::Shape::checkmark : Symbol::Shape::xmark,
        QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), ink(), 2.0);
}

bool CopyButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---- ReplyButton -------------------------------------------------------------------------------

ReplyButton::ReplyButton(bool marked, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , marked_(marked)
    , compact_(compact)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size(compact));
    setToolTip(L10n::text(QStringLiteral("Reply|2")));
}

void ReplyButton::setMarked(bool marked)
{
    marked_ = marked;
    update();
}

// Static, so code that paints the button without making a widget can reserve the right space.
QSize ReplyButton::size(bool compact)
{
    return compact ? QSize(18, 16) : QSize(32, 32);
}

void ReplyButton::paint(QPainter& painter, const QRect& frame, bool marked, bool compact)
{
    // Every log row carries one: the four looks are drawn once and then only copied.
    static QHash<int, QPixmap> drawn;
    // A painter without a device counts as one on a plain screen.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Bit 0 says marked, bit 1 compact, and the bits above hold the ratio in quarters. Marked and
    // compact at a ratio of 1.5 gives 6 << 2 = 24, plus 1 and 2, so 27.
    const int key = (marked ? 1 : 0) | (compact ? 2 : 0) | (qRound(ratio * 4) << 2);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        const QSize side = size(compact);
        // The pixmap is sized in device pixels, and the ratio set next lets the drawing below use
        // logical ones: at a ratio of 2 the large button has 64 pixels a side and is still drawn
        // as 32.
        QPixmap pixmap(side * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the corners outside the rounded box must let the
        // background through.
        pixmap.fill(Qt::transparent);
        QPainter onto(&pixmap);
        onto.setRenderHint(QPainter::Antialiasing);
        const qreal radius = compact ? 3 : 4;
        const QRectF box = QRectF(QPointF(0, 0), QSizeF(side)).adjusted(0.5, 0.5, -0.5, -0.5);
        onto.setBrush(marked ? Theme::go() : Theme::surface());
        onto.setPen(marked ? QPen(Qt::NoPen) : QPen(Theme::line(), 1));
        onto.drawRoundedRect(box, radius, radius);
        const int symbol = compact ? 9 : 12;
        Symbol::draw(onto, Symbol::Shape::arrowUturnLeft,
            QRectF((side.width() - symbol) / 2.0, (side.height() - symbol) / 2.0, symbol, symbol),
            marked ? Theme::chrome() : Theme::text(), compact ? 1.3 : 1.7);
        // Painting has to end before the pixmap is copied into the table.
        onto.end();
        found = drawn.insert(key, pixmap);
    }
    // Only the top left corner of the frame is used and nothing is stretched, so the frame should
    // have the size that size() gives.
    painter.drawPixmap(frame.topLeft(), found.value());
}

void ReplyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), marked_, compact_);
}

bool ReplyButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

// ---- ReplyRow ----------------------------------------------------------------------------------

ReplyRow::ReplyRow(
    AppModel& model, Compute* compute, const QUuid& behavior, Reply& reply, bool compact, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , compute_(compute)
    , behavior_(behavior)
    , reply_(&reply)
    , compact_(compact)
{
    // The faces, the input and the copy button all take this height.
    const int height = compact ? 22 : 40;
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(compact ? 0 : 8);

    groupFace_ = new DropFace(compact, this);
    groupFace_->setFixedHeight(height);
    groupFace_->setToolTip(L10n::text(QStringLiteral("Group")));
    line->addWidget(groupFace_);

    input_ = new QLineEdit(this);
    input_->setFrame(false);
    input_->setFont(compact ? Theme::font(11, QFont::Normal) : Theme::body());
    input_->setFixedHeight(height);
    const int inset = compact ? 4 : 10;
    input_->setTextMargins(inset, 0, inset, 0);
    tint(input_, QPalette::Text, Theme::text());
    tint(input_, QPalette::Base, Theme::field());
    // The reply may already hold text from before this row was built.
    input_->setText(reply.input());
    line->addWidget(input_, 1);

    languageFace_ = new DropFace(compact, this);
    languageFace_->setFixedSize(compact ? 44 : 72, height);
    line->addWidget(languageFace_);

    copyButton_ = new CopyButton(reply, compact, this);
    copyButton_->setFixedHeight(height);
    // With a fixed policy the width comes from sizeHint() alone, and the input takes what is left
    // over.
    copyButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(copyButton_);

    // Made once and owned by the row. Their items are filled in anew at each opening.
    groupMenu_ = new QMenu(this);
    languageMenu_ = new QMenu(this);

    // Sent for the user's typing only, so the text that refresh() sets is not written back to the
    // reply.
    connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (reply_)
            reply_->setInput(text);
    });
    connect(input_, &QLineEdit::returnPressed, this, &ReplyRow::submit);
    connect(copyButton_, &QAbstractButton::clicked, this, &ReplyRow::submit);
    connect(groupFace_, &QAbstractButton::clicked, this, [this] { popUp(groupFace_, groupMenu()); });
    connect(languageFace_, &QAbstractButton::clicked, this, [this] { popUp(languageFace_, languageMenu()); });

    for (auto signal : { &Reply::inputChanged, &Reply::chosenChanged, &Reply::markedChanged,
             &Reply::groupChanged, &Reply::copyChanged })
        connect(&reply, signal, this, &ReplyRow::refresh);
    connect(&model, &AppModel::projectsChanged, this, [this](const ProjectsChange& change) {
        // A change of another behavior draws nothing here.
        if (change.touches(behavior_))
            refresh();
    });
    // Which languages are offered is worked out with the main language, and that is a setting.
    connect(&model, &AppModel::settingsChanged, this, &ReplyRow::refresh);
    refresh();
}

// Sets every part from the reply, the record and the settings, so it does not matter which signal
// called it.
void ReplyRow::refresh()
{
    if (!reply_)
        return;
    const std::optional<Behavior> behavior = model_.behavior(behavior_);
    const TranslationRecord record = behavior ? behavior->record : TranslationRecord {};
    const ReplySelection chosen = reply_->selection(record, model_.settings().mainLanguage);
    const bool working = reply_->copy().kind == CopyState::Kind::working;

    // Without groups there is nothing to choose, and the input gets the space of the hidden face.
    groupFace_->setVisible(!record.groups.isEmpty());
    const std::optional<QString> shown = reply_->shownGroup(record);
    // No shown group stands for all of them. The dot is on as long as at least one group is
    // unseen.
    groupFace_->setFace(shown ? *shown : allText(2), !reply_->unseenGroups(record).isEmpty());

    // Writing the same text again would move the cursor to the end while the user types.
    if (input_->text() != reply_->input())
        input_->setText(reply_->input());
    // The input stays open while a copy runs: a disabled field would give the keyboard away, and
    // the next reply is typed on as the last one is translated.

    QString face;
    QString tip;
    // The marker stands in the place of a language but is none, so it is sorted out before a code
    // or a name is looked up.
    if (chosen.selected && *chosen.selected == Replies::allMarker()) {
        face = allText(1);
        tip = face;
    } else if (chosen.selected) {
        face = LanguageCode::of(*chosen.selected);
        tip = L10n::languageName(*chosen.selected);
    }
    // Comes after the choice above and replaces its tip, because with nothing offered the tip has
    // to explain why the face is disabled.
    if (chosen.offered.isEmpty())
        tip = L10n::text(QStringLiteral("No other language seen yet."));
    languageFace_->setFace(face, false);
    languageFace_->setToolTip(plainToolTip(tip));
    // The language cannot be changed while a translation is running.
    languageFace_->setEnabled(!chosen.offered.isEmpty() && !working);

    // Needed on each refresh also because the button has no connection to the reply of its own.
    // This call makes it read the state of the copy.
    copyButton_->setReady(chosen.selected.has_value() && reply_->canCopy());
}

QMenu* ReplyRow::groupMenu()
{
    // Deletes the old items together with their connections, so nothing piles up from one opening
    // to the next.
    groupMenu_->clear();
    if (!reply_)
        return groupMenu_;
    const std::optional<Behavior> behavior = model_.behavior(behavior_);
    const TranslationRecord record = behavior ? behavior->record : TranslationRecord {};
    // The menu stays open while the program runs on, so its items hold a guarded pointer and test
    // it when chosen.
    QPointer<Reply> reply = reply_;
    AppModel* model = &model_;
    const QUuid id = behavior_;
    // The record is read again when an item is chosen: it may have changed while the menu was open.
    auto show = [reply, model, id](const std::optional<QString>& name) {
        const std::optional<Behavior> now = model->behavior(id);
        if (reply)
            reply->show(name, now ? now->record : TranslationRecord {});
    };
    // The empty value is the choice of all groups.
    groupMenu_->addAction(allText(2), this, [show] { show(std::nullopt); });
    groupMenu_->addSeparator();
    const QStringList unseen = reply_->unseenGroups(record);
    for (const GroupRecord& group : record.groups) {
        const QString label
            = unseen.contains(group.name) ? group.name + QStringLiteral("  \u25CF") : group.name;
        // The dot belongs to the label only. The reply must get the bare name, or it would match
        // no group in the record.
        const QString name = group.name;
        groupMenu_->addAction(menuText(label), this, [show, name] { show(name); });
    }
    return groupMenu_;
}

// Filled like the group menu, but from the languages on offer for the current record and main
// language.
QMenu* ReplyRow::languageMenu()
{
    languageMenu_->clear();
    if (!reply_)
        return languageMenu_;
    const std::optional<Behavior> behavior = model_.behavior(behavior_);
    const ReplySelection chosen = reply_->selection(
        behavior ? behavior->record : TranslationRecord {}, model_.settings().mainLanguage);
    QPointer<Reply> reply = reply_;
    // This item is there even when no language is offered, but refresh() disables the face then,
    // so a click cannot open the menu.
    languageMenu_->addAction(allText(1), this, [reply] {
        if (reply)
            reply->setChosen(Replies::allMarker());
    });
    languageMenu_->addSeparator();
    for (const QString& language : chosen.offered) {
        const QString label
            = L10n::languageName(language) + QStringLiteral(" (") + LanguageCode::of(language) + u')';
        // The label goes through menuText, while the reply gets the language exactly as it was
        // offered.
        languageMenu_->addAction(menuText(label), this, [reply, language] {
            if (reply)
                reply->setChosen(language);
        });
    }
    return languageMenu_;
}

void ReplyRow::popUp(DropFace* face, QMenu* menu)
{
    // popup() returns at once instead of waiting for a choice, and the chosen item calls its
    // function later. The menu opens at the lower left corner of the face, in screen coordinates.
    menu->popup(face->mapToGlobal(QPoint(0, face->height())));
}

// Return gets here even when the button is disabled, since the input stays open. The conditions
// are therefore tested here too.
void ReplyRow::submit()
{
    if (!reply_)
        return;
    const std::optional<Behavior> behavior = model_.behavior(behavior_);
    // A behavior that is gone has no record to answer to, and without a Compute nothing can
    // translate.
    if (!behavior || !compute_)
        return;
    // One copy of the settings serves both the test and the translation, so both see the same main
    // language.
    const Settings settings = model_.settings();
    // Without a language on offer there is nothing to translate into, and Return does nothing.
    if (reply_->selection(behavior->record, settings.mainLanguage).offered.isEmpty())
        return;
    // The progress comes back through copyChanged, which refreshes the row.
    reply_->copy(*behavior, settings, *compute_);
}

// A compact row 352 wide gives the group face 88 pixels and the input takes up any change in the
// rest. In the large look the face stays at 120.
void ReplyRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The compact group menu takes a quarter of the row, so it needs the row's own width.
    groupFace_->setFixedSize(compact_ ? width() / 4 : 120, height());
}

} // namespace tovanel
