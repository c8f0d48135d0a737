#include <QGuiApplication>

#include <gtest/gtest.h>

// The main of the test programs that draw text into pictures: fonts need a GUI application. On a
// desktop it uses the X server; without one (a program run by hand) it draws offscreen. CTest sets
// the offscreen platform itself for the tests that never need a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
