#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/single_instance.h"
#include "app/terminate_signal.h"
#include "base/freed_memory.h"
#include "base/startup_times.h"
#include "build_config.h"
#include "capture/capture.h"
#include "platform/x11/x11_desktop.h"
#include "store/keychain_vault.h"
#include "store/store.h"
#include "store/store_key.h"
#include "ui/area_picker/screen_services.h"
#include "ui/theme.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QStringList>
#include <QTimer>

#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tovanel;

    // Answered before anything else, and without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine asked = CommandLine::read(arguments);
    switch (asked.action) {
    case CommandLine::Action::help:
        std::fputs(qPrintable(CommandLine::help()), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(qPrintable(CommandLine::version()), stdout);
        return 0;
    case CommandLine::Action::refuse:
        std::fprintf(stderr, "tovanel: unknown option '%s'\n\n", qPrintable(asked.unknown));
        std::fputs(qPrintable(CommandLine::help()), stderr);
        return 2;
    case CommandLine::Action::run:
        break;
    }

    StartupTimes::mark("main");
    FreedMemory::shareHeaps();
    // Before anything else, so a terminate signal during start-up ends the process at once.
    TerminateSignal::install();

    // Without a display there is nothing to show; say how to start instead of failing inside Qt.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) {
        std::fprintf(stderr,
            "Tovanel: no desktop session found (DISPLAY is not set).\n"
            "Start Tovanel from a terminal inside an X11 desktop session, or run it under one, "
            "for example: DISPLAY=:0 tovanel\n");
        return 2;
    }

    // The keyring's answer is what start-up waits on longest: its transport key is made while the
    // toolkit starts, and its first questions travel while the rest of start-up runs.
    KeychainVault vault(StoreKey::service(), StoreKey::account());
    vault.prepare();

    // The toolkit hands painted pixels to the X server through shared memory, and then waits a
    // round trip before it paints the same place again; the animated mark repaints one small square
    // thirty times a second, so every frame paid a wait and two wake-ups. Sent in the request
    // instead, a frame costs a third less, and a whole-screen repaint about 0.4 ms more. Read once,
    // as the display connection opens; not passed on to programs started from here.
    const bool userChose = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!userChose)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (!userChose)
        qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("Tovanel"));
    QApplication::setOrganizationDomain(QStringLiteral("tovanel.org"));
    QApplication::setApplicationVersion(QStringLiteral(TOVANEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TOVANEL_APP_ID));
    // The program lives on with its main window closed: the tray, or a second start, brings it back.
    QApplication::setQuitOnLastWindowClosed(false);
    // The menus sit in the main window's title row, never in a desktop's global menu; said before
    // the menu bar is made, it also spares the bar's look for a global menu service on the bus.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    StartupTimes::mark("application made");
    vault.startReading();
    // Two things the main window's first build waits for, each read once per process: the font
    // database, from fontconfig, at the first measured text (about 10 ms), and the image format
    // plugins, all loaded at the first picture read from a file (the menu bar's own icon; about
    // 5 ms). Both are thread-safe, so they are read on a worker thread while the rest of start-up
    // runs; joined before the application object goes. Without a thread to spare, the window
    // reads them itself.
    std::future<void> warmed;
    try {
        warmed = std::async(std::launch::async, [] {
            (void)QFontDatabase::families();
            (void)QImageReader::supportedImageFormats();
        });
    } catch (const std::system_error&) {
    }
    Theme::apply(app);
    StartupTimes::mark("theme applied");

    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim();
    if (!instance)
        return 0;
    StartupTimes::mark("single instance claimed");

    // Opened before any window shows: it redirects every top-level window into its own pixmap, so
    // a covered window can still be shot. Without an X server (offscreen runs) nothing is shot.
    const std::unique_ptr<x11::Desktop> desktop = x11::Desktop::open();
    std::optional<Capture> capture;
    if (desktop) {
        ScreenServices::install({ &desktop->windows(), &desktop->capturer(), &desktop->frontWindow(), {} });
        capture.emplace(desktop->windows(), desktop->capturer());
    }

    StartupTimes::mark("desktop opened");
    AppDelegate::Surroundings surroundings;
    surroundings.vault = &vault;
    surroundings.dataFolder = Store::defaultDirectory();
    surroundings.capture = capture ? &*capture : nullptr;
    surroundings.idleClock = desktop ? &desktop->idleClock() : nullptr;
    surroundings.stopKeyListener = desktop ? &desktop->stopKeyListener() : nullptr;
    surroundings.windows = desktop ? &desktop->windows() : nullptr;
    surroundings.frontWindow = desktop ? &desktop->frontWindow() : nullptr;
    surroundings.input = desktop ? &desktop->input() : nullptr;
    surroundings.activations = desktop ? &desktop->activations() : nullptr;
    surroundings.covering = desktop ? &desktop->covering() : nullptr;
    AppDelegate delegate(std::move(surroundings));

    QObject::connect(instance.get(), &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);
    // Launching finishes inside the main loop, so a quit asked for during start-up is heard.
    QTimer::singleShot(0, &delegate, [&delegate] {
        delegate.launch();
        TerminateSignal::started();
        StartupTimes::mark("launched");
        QTimer::singleShot(0, [] { StartupTimes::mark("next turn of the event loop"); });
        // The first time the event loop has nothing left to do: only then is the window painted and
        // the program answers a person, however early its window was mapped.
        if (StartupTimes::on()) {
            auto idle = std::make_shared<QMetaObject::Connection>();
            *idle = QObject::connect(
                QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [idle] {
                    QObject::disconnect(*idle);
                    StartupTimes::mark("event loop idle");
                });
        }
    });
    return app.exec();
}
