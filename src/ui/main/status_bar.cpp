/*
 * Shows the window's foot and, apart from it, a line of text that never changes its size. The bar
 * caches none of the app's state: signals from the model and from compute lead to refresh, which
 * reads everything anew through the controller and sets each item's text and visibility. QuietLine
 * knows nothing of the controller; its owner hands it times and flags through `set`, and it
 * repaints only when the resulting text differs.
 */
#include "ui/main/status_bar.h"

#include "app/app_controller.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/main/server_hint.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tovanel {

// The reach of the default model as a 7-pixel dot: outlined when not asked yet.
class StatusBar::Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
        setObjectName(QStringLiteral("dot"));
    }
    void setReach(Reach reach)
    {
        if (reach == reach_)
            return;
        reach_ = reach;
        // The reach is also put in a dynamic property, readable from outside this private class.
        // It is unset until the first reach other than notAsked, because setting the initial value
        // again returns early.
        setProperty("reach", static_cast<int>(reach));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, 7, 7);
        switch (reach_) {
        case Reach::notAsked:
            painter.setPen(QPen(Theme::quiet(), 1));
            // Drawn half a pixel inwards so that the one-pixel outline stays inside the widget.
            // The fresh painter has no brush, which leaves the middle open.
            painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case Reach::connected:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::watchingDot());
            painter.drawEllipse(box);
            break;
        case Reach::unreachable:
        case Reach::refused:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::trouble());
            painter.drawEllipse(box);
            break;
        }
    }

private:
    Reach reach_ = Reach::notAsked;
};

namespace {

// A model that has not been asked yet is no trouble, so its line keeps the quiet colour.
bool troubled(Reach reach)
{
    return reach == Reach::unreachable || reach == Reach::refused;
}

// Works for label classes that can be built from a parent alone. The colour is only the starting
// one: refresh tints the model's label again.
template <typename Label> Label* item(const QString& name, const QColor& colour, QWidget* parent)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    label->setFont(Theme::mono());
    tint(label, QPalette::WindowText, colour);
    return label;
}

} // namespace

