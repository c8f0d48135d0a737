#pragma once

#include <QWidget>

namespace tovanel {

class Mood;

// The left of the main window's title bar: the mark and the product's name.
class TitleView : public QWidget {
    Q_OBJECT

public:
    explicit TitleView(Mood* mood, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mood* mood_ = nullptr;
};

} // namespace tovanel
