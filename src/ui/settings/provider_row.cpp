/*
 * Shows one provider as a header strip with its models listed below. show() stores a copy of the
 * provider, fills the header, gets the state line from the static state(), and hands the filtered
 * models to showModels(). That keeps a row widget for each model id in modelRows_ and the rows now
 * laid out, in order, in shownRows_. The header's controls act on the stored copy, so they mean
 * whatever provider show() was last given. They go through optional callbacks, except Edit, which
 * emits a signal with that copy.
 */
#include "ui/settings/provider_row.h"

#include "base/clock.h"
#include "text/l10n.h"
#include "text/times.h"
#include "text/white_space.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/settings/compute_actions.h"
#include "ui/settings/model_row.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tovanel {

namespace {

QLabel* quietSmall(QWidget* parent)
{
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(Theme::small());
    tint(made, QPalette::WindowText, Theme::quiet());
    return made;
}

} // namespace

// The state line: a 7-point dot, filled or hollow, and a one-line text in the same colour, cut
// short when the row has no room; the whole text is its tooltip.
class ProviderRow::DotLine : public QWidget {
public:
    explicit DotLine(QWidget* parent)
        : QWidget(parent)
    {
        setFont(Theme::small());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setState(const State& state)
    {
        state_ = state;
        setToolTip(plainToolTip(state.text));
        // The size hint depends on the text, so the layout has to ask again.
        updateGeometry();
        update();
    }

    // A 100-pixel text asks for 114: 7 for the dot, 6 for the gap, the text, and one spare pixel
    // so that it is not cut short at its full width.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { dot + gap + metrics.horizontalAdvance(state_.text) + 1, metrics.height() };
    }
    // At least 53 pixels: dot, gap and 40 for text. The layout may squeeze the line from its hint
    // down to this, and paintEvent() then elides the text.
    QSize minimumSizeHint() const override { return { dot + gap + 40, QFontMetrics(font()).height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The dot before the text in the interface's direction: on the right of a right-to-left row.
        const Qt::LayoutDirection direction = layoutDirection();
        const int dotLeft = QStyle::visualRect(direction, rect(), QRect(0, 0, dot, height())).left();
        // The circle is 6 across and starts half a pixel in, so the hollow dot's 1-pixel outline
        // spans exactly 7.
        const QRectF circle(dotLeft + 0.5, (height() - dot) / 2.0 + 0.5, dot - 1, dot - 1);
        if (state_.filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(state_.colour);
        } else {
            painter.setPen(QPen(state_.colour, 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawEllipse(circle);
        painter.setPen(state_.colour);
        const int left = dot + gap;
        // A line narrower than the dot and gap would give a negative width, hence the floor of
        // zero.
        const QString shown
            = QFontMetrics(font()).elidedText(state_.text, Qt::ElideRight, qMax(0, width() - left));
        painter.drawText(QStyle::visualRect(direction, rect(), QRect(left, 0, width() - left, height())),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    static constexpr int dot = 7;
    static constexpr int gap = 6;
    State state_;
};

// The header strip: the raised colour with a rule along its foot.
class ProviderRow::Header : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::raised());
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::line());
    }
};

ProviderRow::ProviderRow(const ComputeActions* actions, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , actions_(actions)
    , clock_(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Header(this);
    header->setFixedHeight(34);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);

    on_ = new Checkbox(header);
    // Reads the provider's id when clicked, not when connected, so one connection serves every
    // later show().
    connect(on_, &Checkbox::set, this, [this](bool on) {
        if (actions_->setProviderOn)
            actions_->setProviderOn(provider_.id, on);
    });
    row->addWidget(on_, 0, Qt::AlignVCenter);

    name_ = new PlainLabel(header);
    name_->setFont(Theme::font(13, QFont::DemiBold));
    tint(name_, QPalette::WindowText, Theme::text());
    row->addWidget(name_, 0, Qt::AlignVCenter);

    address_ = new PlainLabel(header);
    address_->setFont(Theme::mono());
    tint(address_, QPalette::WindowText, Theme::quiet());
    row->addWidget(address_, 0, Qt::AlignVCenter);

    api_ = quietSmall(header);
    row->addWidget(api_, 0, Qt::AlignVCenter);
    key_ = quietSmall(header);
    row->addWidget(key_, 0, Qt::AlignVCenter);

    state_ = new DotLine(header);
    // The only item with a stretch factor: it takes the spare width and so keeps the buttons at
    // the right edge.
    row->addWidget(state_, 1, Qt::AlignVCenter);

    scan_ = SmallButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Scan")), header));
    connect(scan_, &QPushButton::clicked, this, [this] {
        if (actions_->scan)
            actions_->scan(provider_.id);
    });
    row->addWidget(scan_, 0, Qt::AlignVCenter);
    edit_ = SmallButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Edit")), header));
    connect(edit_, &QPushButton::clicked, this, [this] { emit edit(provider_); });
    row->addWidget(edit_, 0, Qt::AlignVCenter);

    remove_ = new SymbolButton(Symbol::Shape::xmark, 9, 1.8, header);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (actions_->confirmRemoveProvider)
            actions_->confirmRemoveProvider(provider_);
    });
    row->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // The rows sit in a widget of their own, so the whole list can be hidden at once.
    models_ = new QWidget(this);
    modelLayout_ = new QVBoxLayout(models_);
    modelLayout_->setContentsMargins(0, 0, 0, 0);
    modelLayout_->setSpacing(0);
    column->addWidget(models_);
}

