/*
 * Lays out one model's controls once, then refreshes them from whatever the caller passes in. The
 * constructor wires the checkbox and the menu to optional callbacks in the shared actions, and
 * those read the stored reference at the moment of the click. show() sets that reference and fills
 * in every control, so it has to run before a click can name the right model. The picture-reading
 * text and its colour are worked out by two static functions from the entry and the probe alone.
 */
#include "ui/settings/model_row.h"

#include "text/l10n.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/settings/compute_actions.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace tovanel {

namespace {

constexpr int indent = 36;
const QString separator = QStringLiteral(" \u00B7 ");

QLabel* tag(const L10n::Key& key, QWidget* parent)
{
    auto* made = new QLabel(L10n::text(key), parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(Theme::font(10, QFont::DemiBold));
    tint(made, QPalette::WindowText, Theme::watching());
    return made;
}

} // namespace

// The picture-reading menu's face: the text in its colour and a small chevron, no chrome.
class ModelRow::KnownButton : public QAbstractButton {
public:
    explicit KnownButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(Theme::small());
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // With a fixed size policy the size hint is the button's size in the row, and the hint follows
    // the text, so a new text has to reach the layout as well as the screen.
    void setShown(const QString& text, const QColor& ink)
    {
        setText(text);
        ink_ = ink;
        updateGeometry();
        update();
    }

