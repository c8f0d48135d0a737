/*
 * Shows the JSON document of one behavior and keeps it current. Signals of the model and the
 * engine lead to refreshSoon, which folds a burst of them into one refresh; refresh makes the
 * document anew and touches the text field only when it differs from document_. That string is
 * thus both the measure for changes and what Copy puts on the clipboard.
 */
#include "ui/flags/data_view.h"

#include "app/app_controller.h"
#include "engine/engine.h"
#include "identification/data_json.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tovanel {

DataView::DataView(AppController* controller, const QUuid& id, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , id_(id)
    , close_(std::move(close))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    heading_ = new PlainLabel(this);
    heading_->setFont(Theme::heading());
    tint(heading_, QPalette::WindowText, Theme::text());
    column->addWidget(heading_);

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    text_->setFont(mono);
    text_->document()->setDocumentMargin(10);
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, Theme::field());
    palette.setColor(QPalette::Text, Theme::text());
    text_->setPalette(palette);
    column->addWidget(text_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    copy_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Copy")), this));
    closeButton_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Close")), this));
    buttons->addWidget(copy_);
    buttons->addWidget(closeButton_);
    column->addLayout(buttons);

    connect(copy_, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // The whole document goes out, whatever part is selected.
        clipboard->setText(document_);
    });
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });

    AppModel* model = &controller_->model();
    Engine* engine = &controller_->engine();
    connect(model, &AppModel::projectsChanged, this, &DataView::refreshSoon);
    connect(engine, &Engine::flagValuesChanged, this, &DataView::refreshSoon);
    connect(engine, &Engine::flagsAsOfChanged, this, &DataView::refreshSoon);
    // Run directly rather than queued, so the heading and document are there before the view is
    // first shown.
    refresh();
}

QString DataView::heading() const
{
    return heading_->text();
}

void DataView::refreshSoon()
{
    // A publication changes the values and their time one after the other: one redraw for both.
    if (refreshQueued_)
        return;
    // Stays set until refresh clears it: three signals in a row start one timer, not three.
    refreshQueued_ = true;
    QPointer<DataView> self(this);
    // A zero timer fires once control is back in the event loop, when the code that sent the
    // signals has finished its changes.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refresh();
    });
}

void DataView::refresh()
{
    refreshQueued_ = false;
    // Empty when the model no longer has the behavior; the heading then ends after the dot.
    const std::optional<Behavior> behavior = controller_->model().behavior(id_);
    heading_->setText(L10n::text(QStringLiteral("Data · {behavior}"),
        { { QStringLiteral("behavior"), behavior ? behavior->name : QString() } }));
    const QString document = DataJSON::make(controller_->model(), controller_->engine(), id_);
    // An equal document leaves the field alone, and with it the reader's selection.
    if (document == document_)
        return;
    document_ = document;
    // The reader keeps their place in a long document while it follows the engine.
    const int scrolled = text_->verticalScrollBar()->value();
    text_->setPlainText(document_);
    // setPlainText goes back to the top. The scroll bar limits the value to its range: 120
    // restored in a document that now scrolls only to 80 becomes 80.
    text_->verticalScrollBar()->setValue(scrolled);
}

void DataView::paintEvent(QPaintEvent*)
{
    // The colour is asked for at each paint, not kept.
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}

} // namespace tovanel
