// A plain Qt text field standing in for another program, driven by the tests through its standard
// input like test_window (it takes the same arguments and speaks the same protocol):
//
//   test_text_field [--title T] [--size WxH] [--at X,Y] [other test_window arguments, ignored]
//
// Once the window is on screen it prints "mapped <id>". Then it reads one command a line:
//   text              answers "ok text " and what the field holds, and empties it
//   find X Y          opens a second window of the program, a "Find" field kept above the others at
//                     X, Y, as an editor keeps its search window; answers "ok find <id>" once it is
//                     on screen
//   find-text         answers "ok find-text " and what the Find field holds, and empties it
//   quit              ends the program
// Unknown commands are answered with "error <line>". Qt reads the keys through XKB as every Qt
// program does, so what lands in the field is what a user's program would get.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QString title = QStringLiteral("text field");
    QSize size(320, 60);
    QPoint at(40, 40);
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        const QString value = QString::fromUtf8(argv[i + 1]);
        if (arg == "--title") {
            title = value;
        } else if (arg == "--size") {
            size = QSize(
                value.section(QLatin1Char('x'), 0, 0).toInt(), value.section(QLatin1Char('x'), 1, 1).toInt());
        } else if (arg == "--at") {
            at = QPoint(
                value.section(QLatin1Char(','), 0, 0).toInt(), value.section(QLatin1Char(','), 1, 1).toInt());
        } else if (arg.rfind("--", 0) != 0) {
            continue;
        } else if (arg == "--no-pid") {
            continue;
        }
        ++i;
    }
    // Qt's own options stay out of the way of ours.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QLineEdit field;
    field.setWindowTitle(title);
    field.resize(size);
    field.move(at);
    field.show();

    QTimer mapped;
    mapped.setInterval(10);
    QObject::connect(&mapped, &QTimer::timeout, [&] {
        if (field.windowHandle() == nullptr || !field.windowHandle()->isExposed())
            return;
        mapped.stop();
        std::printf("mapped %llu\n", static_cast<unsigned long long>(field.winId()));
        std::fflush(stdout);
    });
    mapped.start();

    QLineEdit find;
    find.setWindowFlag(Qt::WindowStaysOnTopHint);
    find.setWindowTitle(QStringLiteral("Find"));
    find.resize(240, 60);
    QTimer findShown;
    findShown.setInterval(10);
    QObject::connect(&findShown, &QTimer::timeout, [&] {
        if (find.windowHandle() == nullptr || !find.windowHandle()->isExposed())
            return;
        findShown.stop();
        std::printf("ok find %llu\n", static_cast<unsigned long long>(find.winId()));
        std::fflush(stdout);
    });

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, size_t(got));
        size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (line == "quit") {
                app.quit();
                return;
            }
            if (line == "text" || line == "find-text") {
                // Keys that reached the window are handled before this line is read from the pipe
                // only if they arrived first: take whatever the server has sent by now.
                QCoreApplication::processEvents();
                QLineEdit& asked = line == "text" ? field : find;
                std::printf("ok %s %s\n", line.c_str(), asked.text().toUtf8().constData());
                asked.clear();
            } else if (line.rfind("find ", 0) == 0) {
                const QString where = QString::fromStdString(line.substr(5));
                find.move(where.section(QLatin1Char(' '), 0, 0).toInt(),
                    where.section(QLatin1Char(' '), 1, 1).toInt());
                find.show();
                findShown.start();
                continue;
            } else {
                std::printf("error %s\n", line.c_str());
            }
            std::fflush(stdout);
        }
    });
    return app.exec();
}
