#include "ui/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

// Widget tests need a QApplication, dressed as the program dresses it.
int main(int argc, char** argv)
{
    // Fixed before Qt reads them: month names come out in English, and local time is nine hours
    // ahead of UTC with no summer time, so a test can tell local days from UTC days.
    qputenv("LC_ALL", "C");
    qputenv("TZ", "JST-9");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    tovanel::Theme::apply(app);
    return RUN_ALL_TESTS();
}
