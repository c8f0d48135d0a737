/*
 * Builds the settings section once in the constructor and then keeps its widgets in step with the
 * model. Data flows one way: the model's settingsChanged refills the pickers and rows, while the
 * Compute signals touch the rows alone. User choices travel back through the actions, or for the
 * two request limits straight into the settings and the store, and the display follows from the
 * next signal. The static choice functions serve both filling a picker and reading a picked index,
 * so the two sides agree on positions. The provider rows are reconciled by id rather than rebuilt,
 * and one band widget is reused for adding and editing.
 */
#include "ui/settings/compute_view.h"

#include "base/clock.h"
#include "base/id_hash.h"
#include "compute/compute.h"
#include "model/app_model.h"
#include "store/store.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/field_label.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/settings/provider_band.h"
#include "ui/settings/provider_row.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tovanel {

namespace {

// The store name under which the count pickers save the whole settings object.
const QString settingsDocument = QStringLiteral("settings");

// A label above its control, both at the leading edge.
QWidget* field(const QString& label, QWidget* view, QWidget* parent)
{
    auto* made = new QWidget(parent);
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new FieldLabel(label, made), 0, Qt::AlignLeft);
    // The control arrives with another parent; moving it under the wrapper makes it share the
    // label's layout, visibility and lifetime.
    view->setParent(made);
    column->addWidget(view, 0, Qt::AlignLeft);
    return made;
}

// The width is fixed so that refilling a box with longer or shorter items does not shift its
// neighbours.
QComboBox* picker(int width, const QFont& font, QWidget* parent)
{
    auto* made = new QComboBox(parent);
    made->setFixedWidth(width);
    made->setFont(font);
    made->setFocusPolicy(Qt::StrongFocus);
    return made;
}

} // namespace

ComputeView::ComputeView(AppModel* model, Compute* compute, ComputeActions actions, QWidget* parent)
    : ComputeView(model, compute, std::move(actions), Clock::system(), parent)
{
}

// The widgets and connections are made first and refresh() comes last, because it uses the
// pickers, the search field's text and the rows layout without null checks. The band and each row
// are handed the address of actions_, not a copy, so that member has to stay in place while they
// can use it.
ComputeView::ComputeView(
    AppModel* model, Compute* compute, ComputeActions actions, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , compute_(compute)
    , actions_(std::move(actions))
    , clock_(clock)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* title = new QLabel(L10n::text(QStringLiteral("Compute")), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(13, QFont::DemiBold));
    tint(title, QPalette::WindowText, Theme::text());
    column->addWidget(title, 0, Qt::AlignLeft);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(40);
    counts->addWidget(countPicker(1, 10, &Settings::concurrentLocal, local_), 0, Qt::AlignVCenter);
    counts->addWidget(countPicker(1, 20, &Settings::concurrentCloud, cloud_), 0, Qt::AlignVCenter);
    counts->addStretch(1);
    column->addLayout(counts);
    column->addWidget(defaultRow(false), 0, Qt::AlignLeft);
    column->addWidget(defaultRow(true), 0, Qt::AlignLeft);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new FieldLabel(L10n::text(QStringLiteral("PROVIDERS")), this), 0, Qt::AlignVCenter);
    searchField_ = new QLineEdit(this);
    searchField_->setPlaceholderText(L10n::text(QStringLiteral("Search models ..")));
    searchField_->setFont(Theme::body());
    searchField_->setFixedSize(320, 30);
    searchField_->setFrame(false);
    searchField_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: %1; color: %2; border: none; border-radius: 3px; padding: 0 8px; }")
                                    .arg(Theme::field().name(), Theme::text().name()));
    // Typing reaches the rows through setSearch, the same path a call from code takes, so search_
    // and the field cannot drift apart.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    header->addWidget(searchField_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    add_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Add provider")), this));
    add_->setIcon(Symbol::icon(Symbol::Shape::plus, 10, Theme::text(), Theme::dim()));
    add_->setIconSize(QSize(10, 10));
    connect(add_, &QPushButton::clicked, this, &ComputeView::addProvider);
    header->addWidget(add_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The list and, over its top, the band: both in one cell, the band added last so it lies above.
    auto* stack = new QWidget(this);
    auto* layers = new QGridLayout(stack);
    layers->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(stack);
    scroll_->setObjectName(QStringLiteral("providers"));
    scroll_->setWidgetResizable(true);
    scroll_->setMinimumHeight(260);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea#providers { background: %1; border: 1px solid %2;"
                                          " border-radius: 3px; }")
                               .arg(Theme::chrome().name(), Theme::line().name()));
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    rowsHolder_ = new QWidget;
    rowsHolder_->setAutoFillBackground(true);
    tint(rowsHolder_, QPalette::Window, Theme::chrome());
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // This stretch stays the last item: rows are inserted at indices from 0, ahead of it, so a
    // short list sits at the top instead of spreading over the height.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rowsHolder_);
    layers->addWidget(scroll_, 0, 0);

    bandHolder_ = new QWidget(stack);
    auto* padding = new QHBoxLayout(bandHolder_);
    padding->setContentsMargins(0, 0, 0, 12);
    band_ = new ProviderBand(&actions_, bandHolder_);
    // As wide as the list it lies over: a covered row's controls must not show beside it.
    padding->addWidget(band_, 1, Qt::AlignTop);
    connect(band_, &ProviderBand::done, this, &ComputeView::closeBand);
    // Top alignment keeps the holder at its own height, so the list below the band stays visible.
    layers->addWidget(bandHolder_, 0, 0, Qt::AlignTop);
    bandHolder_->raise();
    bandHolder_->hide();
    column->addWidget(stack, 1);

    if (model_)
        connect(model_, &AppModel::settingsChanged, this, &ComputeView::refresh);
    // Scan, server and probe changes affect what the rows show, not the pickers, so these signals
    // skip the full refresh.
    if (compute_) {
        connect(compute_, &Compute::scansChanged, this, &ComputeView::showProviders);
        connect(compute_, &Compute::serversChanged, this, &ComputeView::showProviders);
        connect(compute_, &Compute::probesChanged, this, &ComputeView::showProviders);
    }
    refresh();
}

