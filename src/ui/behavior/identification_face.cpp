/*
 * Draws the face of an identification behavior: the last picture with boxes around what was found,
 * its rules in words, its log, and the switches for outline and Act. IdentificationBody holds a
 * copy of the behavior, and its refresh(), run on the engine's signals, reads the present state
 * and hands it down to SightView, WhatItWillDo and ActLogView. SightView passes picture and boxes
 * on to BoxedImage, where place() works out the geometry and paint() draws by it. Compiled rules
 * count only while their source equals the behavior's instructions. The switches stand apart: they
 * report a click through a callback and change their look through setState().
 */
#include "ui/behavior/identification_face.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "identification/stop_key.h"
#include "model/behavior.h"
#include "rules/compiled.h"
#include "text/l10n.h"
#include "ui/controls/field_label.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// Used both to measure the labels in place() and to draw them in paint(); with two different fonts
// the text would not fit its coloured box.
QFont labelFont()
{
    return Theme::font(10, QFont::Medium);
}

// A stamp held in UTC is shown by the user's clock: 14:05:09 UTC reads 16:05:09 in a zone two
// hours ahead.
QString clockText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(font);
    tint(label, QPalette::WindowText, colour);
    return label;
}

} // namespace

// ---- BoxedImage -----------------------------------------------------------------------------------

BoxedImage::BoxedImage(QWidget* parent)
    : QWidget(parent)
{
}

// `acts` is kept and asked later, at each paint, so whatever it refers to must live as long as
// this widget holds it. It may be empty: no box is then drawn as acting.
void BoxedImage::set(QImage image, QList<Found> found, Acts acts)
{
    image_ = std::move(image);
    found_ = std::move(found);
    acts_ = std::move(acts);
    update();
}

// An unchanged value returns early, which saves a repaint each time the owner refreshes.
void BoxedImage::setFaded(bool faded)
{
    if (faded_ == faded)
        return;
    faded_ = faded;
    update();
}

// Rules count from 1, and a smaller number means that no rule goes with the object. "door" with
// rule 2 reads "door · 2", with rule 0 just "door".
QString BoxedImage::labelText(const Found& found)
{
    if (found.rule >= 1)
        return found.name + QStringLiteral(" · ") + QString::number(found.rule);
    return found.name;
}

// Fits the picture into the space, centred, and maps each box onto it. Boxes and labels get one
// entry per found object in the same order, and paint() relies on equal indexes. An empty picture
// gives an empty placement with no entries at all.
BoxedImage::Placement BoxedImage::place(const QSizeF& space, const QSize& picture, const QList<Found>& found)
{
    Placement placement;
    if (picture.isEmpty())
        return placement;
    const double w = picture.width();
    const double h = picture.height();
    // The tighter side decides, and a small picture grows to twice its size at most. In a space of
    // 400 by 300, a picture of 100 by 100 gives min(3, 4, 2) = 2, so it is drawn 200 by 200 at x
    // 100, y 50.
    const double s = std::min({ space.height() / h, space.width() / w, 2.0 });
    const double dw = w * s;
    const double dh = h * s;
    const double x0 = (space.width() - dw) / 2;
    const double y0 = (space.height() - dh) / 2;
    placement.picture = QRectF(x0, y0, dw, dh);
    const QFontMetricsF metrics(labelFont());
    for (const Found& object : found) {
        // A box given with a negative extent means the same rectangle reaching the other way.
        const QRectF box = object.box.normalized();
        // Box coordinates are thousandths of the picture's sides, whatever its size in pixels.
        // With the picture at x 100, y 50 and 200 by 200, a box at left 500, top 0, 250 by 100
        // lands at x 200, y 50 and is 50 by 20.
        const QRectF mapped(x0 + box.left() * dw / 1000, y0 + box.top() * dh / 1000, box.width() * dw / 1000,
            box.height() * dh / 1000);
        placement.boxes.append(mapped);
        const QSizeF text = metrics.size(Qt::TextSingleLine, labelText(object));
        // The label sits 15 above its box but not above the space: a box at y 50 has its label at
        // 35, one at y 6 has it at 0, over the box itself. The extra 8 and 2 are the margins of 4
        // and 1 on each side that paint() takes off again.
        placement.labels.append(
            QRectF(mapped.left(), std::max(mapped.top() - 15, 0.0), text.width() + 8, text.height() + 2));
    }
    return placement;
}

