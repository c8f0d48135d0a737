#pragma once

#include "eventually.h"
#include "paint_counter.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovanel::testing {

// Grabs the widget as it is drawn now and, when TOVANEL_SCREENSHOT_DIR is set, saves it there as
// <name>.png to be looked at. A shown widget is grabbed after the paint that follows everything its
// last change queued (layouts, deferred updates), so the picture is what a person sees on the screen
// however loaded the machine is; a hidden one is drawn straight into the picture.
inline void keepScreenshot(QWidget* widget, const QString& name)
{
    if (widget->isVisible()) {
        QWidget* window = widget->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, patienceMs));
        QCoreApplication::sendPostedEvents();
        // A window covered by opaque children gets no paint of its own: any paint of the window's
        // widgets counts.
        PaintCounter counter;
        qApp->installEventFilter(&counter);
        window->update();
        const bool painted = eventually([&counter] { return counter.paints > 0; });
        qApp->removeEventFilter(&counter);
        ASSERT_TRUE(painted);
    }
    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

} // namespace tovanel::testing