    // paintEvent() takes the same gap and chevron off again: a 60-pixel text asks for 60 + 4 + 8 =
    // 72 and is painted in 60.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(text()) + gap + chevron, qMax(metrics.height(), chevron) };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ink_);
        const int textWidth = width() - gap - chevron;
        painter.drawText(
            QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        Symbol::draw(painter, Symbol::Shape::chevronDown,
            QRectF(textWidth + gap, (height() - chevron) / 2.0, chevron, chevron), ink_, 1.3);
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    static constexpr int gap = 4;
    static constexpr int chevron = 8;
    QColor ink_ = Theme::text();
};

ModelRow::ModelRow(const ComputeActions* actions, QWidget* parent)
    : QWidget(parent)
    , actions_(actions)
{
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(indent, 0, 20, 0);
    row->setSpacing(12);

    enabled_ = new Checkbox(this);
    connect(enabled_, &Checkbox::set, this, [this](bool on) {
        if (actions_->setModelEnabled)
            actions_->setModelEnabled(ref_, on);
    });
    row->addWidget(enabled_, 0, Qt::AlignVCenter);

    id_ = new PlainLabel(this);
    id_->setFont(Theme::mono());
    tint(id_, QPalette::WindowText, Theme::text());
    row->addWidget(id_, 0, Qt::AlignVCenter);

    defaultTag_ = tag(QStringLiteral("DEFAULT"), this);
    refiningTag_ = tag(QStringLiteral("REFINING"), this);
    row->addWidget(defaultTag_, 0, Qt::AlignVCenter);
    row->addWidget(refiningTag_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the picture-reading button at the right edge
    // whether the tags show or not.
    row->addStretch(1);

    knownButton_ = new KnownButton(this);
    menu_ = new QMenu(this);
    // The inner handler copies `value`, because the parameter is gone by the time an entry is
    // picked.
    auto mark = [this](const L10n::Key& key, std::optional<ReadsImages> value) {
        menu_->addAction(L10n::text(key), this, [this, value] {
            if (actions_->markImages)
                actions_->markImages(ref_, value);
        });
    };
    mark(QStringLiteral("Reads images"), ReadsImages::yes);
    mark(QStringLiteral("Text only"), ReadsImages::no);
    // Passes no value rather than ReadsImages::unknown: in known() an entry without a mark falls
    // through to what was found or tested.
    mark(QStringLiteral("As found"), std::nullopt);
    menu_->addSeparator();
    menu_->addAction(L10n::text(QStringLiteral("Test it now")), this, [this] {
        if (actions_->testNow)
            actions_->testNow(ref_);
    });
    // popup() expects screen coordinates, so the button's lower left corner is mapped first; the
    // menu opens right below the text.
    connect(knownButton_, &QAbstractButton::clicked, this,
        [this] { menu_->popup(knownButton_->mapToGlobal(QPoint(0, knownButton_->height()))); });
    row->addWidget(knownButton_, 0, Qt::AlignVCenter);
}

void ModelRow::show(const Provider& provider, const ModelEntry& entry, const Settings& settings,
    const std::optional<ProbeState>& probe)
{
    // Set first: the default check and both tag comparisons below use it.
    ref_ = ModelRef { provider.id, entry.id };
    const bool isDefault = actions_->isDefault && actions_->isDefault(ref_);
    enabled_->setOn(entry.enabled);
    // Locks only a default that is enabled, so one that is off can still be switched on.
    enabled_->setLocked(entry.enabled && isDefault);
    enabled_->setToolTip(
        plainToolTip(isDefault ? L10n::text(QStringLiteral("It is a default: choose another first."))
                               : L10n::text(QStringLiteral("Enabled"))));
    id_->setText(entry.id);
    // An unset default is an empty optional, which equals no reference, so the tag hides.
    defaultTag_->setVisible(settings.behaviorsDefault == ref_);
    refiningTag_->setVisible(settings.refiningDefault == ref_);
    knownButton_->setShown(known(entry, probe), knownColour(entry, probe));
    const bool failed = probe && probe->kind == ProbeState::Kind::couldNotTest;
    // The row is reused between updates, so an earlier failure's reason has to be cleared.
    knownButton_->setToolTip(failed ? plainToolTip(probe->reason) : QString());
}

// A mark wins over what was found, and that over a test. Found "yes" with tested "no" gives "reads
// images" with no source; marked "no" on an unlisted model gives "text only · marked · not listed
// at the last scan".
QString ModelRow::known(const ModelEntry& entry, const std::optional<ProbeState>& probe)
{
    // A running or failed test returns early, so neither the source nor the scan note is added to
    // it.
    if (probe && probe->kind == ProbeState::Kind::testing)
        return L10n::text(QStringLiteral("testing\u2026"));
    if (probe && probe->kind == ProbeState::Kind::couldNotTest)
        return L10n::text(QStringLiteral("couldn't test"));

    ReadsImages reading = ReadsImages::unknown;
    QString source;
    // A mark counts by being present, whatever its value, while a found value of unknown gives way
    // to the test.
    if (entry.marked) {
        reading = *entry.marked;
        source = L10n::text(QStringLiteral("marked"));
    } else if (entry.found != ReadsImages::unknown) {
        reading = entry.found;
    } else if (entry.tested) {
        reading = *entry.tested;
        source = L10n::text(QStringLiteral("tested"));
    }
    QString text;
    switch (reading) {
    case ReadsImages::yes:
        text = L10n::text(QStringLiteral("reads images"));
        break;
    case ReadsImages::no:
        text = L10n::text(QStringLiteral("text only"));
        break;
    case ReadsImages::unknown:
        text = L10n::text(QStringLiteral("not known"));
        break;
    }
    if (!source.isEmpty())
        text += separator + source;
    if (entry.notListed)
        text += separator + L10n::text(QStringLiteral("not listed at the last scan"));
    return text;
}

// Only a failed test overrides the verdict's colour; a test under way leaves it as it was.
QColor ModelRow::knownColour(const ModelEntry& entry, const std::optional<ProbeState>& probe)
{
    if (probe && probe->kind == ProbeState::Kind::couldNotTest)
        return Theme::trouble();
    return entry.verdict() == ReadsImages::yes ? Theme::text() : Theme::quiet();
}

QString ModelRow::idText() const
{
    return id_->text();
}

bool ModelRow::showsDefaultTag() const
{
    // isHidden() reports the tag's own setting, so the answer holds even while the row or its
    // window is not on screen.
    return !defaultTag_->isHidden();
}

bool ModelRow::showsRefiningTag() const
{
    return !refiningTag_->isHidden();
}

QAbstractButton* ModelRow::knownButton() const
{
    return knownButton_;
}

QString ModelRow::knownText() const
{
    return knownButton_->text();
}

void ModelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor rule = Theme::line();
    rule.setAlphaF(0.6f);
    // In a row 32 high this fills only y = 31, starting at the same indent as the controls.
    painter.fillRect(QRect(indent, height() - 1, width() - indent, 1), rule);
}

} // namespace tovanel