StatusBar::StatusBar(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setFixedHeight(32);
    setAutoFillBackground(true);
    tint(this, QPalette::Window, Theme::chrome());
    auto* row = new QHBoxLayout(this);
    // The top pixel stays free for the rule that paintEvent draws there; children are painted over
    // their parent and could cover it.
    row->setContentsMargins(16, 1, 16, 0);
    row->setSpacing(8);
    dot_ = new Dot(this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    model_ = item<PlainLabel>(QStringLiteral("modelLine"), Theme::quiet(), this);
    row->addWidget(model_);
    server_ = new ServerHint(controller_, Theme::mono(), false, this);
    row->addWidget(server_);
    waiting_ = item<QLabel>(QStringLiteral("waiting"), Theme::quiet(), this);
    row->addWidget(waiting_);
    exploring_ = item<PlainLabel>(QStringLiteral("exploring"), Theme::text(), this);
    exploring_->setContentsMargins(16, 0, 0, 0);
    row->addWidget(exploring_);
    // What is added before the stretch gathers at the leading side, what follows at the trailing
    // side.
    row->addStretch(1);
    debug_ = item<QLabel>(QStringLiteral("debug"), Theme::acting(), this);
    row->addWidget(debug_);
    watching_ = item<QLabel>(QStringLiteral("watching"), Theme::quiet(), this);
    row->addWidget(watching_);

    AppModel* model = &controller_->model();
    // A change of route matters because `watching` depends on the page. It also brings in the
    // project changes that the handler below passes over on the behaviors' page.
    for (auto signal : { &AppModel::settingsChanged, &AppModel::exploringChanged, &AppModel::routeChanged })
        connect(model, signal, this, &StatusBar::refresh);
    // Of the projects the bar shows only how many behaviors watch, and not on the behaviors' page,
    // where the projects list shows it: there a merged reading changes nothing here.
    connect(model, &AppModel::projectsChanged, this, [this] {
        if (controller_->model().route().page() != Route::Page::behaviors)
            refresh();
    });
    // Without compute the bar still works: the reach stays notAsked and the waiting count 0.
    if (Compute* compute = controller_->compute()) {
        connect(compute, &Compute::reachChanged, this, &StatusBar::refresh);
        connect(compute, &Compute::serversChanged, this, &StatusBar::refresh);
        connect(compute, &Compute::scansChanged, this, &StatusBar::refresh);
    }
    // Must come last, as it uses the dot and the labels created above.
    refresh();
}

QString StatusBar::reachText(Reach reach)
{
    switch (reach) {
    case Reach::notAsked:
        return L10n::text(QStringLiteral("not asked yet"));
    case Reach::connected:
        return L10n::text(QStringLiteral("connected"));
    case Reach::unreachable:
        return L10n::text(QStringLiteral("can't be reached"));
    case Reach::refused:
        return L10n::text(QStringLiteral("refused"));
    }
    // Reached only by a value outside the enum; modelLine drops the empty piece.
    return {};
}

Reach StatusBar::reach() const
{
    const std::optional<ModelRef>& chosen = controller_->model().settings().behaviorsDefault;
    const Compute* compute = controller_->compute();
    // No default model, no compute and no recorded reach for the model's key all come out as
    // notAsked.
    if (!chosen || !compute)
        return Reach::notAsked;
    return compute->reach().value(chosen->key(), Reach::notAsked);
}

QString StatusBar::modelLine() const
{
    const Settings& settings = controller_->model().settings();
    const std::optional<ModelRef>& chosen = settings.behaviorsDefault;
    const std::optional<Provider> provider = chosen ? settings.provider(chosen->provider) : std::nullopt;
    // With no model chosen the pieces are "Model", "none chosen", an empty one and "not asked
    // yet"; the empty one goes, leaving "Model · none chosen · not asked yet".
    QStringList pieces { L10n::text(QStringLiteral("Model")),
        provider ? provider->name : L10n::text(QStringLiteral("none chosen")),
        chosen ? chosen->model : QString(), reachText(reach()) };
    pieces.removeAll(QString());
    return pieces.join(QStringLiteral(" · "));
}

std::optional<QString> StatusBar::watching() const
{
    const AppModel& model = controller_->model();
    if (model.route().page() == Route::Page::behaviors)
        return std::nullopt;
    // Zero has words of its own, and the item stays visible; only nullopt hides it.
    const int count = model.watchingCount();
    if (count == 0)
        return L10n::text(QStringLiteral("Nothing watching"));
    return L10n::counted(QStringLiteral("{count} watching"), count);
}

// Sets each item from the current state and not from the last one shown, so it may be called at
// any time and any number of times.
void StatusBar::refresh()
{
    const AppModel& model = controller_->model();
    // While the behaviors' default cannot answer, the hint beside the dot says all there is to say
    // of the model; the line saying it has not been asked yet would say it again.
    const QList<AppController::ServerTrouble> troubles = controller_->serverTroubles();
    const bool behaviorsSilent = std::any_of(troubles.cbegin(), troubles.cend(),
        [](const AppController::ServerTrouble& trouble) { return trouble.behaviors; });
    // The trouble list overrides the recorded reach, so the dot shows trouble even where `reach`
    // would still say notAsked.
    const Reach now = behaviorsSilent ? Reach::unreachable : reach();
    dot_->setReach(now);
    model_->setVisible(!behaviorsSilent);
    // The text is set while the label is hidden too, so it is right as soon as the label is shown
    // again.
    model_->setText(modelLine());
    tint(model_, QPalette::WindowText, troubled(now) ? Theme::trouble() : Theme::quiet());

    const int waiting = controller_->compute() ? controller_->compute()->queue().waitingCount() : 0;
    waiting_->setVisible(waiting > 0);
    if (waiting > 0)
        waiting_->setText(L10n::counted(QStringLiteral("{count} waiting"), waiting));

    const std::optional<QString>& exploring = model.exploring();
    exploring_->setVisible(exploring.has_value());
    if (exploring)
        exploring_->setText(
            L10n::text(QStringLiteral("Exploring {name}"), { { QStringLiteral("name"), *exploring } }));

    debug_->setVisible(model.settings().debugLogging);
    // Fetched at every refresh and not once in the constructor, so that it follows a change of
    // language.
    debug_->setText(L10n::text(QStringLiteral("debug logging on")));

    const std::optional<QString> count = watching();
    watching_->setVisible(count.has_value());
    if (count)
        watching_->setText(*count);
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor rule = Theme::line();
    // At half opacity the rule blends with the background, which Qt has already filled with the
    // window colour.
    rule.setAlphaF(0.5);
    painter.fillRect(QRect(0, 0, width(), 1), rule);
}

QuietLine::QuietLine(QWidget* parent)
    : QWidget(parent)
{
    // No layout and no label: the text changes twice at nearly every reading. A label in a layout
    // would have the whole window laid out again each time, and a label over a see-through line
    // would have every widget beneath it, up to the window, paint the strip again. The line keeps
    // one size, wide enough for the longest text it can show, and paints all of itself on the
    // pane's own colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Must come before the metrics below, which measure with the widget's own font.
    setFont(Theme::small());
    tint(this, QPalette::WindowText, Theme::quiet());
    const QFontMetrics metrics(font());
    // Starts from the blank line. The box is just ample room to measure in: without a wrapping
    // flag the text is not broken to fit it.
    int widest = metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, text_).width();
    // Any moment would do: the date is never shown, and the digits of the time are all replaced
    // below. With nothing sent and watching on, `text` yields both of its sentences.
    const QDateTime day(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QStringList texts { text(day, std::nullopt, true, true), text(day, std::nullopt, true, false) };
    for (const QString& shown : texts) {
        // The time's digits may differ in width: the widest one in every place.
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) {
            // A time such as 00:00:00 is measured as 00:00:00, 11:11:11 and so on up to 99:99:99.
            // None of the real times can be wider than the widest of these.
            QString wide = shown;
            for (QChar& c : wide) {
                if (c.isDigit())
                    c = digit;
            }
            widest = std::max(
                widest, metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, wide).width());
        }
    }
    // Computed once here and never again. The margins add 36 pixels to the width and 17 to the
    // height of one line.
    hint_ = QSize(
        widest + margins.left() + margins.right(), metrics.height() + margins.top() + margins.bottom());
}

