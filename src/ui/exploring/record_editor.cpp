/*
 * Lays out a record's name, its text in an editable field and the two buttons, and reports the
 * outcome through the callbacks it was given. After the constructor the text lives only in the
 * QPlainTextEdit; file() joins it with the stored name on each call. Neither button closes the
 * editor or changes its text, so what follows a click is up to the callbacks.
 */
#include "ui/exploring/record_editor.h"

#include "text/l10n.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovanel {

RecordEditor::RecordEditor(RecordFile file, std::function<void(const RecordFile&)> save,
    std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
    , name_(file.name)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* name = new PlainLabel(file.name, this);
    name->setFont(Theme::font(13, QFont::DemiBold));
    tint(name, QPalette::WindowText, Theme::text());
    column->addWidget(name);

    // The text sits on the field colour, 6 in from its edges.
    auto* field = new QWidget(this);
    field->setAutoFillBackground(true);
    tint(field, QPalette::Window, Theme::field());
    auto* inset = new QVBoxLayout(field);
    inset->setContentsMargins(6, 6, 6, 6);
    editor_ = new QPlainTextEdit(field);
    editor_->setFrameShape(QFrame::NoFrame);
    QFont mono = Theme::mono();
    mono.setPixelSize(12);
    editor_->setFont(mono);
    QPalette colours = editor_->palette();
    colours.setColor(QPalette::Base, Theme::field());
    colours.setColor(QPalette::Text, Theme::text());
    editor_->setPalette(colours);
    // Taken literally, without markup; the undo history starts empty, so undo cannot go back past
    // the record as it was opened.
    editor_->setPlainText(file.text);
    inset->addWidget(editor_);
    column->addWidget(field, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = OutlineButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Cancel")), this));
    save_ = PrimaryButtonStyle::apply(new QPushButton(L10n::text(QStringLiteral("Save")), this));
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });
    // The record is read at the click, so save gets everything typed up to then. Inside the
    // constructor `file` names the parameter, hence `this->` for the method.
    connect(save_, &QPushButton::clicked, this, [this, save = std::move(save)] {
        if (save)
            save(this->file());
    });
}

RecordFile RecordEditor::file() const
{
    return RecordFile { name_, editor_->toPlainText() };
}

} // namespace tovanel
