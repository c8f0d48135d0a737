// A window of the shared controls, to look at them on a real display: every button style at rest,
// pressed and disabled, the check boxes in their four states, a wrapping row, the text inputs and
// the short times.
#include "text/references.h"
#include "text/times.h"
#include "ui/controls/button_styles.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/field_label.h"
#include "ui/controls/flow.h"
#include "ui/controls/plain_label.h"
#include "ui/editor/chat_input.h"
#include "ui/editor/instructions_editor.h"
#include "ui/editor/reference_notes.h"
#include "ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

using namespace tovanel;

namespace {

// Lays the widgets side by side in a new holder. The holder becomes their parent and deletes them,
// so callers can pass widgets created without one.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        widget->setParent(holder);
        layout->addWidget(widget);
    }
    // Takes up the spare width, so the widgets stay together at the left and are not spread over
    // the window.
    layout->addStretch();
    return holder;
}

// The style is passed as a pointer to one of the apply() functions, and the button it returns is
// the one used. The result has no parent yet; the caller must place it in a layout or a parent
// widget.
QPushButton* button(
    const QString& text, QPushButton* (*style)(QPushButton*), bool enabled = true, bool down = false)
{
    auto* made = style(new QPushButton(text));
    made->setEnabled(enabled);
    // Holds the pressed look permanently, as no mouse release follows to end it.
    made->setDown(down);
    return made;
}

// The text inputs have no background of their own; their hosts lay them on the field colour.
QWidget* onField(QWidget* input, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    // A child widget does not paint its palette's window colour by default; without this the
    // colour set below would not show.
    frame->setAutoFillBackground(true);
    QPalette colours = frame->palette();
    colours.setColor(QPalette::Window, Theme::field());
    frame->setPalette(colours);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the input to this layout makes the frame its parent, even if it was created with
    // another one, such as the window.
    layout->addWidget(input);
    return frame;
}

// Returns a box without a parent, which row() then takes over.
Checkbox* box(bool on, bool locked)
{
    auto* made = new Checkbox;
    made->setOn(on);
    made->setLocked(locked);
    return made;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the first widget is created. Being declared before the window, it is also
    // destroyed after it.
    QApplication app(argc, argv);
    Theme::apply(app);

    // Lives on the stack and deletes the widgets below it when main() returns, so the plain new
    // calls here need no matching delete.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tovanel controls"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Controls"));
    heading->setFont(Theme::heading());
    column->addWidget(heading);

    column->addWidget(new FieldLabel(QStringLiteral("Buttons")));
    column->addWidget(row(&window,
        { button("Outline", &OutlineButtonStyle::apply),
            button("Pressed", &OutlineButtonStyle::apply, true, true),
            button("Disabled", &OutlineButtonStyle::apply, false), button("Save", &PrimaryButtonStyle::apply),
            button("Pressed", &PrimaryButtonStyle::apply, true, true),
            button("Scan", &SmallButtonStyle::apply),
            button("Edit", &SmallButtonStyle::apply, true, true) }));

    column->addWidget(new FieldLabel(QStringLiteral("Check boxes")));
    column->addWidget(row(&window,
        { box(false, false), box(true, false), box(true, true), box(false, true),
            new PlainLabel(QStringLiteral("<b>not bold</b> & plain")) }));

    column->addWidget(new FieldLabel(QStringLiteral("Flow, 360 wide")));
    auto* flowHost = new QWidget(&window);
    // Fixed, so that the six buttons break into lines at the same width however wide the window is
    // made.
    flowHost->setFixedWidth(360);
    auto* flow = new Flow(8, 8, flowHost);
    for (const char* name : { "Translate", "Open window", "Participants", "Show area", "Settings", "Refine" })
        flow->addWidget(OutlineButtonStyle::apply(new QPushButton(QString::fromUtf8(name))));
    column->addWidget(flowHost);

    column->addWidget(new FieldLabel(QStringLiteral("Instructions")));
    auto* editor = new InstructionsEditor(&window);
    editor->setMinimumHeight(80);
    // Mixes references that can be followed with malformed ones, a blank name and a chain of four,
    // to give the notes below something to report.
    editor->setText(QStringLiteral("Read every message. When {{Inbox}}.{{seen}} is yes, note {{count}}.\n"
                                   "{{ }} and {{a}}.{{b}}.{{c}}.{{d}} are wrong."));
    column->addWidget(onField(editor, &window));
    auto* notes = new ReferenceNotes(&window);
    // Computed once from the text as it stands now; the text inserted later by the timer does not
    // refresh these notes.
    notes->setNotes(References::problems(editor->text(), QStringLiteral("Reader"), QStringLiteral("Work")),
        { QStringLiteral("{{Inbox}}.{{seen}} waits for Inbox to publish it.") });
    column->addWidget(notes);

    column->addWidget(new FieldLabel(QStringLiteral("Chat input")));
    auto* empty = new ChatInput;
    // Shown only while the field has no text, which is why the second field below is a separate
    // one.
    empty->setSuggestion(QStringLiteral("Yes, the second message is the newest one."));
    column->addWidget(onField(empty, &window));
    auto* typed = new ChatInput;
    typed->setText(QStringLiteral("First line\nSecond line\nThird line"));
    column->addWidget(onField(typed, &window));

    column->addWidget(new FieldLabel(QStringLiteral("Times")));
    // Read once, so the three samples are all relative to the same moment. Up to 9 February, 40
    // days back already falls in the previous year.
    const QDateTime now = QDateTime::currentDateTime();
    column->addWidget(
        new PlainLabel(Times::shortText(now) + QStringLiteral("   ·   ") + Times::shortText(now.addDays(-40))
            + QStringLiteral("   ·   ") + Times::shortText(now.addYears(-1))));
    column->addStretch();

    window.resize(700, 760);
    window.show();

    // Open the reference list as typing "{{" would, to see it drawn.
    const NamedBehavior inbox { QUuid::createUuid(), QStringLiteral("Inbox") };
    const NamedProject work { QUuid::createUuid(), QStringLiteral("Work"), { inbox } };
    // Captures by value, so the callback keeps its own copy of the project and does not depend on
    // the local variables.
    editor->setOffer([=](const QStringList& before) {
        return References::offered(
            before, { QStringLiteral("count") }, work, { work }, std::nullopt, [](const NamedBehavior&) {
                // The same two names are given for whichever behavior is asked about.
                return QStringList { QStringLiteral("seen"), QStringLiteral("Start-time") };
            });
    });
    // Fires only once app.exec() is running, by which time the window is shown and the offer is
    // set. Passing the editor as context cancels the call if the editor is destroyed first.
    QTimer::singleShot(300, editor, [editor] {
        editor->textView()->setFocus();
        // Moves to the end so that the insertion follows the sample text and does not split it.
        // The inserted text ends in an open "{{", which is what asks for the list.
        editor->textView()->moveCursor(QTextCursor::End);
        editor->textView()->insertPlainText(QStringLiteral(" Then {{Inbox}}.{{"));
    });
    // Timers and queued measurements run inside this loop, which by default ends when the window
    // is closed.
    return app.exec();
}