void BoxedImage::paint(QPainter& painter, const QSizeF& space, const QImage& image, const QList<Found>& found,
    const Acts& acts, bool faded)
{
    // With nothing to show it returns before touching the painter; the lists are empty then, and
    // the loop below must not index them.
    const Placement placement = place(space, image.size(), found);
    if (placement.picture.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (faded)
        painter.setOpacity(0.4);
    painter.drawImage(placement.picture, image);
    // Only the picture fades; boxes and labels are drawn at full strength so they stay readable.
    painter.setOpacity(1);
    painter.setFont(labelFont());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const Found& object = found[i];
        // The rule number and the callback are tested before the call, since calling an empty
        // std::function throws.
        const bool acting = object.rule >= 1 && acts && acts(object.rule);
        // Fading wins over acting: in an old picture no box is shown in the acting or watching
        // colour.
        const QColor colour = faded ? Theme::quiet() : acting ? Theme::acting() : Theme::watching();
        // The pen is set anew for each object, as drawing the label text leaves it white.
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(placement.boxes[i]);
        const QRectF label = placement.labels[i];
        painter.fillRect(label, colour);
        painter.setPen(Qt::white);
        painter.drawText(label.adjusted(4, 1, -4, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            labelText(object));
    }
    painter.restore();
}

void BoxedImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, size(), image_, found_, acts_, faded_);
}

// ---- SightView ------------------------------------------------------------------------------------

SightView::SightView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    empty_ = new QLabel(L10n::text(QStringLiteral("Nothing looked at yet.")), this);
    empty_->setFont(Theme::body());
    empty_->setAlignment(Qt::AlignCenter);
    tint(empty_, QPalette::WindowText, Theme::quiet());
    image_ = new BoxedImage(this);
    // Created after the image, so it lies on top where the two meet: sibling widgets stack in
    // order of creation.
    caption_ = new QLabel(this);
    caption_->setFont(Theme::mono());
    tint(caption_, QPalette::WindowText, Theme::quiet());
    set(std::nullopt, std::nullopt);
}

// Tells whether the rule with this number, counted from 1, has steps to carry out. With three
// rules, number 3 looks at index 2, while 0 and 4 give false without indexing. A rule without
// steps gives false too, as do missing rules.
bool SightView::acts(const std::optional<Compiled>& compiled, int rule)
{
    return compiled && rule >= 1 && rule <= compiled->rules.size()
        && !compiled->rules[rule - 1].steps.isEmpty();
}

// Shows either the picture with its caption or the "nothing yet" text. A sight that is not current
// stays visible, but faded and marked as last seen.
void SightView::set(const std::optional<Sight>& sight, const std::optional<Compiled>& compiled, bool current)
{
    empty_->setVisible(!sight);
    image_->setVisible(bool(sight));
    caption_->setVisible(bool(sight));
    if (sight) {
        // The closure captures its own copy of the compiled rules, because the image calls it at
        // paint time, after this method has returned.
        image_->set(sight->image, sight->found, [compiled](int rule) { return acts(compiled, rule); });
        image_->setFaded(!current);
        const QString look = L10n::counted(QStringLiteral("{time} · {count} objects"), sight->found.size(),
            { { QStringLiteral("time"), clockText(sight->time) } });
        caption_->setText(
            current ? look : L10n::text(QStringLiteral("Last seen")) + QStringLiteral(" · ") + look);
    } else {
        // Empties the image widget, so the former picture is not kept in memory behind the hidden
        // widget.
        image_->set({}, {}, {});
        caption_->clear();
    }
    // The caption's size follows its text, so it must be placed again after each change.
    place();
}

QString SightView::caption() const
{
    // isVisibleTo() asks whether the caption would show if this view did, so the answer holds even
    // while the window is not open.
    return caption_->isVisibleTo(this) ? caption_->text() : QString();
}

void SightView::place()
{
    empty_->setGeometry(rect());
    image_->setGeometry(rect().adjusted(10, 10, -10, -10));
    // The caption must take its size first, since its height sets its position: in a view 200
    // high, a caption of 16 starts at 176 and ends 8 above the bottom.
    caption_->adjustSize();
    caption_->move(8, height() - 8 - caption_->height());
}

void SightView::resizeEvent(QResizeEvent*)
{
    place();
}

