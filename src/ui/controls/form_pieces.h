#pragma once

#include <QtGlobal>

class QColor;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace tovanel {

// A 1-pixel rule in the theme's line colour: across (1 high) or upright (1 wide).
QWidget* ruleLine(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

// A plain-text label in a font and colour of the theme.
QLabel* themedText(const QString& words, const QFont& font, const QColor& colour, QWidget* parent);

// A page's header or footer band: 64 high, its row inset `left` and `right`, items `spacing` apart.
QWidget* band(QWidget* parent, int left, int right, int spacing = -1);

// A button that is only its text, in the body font and the theme's text colour.
QPushButton* plainTextButton(const QString& words, QWidget* parent);

// A field whose validator holds a text short of a value ("", "-") reports no finished edit when
// the keyboard leaves it, so the value it stands for is never shown again: this makes it report
// one then too, and its owner's handler of finished edits shows the value as it still is.
void finishEditingOnLeave(QLineEdit* field);

} // namespace tovanel
