#pragma once

#include <QLabel>
#include <QString>

class QWidget;

namespace tovanel {

// A label for text that comes from outside the program: window titles, server messages, model ids,
// model answers, names the user typed. QLabel and QToolTip guess rich text from the content, so
// such text could style itself, load pictures or fake links; this label never interprets it.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(QWidget* parent = nullptr);
    explicit PlainLabel(const QString& text, QWidget* parent = nullptr);

    // Shows `tip` as written, whatever it holds.
    void setPlainToolTip(const QString& tip);
};

// A tooltip that shows `text` literally on any widget. Escaping alone is not enough: a tooltip
// without tags is taken as plain text and would show the escapes, so the text is escaped and
// wrapped as rich text. An empty text stays empty, so no tooltip appears.
QString plainToolTip(const QString& text);

} // namespace tovanel