void SightView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::chrome());
    painter.setPen(QPen(Theme::line(), 1));
    // The half-pixel inset puts the one-pixel line on the pixel centres, so it is sharp and not
    // cut off at the edges.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- WhatItWillDo ---------------------------------------------------------------------------------

WhatItWillDo::WhatItWillDo(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new FieldLabel(L10n::text(QStringLiteral("WHAT IT WILL DO")), this));
    // The rows live in a widget of their own, so set() can clear them all without touching the
    // heading.
    auto* rows = new QWidget(this);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    column->addWidget(rows);
}

// Replaces all rows by what the compiled rules say, in the order rules, flags recorded, flags
// read, lines not used.
void WhatItWillDo::set(const Behavior& behavior, bool compiling)
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // takeAt() takes the item out of the layout but leaves its widget alive, so both have to
        // be deleted.
        delete item->widget();
        delete item;
    }
    QWidget* host = rows_->parentWidget();
    auto add = [&](const QString& text, const QFont& font, const QColor& colour) {
        rows_->addWidget(wrapped(text, font, colour, host));
    };
    // Rules made from an earlier text of the instructions count as not ready, and they are not
    // listed, since they would describe something the instructions no longer say.
    if (!behavior.compiled || behavior.compiled->source != behavior.instructions) {
        add(compiling
                ? L10n::text(QStringLiteral("Making its rules…"))
                : L10n::text(QStringLiteral("Its rules are not ready: it acts on nothing until they are.")),
            Theme::body(), Theme::quiet());
        return;
    }
    const Compiled& compiled = *behavior.compiled;
    // There is no return here: flags and unused lines are still worth listing when there are no
    // rules.
    if (compiled.rules.isEmpty())
        add(L10n::text(QStringLiteral("Nothing yet: no rule in its instructions.")), Theme::body(),
            Theme::quiet());
    // The numbers start at 1 to match those in the box labels: "2." here is the rule that a label
    // "door · 2" refers to.
    for (qsizetype i = 0; i < compiled.rules.size(); ++i)
        add(QString::number(i + 1) + QStringLiteral(". ") + compiled.rules[i].description(), Theme::body(),
            Theme::text());
    if (!compiled.publishes.isEmpty()) {
        QStringList flags;
        for (const FlagSpec& spec : compiled.publishes)
            flags.append(QStringLiteral("{{") + spec.name + QStringLiteral("}} (") + spec.kindText()
                + QStringLiteral(")"));
        add(L10n::text(
                QStringLiteral("Records: {flags}"), { { QStringLiteral("flags"), flags.join(u"; ") } }),
            Theme::small(), Theme::quiet());
    }
    if (!compiled.reads.isEmpty()) {
        QStringList flags;
        for (const FlagRead& read : compiled.reads)
            flags.append(read.written());
        add(L10n::text(QStringLiteral("Reads: {flags}"), { { QStringLiteral("flags"), flags.join(u"; ") } }),
            Theme::small(), Theme::quiet());
    }
    for (const QString& line : compiled.notUsed)
        add(L10n::text(QStringLiteral("Not used from its instructions: {line}"),
                { { QStringLiteral("line"), line } }),
            Theme::small(), Theme::trouble());
}

// Gives the rows' texts from top to bottom, without the heading, which is not in this layout.
QStringList WhatItWillDo::texts() const
{
    QStringList texts;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(rows_->itemAt(i)->widget()))
            texts.append(label->text());
    return texts;
}

// ---- ActLogView -----------------------------------------------------------------------------------

ActLogView::ActLogView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The 10 + 1 leaves room for the line that paintEvent() draws at y 10, one pixel high.
    column->setContentsMargins(0, 10 + 1, 0, 0);
    column->setSpacing(6);
    auto* label = new FieldLabel(L10n::text(QStringLiteral("LOG")), this);
    label->setContentsMargins(18, 0, 18, 0);
    column->addWidget(label);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A scroll bar that comes and goes would change the width, and with it the line breaks of the
    // wrapped entries.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setAutoFillBackground(false);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    set({});
}

