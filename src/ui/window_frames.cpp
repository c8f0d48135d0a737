#include "ui/window_frames.h"

#include <QByteArray>
#include <QSettings>
#include <QWidget>

namespace tovanel::WindowFrames {

namespace {

QSettings frames()
{
    return QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tovanel"), QStringLiteral("Tovanel"));
}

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

} // namespace tovanel::WindowFrames
