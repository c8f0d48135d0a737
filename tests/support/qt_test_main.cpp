#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of every test program: a QCoreApplication exists, so timers, QObjects and coroutines
// resuming on the event loop behave as in the program. Widget tests make their own QApplication.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
