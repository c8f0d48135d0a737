#include "desktop_fixture.h"

#include "ui/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

// The X11 layer must own its connection before the first window appears: it redirects every
// window from then on, which is what lets a screen picture leave this program's windows out.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    auto desktop = tovanel::x11::Desktop::open();
    if (!desktop) {
        std::fprintf(stderr, "no X server: run this test through scripts/with-desktop\n");
        return 1;
    }
    QApplication app(argc, argv);
    tovanel::Theme::apply(app);
    tovanel::testing::DesktopFixture::desktop = desktop.get();
    const int result = RUN_ALL_TESTS();
    return result;
}
