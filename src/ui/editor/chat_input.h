#pragma once

#include "ui/editor/reference_text_view.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovanel {

// The text view of the chat input: Return sends, Shift+Return breaks the line, Tab may take the
// suggested reply, and the suggestion shows in grey while nothing is typed.
class InputTextView : public ReferenceTextView {
    Q_OBJECT

public:
    explicit InputTextView(QWidget* parent = nullptr);

    // Return or Enter without Shift, outside a composition. Does nothing until set.
    std::function<void()> onReturn;
    // Tab without Shift; true when it took the key. Declines until set.
    std::function<bool()> onTab;

    void setPlaceholder(const std::optional<QString>& placeholder);
    std::optional<QString> placeholder() const;

    // An input method is composing: its unfinished text stands in the field.
    bool composing() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The message field under a conversation with a model. It grows with its text from one line to
// eight (32 to 158 pixels high), then scrolls. The owner holds the text and the suggestion and
// decides what sending and accepting do.
class ChatInput : public QWidget {
    Q_OBJECT

public:
    explicit ChatInput(QWidget* parent = nullptr);

    QString text() const;
    // Text from outside (cleared after sending, filled by accepting) replaces the field and puts
    // the caret at its end; the same text leaves the field alone.
    void setText(const QString& text);
    std::optional<QString> suggestion() const { return suggestion_; }
    void setSuggestion(const std::optional<QString>& suggestion);
    void setOffer(ReferenceTextView::Offer offer);

    // The height the field wants for its text; the widget keeps itself at it.
    int fieldHeight() const { return height_; }
    // Works the height out from the laid-out text (or the placeholder while empty).
    void measure();

    InputTextView* textView() const { return view_; }

signals:
    // The whole text after each change the user made.
    void textEdited(const QString& text);
    // Return was pressed, whatever the field holds, even nothing.
    void send();
    // Tab was pressed in the empty field while a suggestion shows.
    void accept();
    // After every change of the text by the user.
    void changed();
    void fieldHeightChanged(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePlaceholder();
    void measureLater();
    int placeholderLines() const;
    int textLines() const;

    InputTextView* view_ = nullptr;
    std::optional<QString> suggestion_;
    int height_ = 32;
};

} // namespace tovanel
