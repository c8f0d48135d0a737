#pragma once

#include "model/area.h"
#include "platform/windows.h"
#include "ui/area_picker/screen_services.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

class AreaBar;
class AreaOverlay;

// One picking of an area: a dimming overlay over every screen, on which the user draws, moves and
// resizes a rectangle, and a floating bar with the area's numbers and the buttons. Confirming
// proves the area with one snapshot and hands both to the caller; cancelling hands back nothing.
// Made for one picking and used once. Main thread only.
class AreaPicker : public QObject {
    Q_OBJECT

public:
    struct Chosen {
        Area area;
        QByteArray png;
    };
    using Completion = std::function<void(std::optional<Chosen>)>;

    AreaPicker(QString heading, std::optional<QString> step, QString nextLabel,
        ScreenServices services = ScreenServices::installed());
    ~AreaPicker() override;

    const QString& heading() const { return heading_; }
    const std::optional<QString>& step() const { return step_; }
    const QString& nextLabel() const { return nextLabel_; }

    // Opens the overlays and the bar. Calls completion once: with the chosen area and its picture,
    // or with nothing when cancelled.
    void begin(const std::optional<Area>& initial, Completion completion);

    // The area as drawn, in global coordinates; none until the first press or an initial area.
    const std::optional<QRectF>& rect() const { return rect_; }
    Area::Basis basis() const { return basis_; }
    std::optional<quint32> windowID() const { return windowID_; }
    // The windows offered for a window area, front-most first.
    const QList<WindowInfo>& windows() const { return windows_; }
    // The last refusal or capture failure; none when there is none.
    const std::optional<QString>& problem() const { return problem_; }
    // While the confirming snapshot is taken.
    bool busy() const { return busy_; }
    bool barMoved() const { return barMoved_; }
    void setBarMoved() { barMoved_ = true; }

    // Takes a rectangle in global coordinates, normalised and grown to whole pixels.
    void update(const QRectF& rect);
    // A press on an overlay has ended.
    void landed();
    // Confirms the area.
    void next();
    void cancel();
    void setBasis(Area::Basis basis);
    void chooseWindow(quint32 id);

    // The rectangle as the user sees it: relative to the chosen window when the basis is window,
    // else global; zero while nothing is drawn.
    QRectF numbers() const;
    // Takes a rectangle in the space of numbers(); ignored when a side is under 1 in amount.
    void setNumbers(const QRectF& numbers);
    // "640 × 360 at 12, 80", with " in <window>" for a window area.
    QString label() const;

    // Puts the bar centred at the top (or the foot) of the screen under the mouse.
    void placeBar(bool atFoot);

    // The open windows, for the views and the tests.
    const QList<AreaOverlay*>& overlays() const { return overlays_; }
    AreaBar* bar() const;

Q_SIGNALS:
    void rectChanged();
    void basisChanged();
    void windowIDChanged();
    void windowsChanged();
    void problemChanged();
    void busyChanged();

private:
    void finish(std::optional<Chosen> chosen);
    void confirm(Area area);
    QList<WindowInfo> onScreenWindows() const;
    std::optional<WindowInfo> chosenWindow() const;
    std::optional<WindowInfo> topAt(const QPointF& point) const;
    void setProblem(std::optional<QString> problem);
    void setBusy(bool busy);
    void setWindowID(std::optional<quint32> id);
    void setBasisValue(Area::Basis basis);
    void setWindows(QList<WindowInfo> windows);
    void redraw();

    ScreenServices services_;
    QString heading_;
    std::optional<QString> step_;
    QString nextLabel_;

    std::optional<QRectF> rect_;
    Area::Basis basis_ = Area::Basis::screen;
    std::optional<quint32> windowID_;
    QList<WindowInfo> windows_;
    std::optional<QString> problem_;
    bool busy_ = false;
    bool barMoved_ = false;
    QList<AreaOverlay*> overlays_;
    QPointer<AreaBar> bar_;
    Completion completion_ = [](std::optional<Chosen>) {};
};

} // namespace tovanel