// The provider is stored before anything else, because showModels() and the button handlers read
// the member rather than the argument.
void ProviderRow::show(const Provider& provider, const QString& search, const Context& context)
{
    provider_ = provider;
    const bool holds = actions_->holdsDefault && actions_->holdsDefault(provider.id);
    const QString guard = L10n::text(QStringLiteral("It holds a default: choose another first."));

    on_->setOn(provider.isOn);
    // Only a provider that is on gets locked by holding a default; one that is off can still be
    // switched on.
    on_->setLocked(provider.isOn && holds);
    on_->setToolTip(plainToolTip(holds ? guard : L10n::text(QStringLiteral("On"))));
    name_->setText(provider.name);
    // When the name is the address itself, the separate address is emptied and hidden, so it does
    // not appear twice.
    address_->setText(provider.nameIsAddress() ? QString() : provider.address);
    address_->setVisible(!provider.nameIsAddress());
    api_->setText(provider.api == ProviderAPI::anthropic ? L10n::text(QStringLiteral("Anthropic"))
                                                         : L10n::text(QStringLiteral("OpenAI-style")));
    // A key that is present but empty counts as no key.
    const bool hasKey = provider.key && !provider.key->isEmpty();
    // The key itself never shows, not even its length.
    key_->setText(
        hasKey ? L10n::text(QStringLiteral("key")) + QStringLiteral(" \u2022\u2022\u2022\u2022") : QString());
    key_->setVisible(hasKey);

    // An optional keeps "no scan recorded" apart from every real scan state; state() treats the
    // two differently.
    std::optional<ScanState> scan;
    if (context.scans) {
        const auto it = context.scans->constFind(provider.id);
        if (it != context.scans->cend())
            scan = it.value();
    }
    bool chosenElsewhere = false;
    if (context.settings) {
        const Settings& settings = *context.settings;
        // An unset default counts as elsewhere too, so at least one has to be set for the result
        // to be true. One default at another provider and one unset gives true; both unset, or
        // either of them here, gives false.
        const auto elsewhere = [&](const std::optional<ModelRef>& chosen) {
            return !chosen || chosen->provider != provider.id;
        };
        chosenElsewhere = (settings.behaviorsDefault || settings.refiningDefault)
            && elsewhere(settings.behaviorsDefault) && elsewhere(settings.refiningDefault);
    }
    std::optional<ServerState> server;
    if (context.servers) {
        const auto it = context.servers->constFind(provider.id);
        if (it != context.servers->cend())
            server = it.value();
    }
    const NetworkFault fault
        = context.silences ? context.silences->value(provider.id, NetworkFault::none) : NetworkFault::none;
    shownState_ = state(provider, scan, clock_, chosenElsewhere, server, fault);
    state_->setState(shownState_);

    const bool local = provider.id == Provider::localID;
    // The built-in local entry offers no removal; any other provider does, but the button is
    // disabled while it holds a default.
    remove_->setVisible(!local);
    remove_->setEnabled(!holds);
    remove_->setColours(holds ? Theme::dim() : Theme::quiet(), Theme::dim());
    remove_->setToolTip(plainToolTip(holds ? guard : L10n::text(QStringLiteral("Remove"))));

    // A provider that is off passes an empty list, which takes its rows out of the layout but
    // keeps them in modelRows_ for when it is switched on again.
    showModels(provider.isOn ? shownModels(provider, search) : QList<ModelEntry>(), context);
}

