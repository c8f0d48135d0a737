#pragma once

#include "ui/editor/reference_text_view.h"

#include <QString>
#include <QWidget>

namespace tovanel {

// The scrolling editor of a behavior's instructions, with completion of references. The owner
// holds the instructions: it hears every edit through textEdited and gives the editor its current
// value back through setText, which leaves the editor alone while the two agree, so typing never
// moves the caret.
class InstructionsEditor : public QWidget {
    Q_OBJECT

public:
    explicit InstructionsEditor(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Replaced whenever the owner's projects or flags change, so candidates are always current.
    void setOffer(ReferenceTextView::Offer offer);

    ReferenceTextView* textView() const { return view_; }

signals:
    // The whole text after each change the user made.
    void textEdited(const QString& text);

private:
    ReferenceTextView* view_ = nullptr;
};

// Dresses a reference text view as the program's text inputs: the body font, the theme's text
// colour for text and caret, no background or frame of its own, wrapping at its width, and a
// vertical scroller only when needed.
void dressTextInput(ReferenceTextView& view);

} // namespace tovanel
