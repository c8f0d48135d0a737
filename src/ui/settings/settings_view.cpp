/*
 * Builds the settings page and its language button and ties both to the models behind the
 * controller. The constructor creates the widgets, connects them, then fills them once through
 * showSettings and showUpdates. From there control runs in a circle: a click changes a setting in
 * the AppModel, and the model's settingsChanged signal brings the stored values back to the
 * widgets. The page therefore holds no copy of a setting, and the model, not the widget, decides
 * what is shown. LanguageButton knows nothing of languages; it announces that it is about to open,
 * and the page fills its menu.
 */
#include "ui/settings/settings_view.h"

#include "app/app_controller.h"
#include "base/app_info.h"
#include "model/app_model.h"
#include "model/settings.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/field_label.h"
#include "ui/controls/form_pieces.h"
#include "ui/controls/off_on.h"
#include "ui/controls/symbol.h"
#include "ui/controls/tint.h"
#include "ui/settings/compute_actions.h"
#include "ui/settings/compute_view.h"
#include "ui/theme.h"
#include "update/update_controller.h"

#include <QAction>
#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovanel {

namespace {

// A column of the settings row: its rows 8 apart, at the top.
QVBoxLayout* column(QHBoxLayout* row)
{
    // Made without a parent: addLayout hands it to the row, which then owns it.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(8);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row->addLayout(layout);
    return layout;
}

} // namespace

// ---- The language button ------------------------------------------------------------------------

LanguageButton::LanguageButton(QWidget* parent)
    : QWidget(parent)
    , menu_(new QMenu(this))
{
    setFixedSize(260, 32);
    // Lets the button take focus by Tab as well as by click; without focus keyPressEvent would not
    // be reached.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::body());
}

void LanguageButton::setFace(const QString& name)
{
    // showSettings passes the name on each settings change, whichever setting it was, so an
    // unchanged name costs no repaint.
    if (face_ == name)
        return;
    face_ = name;
    update();
}

void LanguageButton::open()
{
    // The page's slot runs inside this emit and rebuilds the menu, so the entries are in place
    // before popup measures and shows it. Swapped, the menu would come up with the entries of the
    // last opening, or with none the first time.
    emit aboutToOpen();
    // popup returns at once instead of waiting for a choice; the choice arrives later through the
    // triggered signal of the chosen action. The point is the button's lower left corner in screen
    // coordinates.
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void LanguageButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        open();
}

void LanguageButton::keyPressEvent(QKeyEvent* event)
{
    // Keys not listed go to the base class, which ignores them, so that they can travel on to the
    // parent widget.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down)
        open();
    else
        QWidget::keyPressEvent(event);
}

void LanguageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(shape, Theme::field());
    const int chevron = 9;
    // Room for the name: 10 at the left and 10 + 9 + 4 = 23 at the right, which leaves 227 of the
    // 260 pixels. A longer name is cut with an ellipsis and does not run under the chevron.
    const QRect words = rect().adjusted(10, 0, -(10 + chevron + 4), 0);
    painter.setPen(Theme::text());
    painter.setFont(font());
    painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(face_, Qt::ElideRight, words.width()));
    // With the fixed size of 260 by 32 the chevron's box starts at x = 241 and y = 11.5. The
    // division is by 2.0 because an integer one would drop the half pixel.
    const QRectF mark(width() - 10 - chevron, (height() - chevron) / 2.0, chevron, chevron);
    Symbol::draw(painter, Symbol::Shape::chevronDown, mark, Theme::quiet(), 1.4);
}

// ---- The page -----------------------------------------------------------------------------------

QStringList SettingsView::languageChoices(const QString& current)
{
    // In the order a reader of the interface language looks for them: by the names as shown, as
    // that language sorts them, not by their English names.
    QStringList names = Languages::all();
    // Compares the listed names by the locale's rules, while the list itself keeps the names the
    // settings store. Names that differ only in case count as equal, and the stable sort leaves
    // those in the order of Languages::all().
    QCollator collator(L10n::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(L10n::listedName(a), L10n::listedName(b)) < 0;
    });
    // Done after the sort, which would otherwise move the added name away from the top.
    if (!names.contains(current))
        names.prepend(current);
    return names;
}

