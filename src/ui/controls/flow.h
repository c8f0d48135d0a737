#pragma once

#include <QLayout>
#include <QList>
#include <QSize>

namespace tovanel {

// A row of buttons that breaks into further lines when it is too narrow. Every item keeps its ideal
// size (sizeHint): it is never stretched, shrunk or split, and an item wider than the whole row
// stands alone on its line and sticks out. Items are centred vertically in their line.
class Flow : public QLayout {
    Q_OBJECT

public:
    explicit Flow(int spacing = 0, int lineSpacing = 0, QWidget* parent = nullptr);
    ~Flow() override;

    int lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(int lineSpacing);

    // The size the items take when broken for `width`: the widest line (not `width`) by the sum of
    // the line heights and the spaces between lines. No items measure 0 by 0.
    QSize measure(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Line {
        QList<int> items;
        int width = 0;
        int height = 0;
    };

    // Broken again on every pass: nothing is cached between measuring and placing.
    QList<Line> lines(int width) const;
    QSize measureContents(int width) const;

    QList<QLayoutItem*> items_;
    int lineSpacing_ = 0;
};

} // namespace tovanel