ComputeView::~ComputeView() = default;

// The member pointer selects which limit the picker writes, and the reference parameter stores the
// new box in local_ or cloud_ for showCounts to find. The handler listens to activated, which Qt
// emits for a user's choice and not for setCurrentIndex, so showing a stored value never saves it
// again.
QWidget* ComputeView::countPicker(int low, int high, int Settings::*field_, QComboBox*& made)
{
    made = picker(90, Theme::body(), this);
    for (int n = low; n <= high; ++n)
        made->addItem(QString::number(n), n);
    QComboBox* box = made;
    connect(made, &QComboBox::activated, this, [this, box, field_](int index) {
        if (!model_ || index < 0)
            return;
        // The number comes from the item's data, not its position: with a range starting at 1,
        // index 3 holds 4.
        const int value = box->itemData(index).toInt();
        // Written straight into the settings, not through the settings operation; the turn queue
        // reads the new limit when its next slot frees.
        model_->changeSettings([&](Settings& settings) { settings.*field_ = value; });
        // Saving follows the change so that the document written holds the new limit. Without a
        // store the change lives only in the model.
        if (Store* store = model_->store())
            store->save(settingsDocument, model_->settings());
    });
    const QString label = field_ == &Settings::concurrentLocal
        ? L10n::text(QStringLiteral("CONCURRENT LOCAL"))
        : L10n::text(QStringLiteral("CONCURRENT CLOUD"));
    return field(label, made, this);
}