QSize QuietLine::sizeHint() const
{
    return hint_;
}

// The same as the hint, so that a layout has no smaller minimum to squeeze the line to.
QSize QuietLine::minimumSizeHint() const
{
    return hint_;
}

QString QuietLine::text(const std::optional<QDateTime>& changed, const std::optional<QDateTime>& sent,
    bool watching, bool alreadyRead)
{
    // The comparison is strict: a change at 10:00:05 after a sending at 10:00:03 is told, but one
    // at the very moment of the sending leaves the line blank.
    if (watching && changed && (!sent || *sent < *changed)) {
        if (alreadyRead)
            return L10n::text(QStringLiteral("The area is unchanged since it was last read."));
        return L10n::text(
            QStringLiteral("The area last changed at {time}; nothing has been sent to the model since."),
            { { QStringLiteral("time"), changed->toLocalTime().toString(QStringLiteral("HH:mm:ss")) } });
    }
    // The same single space that text_ starts with, so a first `set` with nothing to tell causes
    // no repaint.
    return QStringLiteral(" ");
}

void QuietLine::set(const std::optional<QDateTime>& changed, const std::optional<QDateTime>& sent,
    bool watching, bool alreadyRead)
{
    QString next = text(changed, sent, watching, alreadyRead);
    if (next == text_)
        return;
    text_ = std::move(next);
    // The rule at the top and the margins look the same for every text, so only the inside is
    // painted again.
    update(rect().marginsRemoved(margins));
}

QString QuietLine::shown() const
{
    return text_;
}

void QuietLine::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Qt clears nothing beneath an opaque widget. This fill has to cover the whole exposed area,
    // or the old text would show through the new.
    painter.fillRect(event->rect(), Theme::surface());
    painter.fillRect(QRect(0, 0, width(), 1), Theme::line());
    // As a label draws its text: from the side its own direction starts at, centred down.
    const Qt::LayoutDirection direction = text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // visualAlignment also marks its result as absolute, so the painter does not mirror it a
    // second time.
    style()->drawItemText(&painter, rect().marginsRemoved(margins),
        int(QStyle::visualAlignment(direction, Qt::AlignLeft | Qt::AlignVCenter)), palette(), isEnabled(),
        text_, QPalette::WindowText);
}

} // namespace tovanel
