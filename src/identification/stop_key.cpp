/*
 * Calls one stop function when the key combination is heard, by either of two ways. install() puts
 * an event filter on the application and hands the listener, if one is set, a callback;
 * eventFilter() uses isStopKey() to pick out the combination. The listener has to be set before
 * install() for it to be used.
 */
#include "identification/stop_key.h"

#include "platform/raw_input.h"
#include "text/l10n.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace tovanel {

StopKey::StopKey(std::function<void()> stop, QObject* parent)
    : QObject(parent)
    , stop_(std::move(stop))
{
}

StopKey::~StopKey()
{
    if (filtering_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

void StopKey::install()
{
    if (!filtering_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }
    if (listener_ == nullptr)
        return;
    // The listener is not owned and may hold the callback after this object is gone; the guarded
    // pointer then turns the call into nothing.
    QPointer<StopKey> self(this);
    listener_->listen([self] {
        if (self && self->stop_)
            self->stop_();
    });
    heardEverywhere_.set(listener_->heardEverywhere());
}

std::optional<QString> StopKey::whyNotEverywhere() const
{
    if (heardEverywhere_.get())
        return std::nullopt;
    if (listener_ != nullptr) {
        // The listener's own reason comes first, and the general sentence stands in when it has
        // none.
        if (std::optional<QString> why = listener_->whyNotEverywhere())
            return why;
    }
    return L10n::text(
        QStringLiteral("Ctrl+Alt+Backspace stops acting only while a Tovanel window is active."));
}

bool StopKey::isStopKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers counted
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return key == Qt::Key_Backspace && counted == (Qt::ControlModifier | Qt::AltModifier);
}

bool StopKey::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    // The cast holds because all three types let through above are delivered as QKeyEvent.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isStopKey(key->key(), key->modifiers()))
        return QObject::eventFilter(watched, event);
    // Accepting the override keeps any shortcut on the same keys from running; the press that
    // follows is the one that stops, and neither it nor its release reaches a window.
    event->accept();
    // Holding the keys down stops once: the repeats are swallowed but do not call stop_ again.
    if (type == QEvent::KeyPress && !key->isAutoRepeat() && stop_)
        stop_();
    return true;
}

} // namespace tovanel
