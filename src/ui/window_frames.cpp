/*
 * Stores window geometry as Qt's opaque byte arrays in an INI file and puts windows back from it.
 * place() sets a default frame and then calls restore(), which corrects the result through
 * onScreen(); keep() attaches an event filter that calls save() as the window changes. The
 * first-time flags live in the same file under a "told/" prefix.
 */
#include "ui/window_frames.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tovanel::WindowFrames {

namespace {

QSettings frames()
{
    return QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tovanel"), QStringLiteral("Tovanel"));
}

// Watches one window's moves and resizes; goes with the window.
class Keeper : public QObject {
public:
    Keeper(QWidget* window, QString key)
        : QObject(window)
        , window_(window)
        , key_(std::move(key))
    {
        timer_.setSingleShot(true);
        // Each further move or resize restarts the wait, so events at 0, 100 and 200 ms lead to
        // one write, at 500 ms.
        timer_.setInterval(300);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { save(window_, key_); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // Moves made before the window is shown, such as those of place(), start no save.
                if (window_->isVisible())
                    timer_.start();
                break;
            case QEvent::Close:
                // Closing writes at once, since the timer goes with the window and might never
                // fire.
                timer_.stop();
                if (window_->isVisible())
                    save(window_, key_);
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    QString key_;
    QTimer timer_;
};

} // namespace

void restore(QWidget* window, const QString& key)
{
    const QByteArray saved = frames().value(key).toByteArray();
    if (saved.isEmpty())
        return;
    window->restoreGeometry(saved);
    // A frame saved on a screen that is gone, or left partly off the screen, would open where the
    // user cannot reach the window.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect placed = onScreen(window->geometry(), screens);
    if (placed != window->geometry())
        window->setGeometry(placed);
}

QRect onScreen(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return frame;
    const QRect* best = &screens.first();
    // Starts below zero so that the first screen wins even without overlap; a later one needs a
    // strictly larger area, so ties keep the earlier.
    qint64 bestArea = -1;
    for (const QRect& screen : screens) {
        if (screen.contains(frame))
            return frame;
        const QRect common = screen.intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    // The size is the user's; a frame larger than the screen keeps it and shows its top left,
    // where the title row is.
    QRect placed = frame;
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a frame 800
    // wide at 1500 moves to 1120. The max is applied last, so a frame wider than the screen lands
    // on its left edge.
    placed.moveLeft(std::max(best->left(), std::min(placed.left(), best->right() - placed.width() + 1)));
    placed.moveTop(std::max(best->top(), std::min(placed.top(), best->bottom() - placed.height() + 1)));
    return placed;
}

void save(const QWidget* window, const QString& key)
{
    QSettings settings = frames();
    settings.setValue(key, window->saveGeometry());
}

void place(QWidget* window, const QSize& first, const QString& key)
{
    window->resize(first);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), first);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    restore(window, key);
}

void keep(QWidget* window, const QString& key)
{
    new Keeper(window, key);
}

bool firstTime(const QString& key)
{
    QSettings settings = frames();
    const QString told = QStringLiteral("told/") + key;
    if (settings.value(told).toBool())
        return false;
    settings.setValue(told, true);
    return true;
}

} // namespace tovanel::WindowFrames