QWidget* ComputeView::defaultRow(bool refining)
{
    auto* row = new QWidget(this);
    auto* fields = new QHBoxLayout(row);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(16);

    // A reference to the member, so the assignment below is what modelPicker() later returns;
    // levels does the same for thinkingPicker().
    QComboBox*& models = refining ? refiningModel_ : behaviorsModel_;
    models = picker(520, Theme::mono(), row);
    models->setToolTip(plainToolTip(refining
            ? L10n::text(
                QStringLiteral("Answers training's conversation: the opening, every message, Regenerate and "
                               "the suggestion. Asked for every request, whether or not it can be reached."))
            : L10n::text(
                QStringLiteral("Answers everything else: readings and identifications, AI: Analyze, "
                               "commands, compiling rules, replies. Asked for every request, whether or not "
                               "it can be reached."))));
    connect(models, &QComboBox::activated, this, [this, refining](int index) {
        if (!model_ || !actions_.setDefault)
            return;
        // The list is built again from the current settings with the function that filled the box,
        // so an index means the same entry in both. This holds as long as showDefault has run
        // since the settings last changed. The range check drops an index the list no longer
        // reaches.
        const QList<ModelRef> choices = defaultChoices(model_->settings(), refining);
        if (index >= 0 && index < choices.size())
            actions_.setDefault(choices.at(index), refining);
    });
    fields->addWidget(field(refining ? L10n::text(QStringLiteral("Default for refining"))
                                     : L10n::text(QStringLiteral("Default for behaviors")),
                          models, row),
        0, Qt::AlignBottom);

    QComboBox*& levels = refining ? refiningThinking_ : behaviorsThinking_;
    levels = picker(140, Theme::body(), row);
    levels->setToolTip(
        plainToolTip(L10n::text(QStringLiteral("How hard the model thinks. Kept for each model."))));
    connect(levels, &QComboBox::activated, this, [this, refining](int index) {
        if (!model_ || !actions_.setThinking)
            return;
        // Rebuilt like the model choices above; the levels depend on the default model in force,
        // so changing that model changes what an index stands for.
        const QList<Thinking> offered = thinkingChoices(model_->settings(), refining);
        if (index >= 0 && index < offered.size())
            actions_.setThinking(offered.at(index), refining);
    });
    fields->addWidget(field(L10n::text(QStringLiteral("THINKING")), levels, row), 0, Qt::AlignBottom);
    fields->addStretch(1);
    return row;
}

// With candidates A and B and C in force, the result is C, A, B, so index 1 picks A. With B in
// force it stays A, B, and with no default it is just the candidates.
QList<ModelRef> ComputeView::defaultChoices(const Settings& settings, bool refining)
{
    const std::optional<ModelRef>& current = refining ? settings.refiningDefault : settings.behaviorsDefault;
    QList<ModelRef> choices = settings.defaultCandidates();
    // The default in force can always be shown, even once it is no longer a candidate.
    if (current && !choices.contains(*current))
        choices.prepend(*current);
    return choices;
}

// A model m1 whose provider has been removed reads "m1 · ?", so a default left pointing at it can
// still be listed.
QString ComputeView::choiceText(const Settings& settings, const ModelRef& ref)
{
    const std::optional<Provider> provider = settings.provider(ref.provider);
    return ref.model + QStringLiteral(" \u00B7 ") + (provider ? provider->name : QStringLiteral("?"));
}

QList<Thinking> ComputeView::thinkingChoices(const Settings& settings, bool refining)
{
    const std::optional<ModelRef>& current = refining ? settings.refiningDefault : settings.behaviorsDefault;
    if (!current)
        return {};
    const std::optional<Provider> provider = settings.provider(current->provider);
    if (!provider)
        return {};
    const std::optional<ModelEntry> entry = provider->model(current->model);
    // A model missing from its provider's list still gets levels, chosen by the provider's API
    // with the on/off flag taken as false.
    return Thinking::offered(provider->api, entry && entry->onOff);
}

// When the user types, the field already holds the text, so only the rows are updated and the
// cursor stays put. When code calls this, the field is written with its signals blocked, which
// keeps textChanged from calling back in here.
void ComputeView::setSearch(const QString& search)
{
    if (search_ == search)
        return;
    search_ = search;
    if (searchField_->text() != search) {
        const QSignalBlocker quiet(searchField_);
        searchField_->setText(search);
    }
    showProviders();
}

void ComputeView::addProvider()
{
    // Setting editing_ is what makes band() report an open band; it is assigned before start,
    // which reads the draft from it.
    editing_ = ProviderDraft::adding();
    band_->start(*editing_);
    bandHolder_->show();
    bandHolder_->raise();
}

void ComputeView::editProvider(const Provider& provider)
{
    editing_ = ProviderDraft::editing(provider);
    band_->start(*editing_);
    bandHolder_->show();
    bandHolder_->raise();
}

// The band is hidden, not destroyed, and the next start gives it a fresh draft. Clearing editing_
// and hiding the holder belong together, since band() looks only at editing_.
void ComputeView::closeBand()
{
    editing_.reset();
    bandHolder_->hide();
}

ProviderBand* ComputeView::band() const
{
    return editing_ ? band_ : nullptr;
}

void ComputeView::refresh()
{
    showCounts();
    showDefault(false);
    showDefault(true);
    showProviders();
}

