#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace tovanel {

class Clock;
class UpdateController;

// The tip's content: one line of text on the field colour with a hairline edge.
class SlotTipView : public QWidget {
    Q_OBJECT

public:
    explicit SlotTipView(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The small panel beside the update slot that says what its glyph means. One per process, made at
// the first show and kept; it hides itself 4 s after each show.
class SlotTip {
public:
    static constexpr qint64 shownMs = 4000;

    explicit SlotTip(Clock& clock);
    ~SlotTip();
    static SlotTip& shared();

    // Shows text beside the view: hanging 6 points below the title bar (the view's parent's lower
    // edge) with its right edge 6 points left of the view, never further left than 2 points inside
    // the window. Nothing for a view without a window.
    void show(const QString& text, QWidget* beside);
    void hide();
    // The panel, once made; shown or not.
    SlotTipView* panel() const { return panel_; }
    bool isShown() const;

    // Where a tip of this size stands, in screen coordinates (y down).
    static QPoint placement(const QRect& slot, int titleBarBottom, int windowLeft, const QSize& tip);

private:
    Clock& clock_;
    QPointer<SlotTipView> panel_;
    std::optional<quint64> expiry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The update slot of the title bar: a fixed 32 × 28 area showing the update controller's state as
// one drawn glyph (a turning arc while checking or downloading, a badge with an arrow when a
// release is staged, a tick for the 3 s after a clean check, nothing otherwise). Pressing the
// badge installs the staged release; the glyph's meaning is told in a tip while the pointer rests.
class UpdateSlot : public QWidget {
    Q_OBJECT

public:
    enum class Look { none, spinner, badge, tick };

    explicit UpdateSlot(UpdateController* updates, QWidget* parent = nullptr, SlotTip* tip = nullptr);
    ~UpdateSlot() override;

    QSize sizeHint() const override { return { 32, 28 }; }
    Look look() const;
    // What the tip says now; none when the slot shows nothing.
    std::optional<QString> tip() const;
    bool hovered() const { return hovered_; }
    // Whether the spinner's frame timer runs; only while a check or download runs.
    bool spinnerRunning() const;
    int degrees() const { return (frame_ % 30) * 12; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void showTip();

    QPointer<UpdateController> updates_;
    SlotTip* tip_ = nullptr;
    QTimer* spinner_ = nullptr;
    bool hovered_ = false;
    quint64 frame_ = 0;
    std::optional<QString> shownTip_;
    QPointer<QWidget> watchedWindow_;
};

// The slot's three drawn glyphs, each over the whole rectangle given.
namespace UpdateGlyph {
void spinner(QPainter& painter, const QRectF& area, double degrees);
void badge(QPainter& painter, const QRectF& area, bool hovered);
void tick(QPainter& painter, const QRectF& area);
} // namespace UpdateGlyph

} // namespace tovanel
