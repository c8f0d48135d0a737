#pragma once

#include <QMenuBar>

namespace tovanel {

// The window's menu bar, laid out in the title row. Qt measures a bar in a right-to-left layout by
// its items mirrored across the width it has now, so in a row that gives it its own measure the
// bar shrinks at each layout until its menus go under the extension's chevron: this bar measures
// its items alone, the same in either direction.
class MenuBar : public QMenuBar {
public:
    explicit MenuBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace tovanel
