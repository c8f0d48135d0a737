#include "ui/theme.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The main of widget tests: a QApplication, dressed as the program dresses it.
int main(int argc, char** argv)
{
    // Fixed before Qt reads them: month names come out in English, and dates in a known zone.
    qputenv("LC_ALL", "C");
    // A test program may choose its own zone (through TOVANEL_TEST_TZ, set by a static initialiser).
    const QByteArray zone = qgetenv("TOVANEL_TEST_TZ");
    qputenv("TZ", zone.isEmpty() ? QByteArray("UTC") : zone);
    // Window frames are kept in the user's configuration: never in the real one.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As in the program: closing a window under test does not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    tovanel::Theme::apply(app);
    return RUN_ALL_TESTS();
}