void ActLogView::set(const QList<ActEntry>& entries)
{
    // Refreshes come for many reasons, and rebuilding an unchanged log would drop the user's text
    // selection. The test for a layout in list_ matters for the constructor's first call: the
    // empty list equals the empty shown_, yet the "Nothing yet." row has still to be made.
    if (layout() && entries == shown_ && list_->layout())
        return;
    shown_ = entries;
    // A widget holds one layout at a time, so the old one must go before a new one is set.
    // Deleting it leaves the labels alive, hence the loop that follows.
    delete list_->layout();
    // Only direct children are listed, because anything nested is deleted with its parent and must
    // not be deleted twice.
    for (QWidget* child : list_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    auto* grid = new QGridLayout(list_);
    grid->setContentsMargins(18, 0, 18, 12);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    if (entries.isEmpty()) {
        // This row spans both columns, which is how texts() tells it from a time label in column
        // 0.
        grid->addWidget(
            wrapped(L10n::text(QStringLiteral("Nothing yet.")), Theme::body(), Theme::quiet(), list_), 0, 0,
            1, 2);
    }
    int row = 0;
    for (const ActEntry& entry : entries) {
        auto* time = new QLabel(clockText(entry.time), list_);
        time->setFont(Theme::mono());
        tint(time, QPalette::WindowText, Theme::quiet());
        const QColor colour = entry.kind == ActEntry::Kind::acting ? Theme::acting()
            : entry.kind == ActEntry::Kind::trouble                ? Theme::trouble()
                                                                   : Theme::text();
        QLabel* text = wrapped(entry.said.shown, Theme::body(), colour, list_);
        // Lets the user select and copy what the log says.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        grid->addWidget(time, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // An empty row below the entries takes the spare height, so they stay packed at the top. Three
    // entries fill rows 0 to 2 and row 3 stretches; with no entries `row` is 0, and the lower
    // limit of 1 spares the message in row 0.
    grid->setRowStretch(std::max(row, 1), 1);
}

QStringList ActLogView::texts() const
{
    QStringList texts;
    // The cast relies on set() having installed a grid, which the constructor sees to by calling
    // it.
    auto* grid = static_cast<QGridLayout*>(list_->layout());
    for (int i = 0; i < grid->count(); ++i) {
        auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        // Keeps the said texts in column 1 and the spanning message, and leaves out the times.
        if (label && (column == 1 || columns == 2))
            texts.append(label->text());
    }
    return texts;
}

void ActLogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 10, width(), 1), Theme::line());
}

// ---- The two switches -----------------------------------------------------------------------------

FaceSwitch::FaceSwitch(QColor onFill, QWidget* parent)
    : QAbstractButton(parent)
    , onFill_(std::move(onFill))
{
    setFont(Theme::body());
    setCursor(Qt::PointingHandCursor);
}

// The width depends on the text, so the layout is told to ask sizeHint() again along with the
// repaint.
void FaceSwitch::setState(bool on, const QString& text)
{
    on_ = on;
    setText(text);
    updateGeometry();
    update();
}

QSize FaceSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 28 covers the 14 on each side that paintEvent() leaves free. A text 50 wide and 17 high
    // gives 78 by 30; from a font height of 23 on, the button grows past 30.
    return { metrics.horizontalAdvance(text()) + 28, std::max(30, metrics.height() + 8) };
}

QColor FaceSwitch::textColour() const
{
    // While on, the text lies on the filled colour and stays white, even when the button is
    // disabled.
    if (on_)
        return Qt::white;
    return isEnabled() ? Theme::text() : Theme::dim();
}

// textColour() depends on the enabled state, so a change of it needs a repaint.
void FaceSwitch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void FaceSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(shape, on_ ? onFill_ : Theme::surface());
    // Only the off state gets an outline; the on state is marked by its fill.
    if (!on_) {
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(shape);
    }
    painter.setPen(textColour());
    painter.setFont(font());
    painter.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

ShowAreaSwitch::ShowAreaSwitch(bool on, std::function<void(bool)> set, QWidget* parent)
    : FaceSwitch(Theme::watching(), parent)
{
    setState(
        on, on ? L10n::text(QStringLiteral("Show area: on")) : L10n::text(QStringLiteral("Show area: off")));
    setToolTip(
        L10n::text(QStringLiteral("Outlines the area on the screen while its window or Tovanel is in use, "
                                  "following it as its window moves. Kept as you leave it.")));
    // A click does not flip the switch itself: it asks for the opposite of the state at that
    // moment, and the look changes when setState() is called.
    connect(this, &QAbstractButton::clicked, this, [this, set = std::move(set)] {
        if (set)
            set(!this->on());
    });
}

