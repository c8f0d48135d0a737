#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovanel::testing {

// Lets the window settle, grabs it and, when TOVANEL_SCREENSHOT_DIR is set, saves it there as
// <name>.png to be looked at.
inline void keepScreenshot(QWidget* widget, const QString& name)
{
    QTest::qWait(200);
    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = qEnvironmentVariable("TOVANEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}

} // namespace tovanel::testing
