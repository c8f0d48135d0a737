#include "ui/window_frames.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>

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
                if (window_->isVisible())
                    timer_.start();
                break;
            case QEvent::Close:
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
    if (!saved.isEmpty())
        window->restoreGeometry(saved);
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

} // namespace tovanel::WindowFrames