// A stored 12 for the local limit, whose items run from 1 to 10, makes findData return -1 and
// leaves the box blank; the stored number itself is not altered.
void ComputeView::showCounts()
{
    if (!model_)
        return;
    const Settings& settings = model_->settings();
    for (const auto& [box, value] :
        { std::pair { local_, settings.concurrentLocal }, std::pair { cloud_, settings.concurrentCloud } }) {
        const QSignalBlocker quiet(box);
        // A stored number outside the picker's range shows no selection.
        box->setCurrentIndex(box->findData(value));
    }
}

void ComputeView::showDefault(bool refining)
{
    if (!model_)
        return;
    const Settings& settings = model_->settings();
    const std::optional<ModelRef>& current = refining ? settings.refiningDefault : settings.behaviorsDefault;

    QComboBox* models = modelPicker(refining);
    {
        const QSignalBlocker quiet(models);
        models->clear();
        const QList<ModelRef> choices = defaultChoices(settings, refining);
        for (const ModelRef& ref : choices)
            models->addItem(choiceText(settings, ref));
        // The index is set even when there is no default, because Qt selects the first item added
        // to an empty box, which would pass off a mere candidate as the default. With a default,
        // defaultChoices has made sure it is found.
        models->setCurrentIndex(current ? int(choices.indexOf(*current)) : -1);
    }

    QComboBox* levels = thinkingPicker(refining);
    // Lives to the end of the function, covering both the refill and the selection.
    const QSignalBlocker quiet(levels);
    levels->clear();
    const QList<Thinking> offered = thinkingChoices(settings, refining);
    for (const Thinking& level : offered)
        levels->addItem(level.title());
    // A level that is not among those offered gives -1 from indexOf, so the box then shows no
    // selection rather than a wrong one.
    levels->setCurrentIndex(
        offered.isEmpty() ? -1 : int(offered.indexOf(settings.thinking(current, refining))));
}

// Brings the rows in line with the settings in three steps: reuse or make a row for each provider
// id, retire rows whose id is gone, then fix the layout if the order differs. Keeping existing
// widgets matters because this runs on every search keystroke and state change. The search text is
// passed to each row; no provider is left out of the list here because of it.
void ComputeView::showProviders()
{
    if (!model_)
        return;
    const Settings& settings = model_->settings();
    ProviderRow::Context context;
    // The context carries pointers into the model's and compute_'s own data, so nothing is copied
    // on each pass.
    context.settings = &settings;
    if (compute_) {
        context.scans = &compute_->scans();
        context.servers = &compute_->servers();
        context.silences = &compute_->silences();
        context.probes = &compute_->probes();
    }

    IdSet listed;
    QList<ProviderRow*> wanted;
    for (const Provider& provider : settings.providers) {
        // Two providers with one id would be one row; the first is the one every action changes.
        if (listed.contains(provider.id))
            continue;
        listed.insert(provider.id);
        // Looking up a new id adds a null entry, and assigning through the reference fills it. The
        // reference is not used past this iteration, as a later insertion may move the entries.
        ProviderRow*& row = rows_[provider.id];
        if (!row) {
            row = new ProviderRow(&actions_, clock_, rowsHolder_);
            connect(row, &ProviderRow::edit, this, &ComputeView::editProvider);
        }
        row->show(provider, search_, context);
        wanted.append(row);
    }
    // Erasing yields the next iterator, so only the other branch advances. Dropping the row from
    // shownRows_ also matters for the comparison below: if A, B, C loses B, both lists are A, C
    // and the layout is left alone, B's place vanishing when the widget is deleted.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!listed.contains(it.key())) {
            // Later, not now: the row's own button may be what removed its provider.
            it.value()->hide();
            it.value()->deleteLater();
            shownRows_.removeOne(it.value());
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // Reached with a difference when a provider was added or the order changed. All remaining rows
    // are taken out before any goes back, so going from A, B to B, A puts B at 0 and A at 1
    // without stale positions. Taking a widget out of the layout does not delete it.
    if (wanted != shownRows_) {
        for (ProviderRow* row : std::as_const(shownRows_))
            rowsLayout_->removeWidget(row);
        for (qsizetype i = 0; i < wanted.size(); ++i)
            rowsLayout_->insertWidget(int(i), wanted.at(i));
        shownRows_ = wanted;
    }
}

} // namespace tovanel
