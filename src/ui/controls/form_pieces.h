#pragma once

#include <QtGlobal>

class QColor;
class QFont;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace tovanel {

// A 1-pixel rule in the theme's line colour: across (1 high) or upright (1 wide).
QWidget* ruleLine(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

// A plain-text label in a font and colour of the theme.
QLabel* themedText(const QString& words, const QFont& font, const QColor& colour, QWidget* parent);

// A button that is only its text, in the body font and the theme's text colour.
QPushButton* plainTextButton(const QString& words, QWidget* parent);

} // namespace tovanel
