#include "ui/theme.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The controllers make windows and menus: a QApplication, dressed as the program dresses it.
int main(int argc, char** argv)
{
    qputenv("LC_ALL", "C");
    // The saved window frame goes to a folder of this run, never the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tovanel::Theme::apply(app);
    return RUN_ALL_TESTS();
}