// The callback gets no state, so what a click does is up to the caller. When disabled, the button
// sends no clicks and its tooltip tells why.
ActButton::ActButton(bool on, bool enabled, std::function<void()> action, QWidget* parent)
    : FaceSwitch(Theme::acting(), parent)
{
    setState(on, on ? L10n::text(QStringLiteral("Act: on")) : L10n::text(QStringLiteral("Act: off")));
    setEnabled(enabled);
    setToolTip(enabled ? L10n::text(QStringLiteral("Its mouse and keys: off until switched on. "
                                                   "Ctrl+Alt+Backspace switches Act off for every behavior."))
                       : L10n::text(QStringLiteral("Act can be switched on only while it is watching.")));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

// ---- IdentificationBody ---------------------------------------------------------------------------

struct IdentificationBody::Held {
    // A copy taken at construction and not replaced afterwards: a change to the behavior itself
    // shows up in a newly made body, while refresh() follows the engine's state.
    Behavior behavior;
};

IdentificationBody::IdentificationBody(AppController* controller, const Behavior& behavior, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , held_(std::make_unique<Held>(Held { behavior }))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* upper = new QHBoxLayout;
    upper->setContentsMargins(18, 18, 18, 18);
    upper->setSpacing(18);
    sight_ = new SightView(this);
    upper->addWidget(sight_, 1);
    auto* right = new QWidget(this);
    right->setFixedWidth(280);
    auto* side = new QVBoxLayout(right);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(8);
    rules_ = new WhatItWillDo(right);
    side->addWidget(rules_);
    side->addStretch(1);
    // Filled in with the stop key's own reason, which names what this desktop lacks.
    warning_ = wrapped(QString(), Theme::small(), Theme::trouble(), right);
    side->addWidget(warning_);
    upper->addWidget(right);
    column->addLayout(upper, 1);
    log_ = new ActLogView(this);
    log_->setFixedHeight(200);
    column->addWidget(log_);

    // Connected after the widgets are made, because refresh() uses all of them.
    Engine* engine = &controller_->engine();
    connect(engine, &Engine::sightsChanged, this, &IdentificationBody::refresh);
    connect(engine, &Engine::actLogChanged, this, &IdentificationBody::refresh);
    connect(engine, &Engine::compilingChanged, this, &IdentificationBody::refresh);
    // Only when looking stops or starts again, not at every look.
    connect(engine, &Engine::stoppedSinceChanged, this, &IdentificationBody::refresh);
    // The warning concerns behaviors that act, so others need not follow the stop key.
    if (behavior.act)
        connect(
            &controller_->stopKey(), &StopKey::heardEverywhereChanged, this, &IdentificationBody::refresh);
    refresh();
}

// Defined here, where Held is complete, as the unique_ptr needs the full type to delete it.
IdentificationBody::~IdentificationBody() = default;

// Gives the compiled rules only if they were made from the present instructions. After an edit the
// result is none until new rules are there, and no box is then drawn as acting.
std::optional<Compiled> IdentificationBody::current(const Behavior& behavior)
{
    if (behavior.compiled && behavior.compiled->source == behavior.instructions)
        return behavior.compiled;
    return std::nullopt;
}

bool IdentificationBody::warns() const
{
    return warning_->isVisibleTo(this);
}

// Reads everything anew on each call, so it does not matter which signal caused it or in what
// order signals come.
void IdentificationBody::refresh()
{
    const Behavior& behavior = held_->behavior;
    const Engine& engine = controller_->engine();
    const auto sight = engine.sights().constFind(behavior.id);
    // A look stays while the window is gone or the behavior paused: it is what was seen last.
    const bool looking = behavior.watching && !engine.stoppedSince().contains(behavior.id);
    // No entry for the behavior means it has not looked yet, and SightView gets none and shows its
    // empty text.
    sight_->set(sight == engine.sights().cend() ? std::nullopt : std::optional<Sight>(*sight),
        current(behavior), looking);
    rules_->set(behavior, engine.compiling().contains(behavior.id));
    // The optional holds the reason, and none means there is nothing to warn about. A behavior
    // with Act off does not ask.
    const std::optional<QString> why
        = behavior.act ? controller_->stopKey().whyNotEverywhere() : std::optional<QString>();
    warning_->setText(why.value_or(QString()));
    warning_->setVisible(why.has_value());
    // A behavior without entries gives an empty list, which the log shows as "Nothing yet."
    log_->set(engine.actLog().value(behavior.id));
}

} // namespace tovanel
