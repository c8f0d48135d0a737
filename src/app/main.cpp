#include "build_config.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    // Without a display there is nothing to show; say how to start instead of failing inside Qt.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) {
        std::fprintf(stderr,
            "Tovanel: no desktop session found (DISPLAY is not set).\n"
            "Start Tovanel from a terminal inside an X11 desktop session, or run it under one, "
            "for example: DISPLAY=:0 tovanel\n");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovanel"));
    QApplication::setOrganizationDomain(QStringLiteral("tovanel.org"));
    QApplication::setApplicationVersion(QStringLiteral(TOVANEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TOVANEL_APP_ID));
    tovanel::Theme::apply(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tovanel"));
    window.setCentralWidget(new QLabel(QStringLiteral("Tovanel"), &window));
    window.resize(1216, 800);
    window.show();
    return app.exec();
}
