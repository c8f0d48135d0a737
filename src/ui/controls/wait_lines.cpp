/*
 * Shows one row per running wait, with its text, the seconds passed and a Cancel button.
 * Waits::changed leads to rebuild(), which replaces the rows and then calls tick(); tick()
 * rewrites the texts and books the next wake-up with the clock, which calls tick() again until the
 * list is empty. Rows and waits are matched by index.
 */
#include "ui/controls/wait_lines.h"

#include "base/waits.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovanel {

namespace {

constexpr qint64 tickMs = 1000;

} // namespace

WaitLines::WaitLines(Clock& clock, Waits& waits, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , waits_(&waits)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(6);
    connect(&waits, &Waits::changed, this, &WaitLines::rebuild);
    rebuild();
}

WaitLines::~WaitLines()
{
    if (timer_)
        clock_.cancelTimer(timer_);
}

QString WaitLines::text(const QString& what, qint64 sinceMs, qint64 nowMs)
{
    // Whole seconds, rounded down: 2999 ms shows 2. A start later than now counts as 0.
    const qint64 seconds = std::max<qint64>(0, nowMs - sinceMs) / 1000;
    return L10n::text(QStringLiteral("{work} {seconds} s"),
        { { QStringLiteral("work"), what }, { QStringLiteral("seconds"), seconds } });
}

QStringList WaitLines::texts() const
{
    QStringList out;
    for (const QLabel* label : labels_)
        out.append(label->text());
    return out;
}

void WaitLines::rebuild()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Later: the Cancel being clicked may be among them, still inside its own signal.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* line = item->widget()) {
            // Hidden at once, since deleteLater() acts only when control is back in the event loop
            // and the old row would stay on show until then.
            line->hide();
            line->deleteLater();
        }
        delete item;
    }
    // The labels are about to be deleted, and tick() writes through this list.
    labels_.clear();
    buttons_.clear();
    const QList<Waits::Wait> waits = waits_ ? waits_->list() : QList<Waits::Wait>();
    for (const Waits::Wait& wait : waits) {
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* label = new QLabel(line);
        label->setTextFormat(Qt::PlainText);
        label->setFont(Theme::body());
        tint(label, QPalette::WindowText, Theme::quiet());
        row->addWidget(label);
        auto* cancel = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Cancel")), line));
        const QUuid id = wait.id;
        connect(cancel, &QPushButton::clicked, this, [this, id] {
            if (waits_)
                waits_->cancel(id);
        });
        row->addWidget(cancel);
        row->addStretch(1);
        column->addWidget(line);
        labels_.append(label);
        buttons_.append(cancel);
    }
    setVisible(!waits.isEmpty());
    tick();
}

void WaitLines::tick()
{
    // rebuild() can come here with a timer still booked; dropping it first keeps a single one
    // running.
    if (timer_) {
        clock_.cancelTimer(timer_);
        timer_ = 0;
    }
    if (!waits_)
        return;
    const QList<Waits::Wait>& waits = waits_->list();
    const qint64 now = clock_.monotonicMs();
    for (qsizetype i = 0; i < waits.size() && i < labels_.size(); ++i)
        labels_[i]->setText(text(waits[i].what, waits[i].sinceMs, now));
    if (waits.isEmpty())
        return;
    // Woken when the oldest piece's count goes up, so each line turns with its own second.
    const qint64 elapsed = std::max<qint64>(0, now - waits.first().sinceMs);
    QPointer<WaitLines> self(this);
    // With the first wait begun at 2000 and now 5300, elapsed is 3300 and the wake-up is at 5300 +
    // 1000 - 300 = 6000, when 4 whole seconds have passed.
    timer_ = clock_.callAt(now + tickMs - elapsed % tickMs, [self] {
        if (!self)
            return;
        // This timer has fired, so tick() must not cancel it.
        self->timer_ = 0;
        self->tick();
    });
}

} // namespace tovanel
