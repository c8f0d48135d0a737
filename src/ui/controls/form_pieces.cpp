#include "ui/controls/form_pieces.h"

#include "ui/controls/tint.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace tovanel {

QWidget* ruleLine(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    tint(line, QPalette::Window, Theme::line());
    return line;
}

QLabel* themedText(const QString& words, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(words, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    tint(label, QPalette::WindowText, colour);
    return label;
}

QWidget* band(QWidget* parent, int left, int right, int spacing)
{
    auto* made = new QWidget(parent);
    made->setFixedHeight(64);
    auto* row = new QHBoxLayout(made);
    row->setContentsMargins(left, 0, right, 0);
    if (spacing >= 0)
        row->setSpacing(spacing);
    return made;
}

QPushButton* plainTextButton(const QString& words, QWidget* parent)
{
    auto* button = new QPushButton(words, parent);
    button->setFlat(true);
    button->setFont(Theme::body());
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    tint(button, QPalette::ButtonText, Theme::text());
    return button;
}

} // namespace tovanel
