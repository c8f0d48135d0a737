#pragma once

#include "base/id_hash.h"
#include "ui/area_picker/screen_services.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QUuid>
#include <QWidget>

class QTimer;

namespace tovanel {

class AppModel;

// A thin magenta frame just outside one area. Clicks and the keyboard pass through it to whatever
// lies beneath, and the window manager never sees it.
class AreaOutline : public QWidget {
    Q_OBJECT

public:
    static constexpr int thickness = 3;

    AreaOutline();
    // Frame and shape together: only the ring is drawn, so no compositor is needed for the inside
    // to stay clear.
    void place(const QRect& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The outlines around the areas of behaviors whose show-area switch is on. They follow their
// windows four times a second while any switch is on. Main thread only.
class AreaOutlines : public QObject {
    Q_OBJECT

public:
    explicit AreaOutlines(AppModel* model, ScreenServices services = ScreenServices::installed());
    ~AreaOutlines() override;

    // Brings the timer in line with the behaviors' switches and follows once.
    void sync();

    // The outline windows, shown or hidden, by behavior; for the tests.
    const IdHash<AreaOutline*>& outlines() const { return outlines_; }
    bool following() const { return timer_ != nullptr; }

private:
    void follow();
    void place(const QUuid& id, const QRect& frame);

    AppModel* model_ = nullptr;
    ScreenServices services_;
    IdHash<AreaOutline*> outlines_;
    QTimer* timer_ = nullptr;
};

} // namespace tovanel