SettingsView::SettingsView(AppController* controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    // The lambdas below keep this pointer, so the controller and its model must outlive the page.
    // Those connected with the page as context are dropped when the page is destroyed.
    AppModel* model = &controller_->model();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The header.
    auto* header = new QWidget(this);
    header->setFixedHeight(64);
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(24 - 14, 0, 24, 0);
    top->setSpacing(16);
    auto* back = OutlineButtonStyle::apply(new QPushButton(header));
    back->setIcon(Symbol::icon(Symbol::chevronBack(), 13, Theme::text()));
    back->setIconSize(QSize(13, 13));
    back->setFixedSize(34, 34);
    back->setToolTip(L10n::text(QStringLiteral("Back")));
    // The route to return to is read at the click, not when the page is built.
    connect(back, &QPushButton::clicked, this, [model] { model->setRoute(model->settingsReturn()); });
    back_ = back;
    top->addWidget(back);
    auto* title = themedText(L10n::text(QStringLiteral("Settings")), Theme::heading(), Theme::text(), header);
    title->setContentsMargins(14 - 14, 0, 0, 0);
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(themedText(L10n::text(QStringLiteral("Each change applies to the next request.")),
        Theme::body(), Theme::quiet(), header));
    page->addWidget(header);
    page->addWidget(ruleLine(this));

    // The settings.
    auto* settingsRow = new QWidget(this);
    auto* row = new QHBoxLayout(settingsRow);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(36);
    row->setAlignment(Qt::AlignTop);

    QVBoxLayout* languageColumn = column(row);
    languageColumn->addWidget(new FieldLabel(L10n::text(QStringLiteral("MAIN LANGUAGE")), settingsRow));
    language_ = new LanguageButton(settingsRow);
    language_->setToolTip(L10n::text(QStringLiteral(
        "Everything in another language is translated into this, and replies are written in it. Lines "
        "already translated stay as they are.")));
    // clear() deletes the actions the menu owns, and their connections go with them, so repeated
    // openings do not pile up entries. The name is captured by value, since the list it comes from
    // is gone by the time an action is triggered.
    connect(language_, &LanguageButton::aboutToOpen, this, [this, model] {
        QMenu* menu = language_->menu();
        menu->clear();
        for (const QString& name : languageChoices(model->settings().mainLanguage)) {
            QAction* item = menu->addAction(L10n::listedName(name));
            connect(item, &QAction::triggered, this, [model, name] { model->setMainLanguage(name); });
        }
    });
    languageColumn->addWidget(language_);

    // The pointer to member says which bool of Settings a switch stands for, so one lambda serves
    // all three. Each switch is built off and gets its real value from showSettings at the end of
    // the constructor.
    const auto addSwitch = [this](QVBoxLayout* into, const QString& label, const QString& help,
                               bool Settings::*field, QWidget* parent) {
        into->addWidget(new FieldLabel(label, parent));
        auto* choice = new OffOn(
            false, [this, field](bool on) { setSwitch(field, on); }, parent);
        choice->setToolTip(help);
        into->addWidget(choice);
        return choice;
    };
    keepAwake_ = addSwitch(column(row), L10n::text(QStringLiteral("KEEP MACHINE AWAKE")),
        L10n::text(QStringLiteral(
            "While it is on and Tovanel is open, the computer neither sleeps nor turns the screen off on "
            "its own, so behaviors go on watching when nobody is at it. Quitting Tovanel lets it sleep "
            "again.")),
        &Settings::keepAwake, settingsRow);

    QVBoxLayout* updatesColumn = column(row);
    updatesColumn->addWidget(new FieldLabel(L10n::text(QStringLiteral("UPDATES")), settingsRow));
    auto* updatesRow = new QHBoxLayout;
    updatesRow->setSpacing(16);
    check_ = OutlineButtonStyle::apply(
        new QPushButton(L10n::text(QStringLiteral("Check for updates")), settingsRow));
    // A check the user asks for is the menus' check row: one way into the updater.
    connect(check_, &QPushButton::clicked, this, [this] {
        controller_->updates().choose(UpdateMenuRow { {}, true, UpdateMenuRow::Action::check, {} });
    });
    updatesRow->addWidget(check_);
    version_ = themedText(L10n::text(QStringLiteral("Version {version}"),
                              { { QStringLiteral("version"), AppInfo::version() } }),
        Theme::mono(), Theme::quiet(), settingsRow);
    updatesRow->addWidget(version_);
    updatesColumn->addLayout(updatesRow);

    // Takes the spare width, which pushes the last column to the right edge.
    row->addStretch(1);

    QVBoxLayout* markColumn = column(row);
    animateIcon_ = addSwitch(markColumn, L10n::text(QStringLiteral("ANIMATE ICON")),
        L10n::text(QStringLiteral(
            "On, the mark dances while the model is asked, shades while Keep Machine Awake is on, and "
            "otherwise breathes. Off, it stands still at its full colours.")),
        &Settings::animateIcon, settingsRow);
    markColumn->addSpacing(10);
    debugLogging_ = addSwitch(markColumn, L10n::text(QStringLiteral("DEBUG LOGGING")),
        L10n::text(QStringLiteral(
            "While it is on, Tovanel writes what it does and every request to the AI, with its answer and "
            "the pictures of the screen it sent, in plain files in the debug folder of its data folder. "
            "Emptied each time it begins; never sent anywhere. Off by default.")),
        &Settings::debugLogging, settingsRow);
    page->addWidget(settingsRow);

    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(24, 0, 24, 0);
    inset->addWidget(ruleLine(this));
    page->addLayout(inset);

    // The model settings.
    compute_ = new ComputeView(model, controller_->compute(), ComputeActions::of(*controller_), this);
    compute_->setContentsMargins(24, 16, 24, 16);
    // The only item with a stretch factor: extra height goes to the model settings, and the parts
    // above keep theirs.
    page->addWidget(compute_, 1);

    connect(model, &AppModel::settingsChanged, this, [this, model] { showSettings(model->settings()); });
    connect(&controller_->updates(), &UpdateController::stateChanged, this, &SettingsView::showUpdates);
    // These first calls must come after all the widgets exist, since both methods use the member
    // pointers unchecked.
    showSettings(model->settings());
    showUpdates();
}

void SettingsView::showSettings(const Settings& settings)
{
    language_->setFace(L10n::languageName(settings.mainLanguage));
    keepAwake_->setOn(settings.keepAwake);
    animateIcon_->setOn(settings.animateIcon);
    debugLogging_->setOn(settings.debugLogging);
}

bool SettingsView::mayCheck(const UpdateState& state)
{
    // A test for the one permitted kind, so a kind added to the updater later leaves the button
    // disabled until it is allowed here.
    return state.kind == UpdateState::Kind::idle;
}

void SettingsView::showUpdates()
{
    check_->setEnabled(mayCheck(controller_->updates().state()));
}

void SettingsView::setSwitch(bool Settings::*field, bool on)
{
    // Saved and applied on every click, the half already chosen too: a click is how the user
    // puts the machine's state right when something else changed it.
    controller_->model().updateSettings([field, on](Settings& settings) { settings.*field = on; });
    // Must follow the update: the call is given no value, so the new setting has to be in the
    // model before it runs.
    controller_->applySurface();
}

void SettingsView::paintEvent(QPaintEvent*)
{
    // A plain widget does not paint a background of its own, so without this the window's darker
    // chrome colour would show. The header and the settings row do not fill theirs either and let
    // this one through.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