void ProviderRow::showModels(const QList<ModelEntry>& entries, const Context& context)
{
    // Rows of models the provider no longer lists go; the others are kept for the next search.
    for (auto it = modelRows_.begin(); it != modelRows_.end();) {
        if (!provider_.model(it.key())) {
            it.value()->hide();
            // The deletion has to be deferred: shownRows_ may still point to this row, and the
            // loop further down calls removeWidget() and hide() on it. Hiding it here keeps it off
            // the screen until then.
            it.value()->deleteLater();
            it = modelRows_.erase(it);
        } else {
            ++it;
        }
    }

    QList<ModelRow*> wanted;
    for (const ModelEntry& entry : entries) {
        // A new id inserts a null pointer, and the reference lets the new row be stored straight
        // into that slot.
        ModelRow*& row = modelRows_[entry.id];
        if (!row)
            row = new ModelRow(actions_, models_);
        std::optional<ProbeState> probe;
        if (context.probes) {
            const auto it = context.probes->constFind(ModelRef { provider_.id, entry.id }.key());
            if (it != context.probes->cend())
                probe = it.value();
        }
        // ModelRow::show() needs a Settings reference, so one default object, built once, serves
        // whenever the context has none.
        static const Settings none;
        row->show(provider_, entry, context.settings ? *context.settings : none, probe);
        wanted.append(row);
    }

    // The lists are compared with their order, so an update that only changes what the rows say
    // leaves the layout untouched.
    if (wanted != shownRows_) {
        // addWidget() appends, so a new order means taking out all rows and adding them again.
        // Going from A, C to A, B, C removes A and C without hiding them, then adds all three;
        // only rows no longer wanted are hidden.
        for (ModelRow* row : std::as_const(shownRows_)) {
            modelLayout_->removeWidget(row);
            if (!wanted.contains(row))
                row->hide();
        }
        for (ModelRow* row : std::as_const(wanted)) {
            modelLayout_->addWidget(row);
            row->setVisible(true);
        }
        shownRows_ = wanted;
    }
    models_->setVisible(!shownRows_.isEmpty());
}

// A scan's outcome outranks the server's state, and the stored result of an earlier scan is used
// only when neither says anything. For the local entry, silence with no earlier scan and the
// defaults elsewhere gives a quiet "Not running"; had it been scanned before, the same silence
// would give the reason in the trouble colour.
ProviderRow::State ProviderRow::state(const Provider& provider, const std::optional<ScanState>& scan,
    const Clock& clock, bool chosenElsewhere, std::optional<ServerState> server, NetworkFault fault)
{
    // The server's state counts only without a scan: a connected scan beside a silent server still
    // shows as connected. An empty server state does not equal silent.
    const bool silent = scan ? scan->kind == ScanState::Kind::unreachable : server == ServerState::silent;
    // Most users of a cloud server never run a local one: the built-in entry that has never
    // answered would otherwise greet them in red at every start.
    if (silent && provider.id == Provider::localID && !provider.lastScan && chosenElsewhere)
        return { Theme::quiet(), false, L10n::text(QStringLiteral("Not running")) };
    // With no scan to supply a reason, the text is built from the recorded network fault.
    if (!scan && silent)
        return { Theme::trouble(), true, ScanState::unreachable(fault).reason() };
    // Each kind handled here returns, so the lines after the switch describe a provider with no
    // scan state.
    if (scan) {
        switch (scan->kind) {
        case ScanState::Kind::connected:
            return { Theme::watchingDot(), true,
                L10n::counted(QStringLiteral("Connected · {count} models"), scan->count) };
        case ScanState::Kind::unreachable:
        case ScanState::Kind::refused:
            return { Theme::trouble(), true, scan->reason() };
        case ScanState::Kind::scanning:
            return { Theme::quiet(), false, L10n::text(QStringLiteral("Scanning\u2026")) };
        }
    }
    if (!provider.lastScan)
        return { Theme::quiet(), false, L10n::text(QStringLiteral("Not scanned")) };
    // The count comes from the stored model list, not from a scan.
    return { Theme::quiet(), false,
        L10n::counted(QStringLiteral("Scanned {time} · {count} models"), provider.models.size(),
            { { QStringLiteral("time"), Times::shortText(*provider.lastScan, clock) } }) };
}

QList<ModelEntry> ProviderRow::shownModels(const Provider& provider, const QString& search)
{
    // Spaces, tabs and the like go; line breaks, which a search keeps, stay.
    const QString wanted = trimmedSpaces(search).toLower();
    // A blank search shows every model, in the provider's order.
    if (wanted.isEmpty())
        return provider.models;
    QList<ModelEntry> shown;
    for (const ModelEntry& entry : provider.models) {
        // Both sides are lower-cased and any part of the id may match: " Mini " finds "a-mini-b".
        if (entry.id.toLower().contains(wanted))
            shown.append(entry);
    }
    return shown;
}

QString ProviderRow::nameText() const
{
    return name_->text();
}

QString ProviderRow::addressText() const
{
    return address_->text();
}

QString ProviderRow::apiText() const
{
    return api_->text();
}

QString ProviderRow::keyText() const
{
    // Hidden means there is no key to show, so the caller gets an empty text.
    return key_->isHidden() ? QString() : key_->text();
}

SymbolButton* ProviderRow::removeButton() const
{
    // Null for the local provider, whose button show() hides, so callers have to check.
    return remove_->isHidden() ? nullptr : remove_;
}

QList<ModelRow*> ProviderRow::modelRows() const
{
    // isHidden() looks at the list's own setting, so the rows are reported even before the window
    // is on screen.
    return models_->isHidden() ? QList<ModelRow*>() : shownRows_;
}

} // namespace tovanel
