#pragma once

#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Drives one test_window program: another program's window whose title, size, picture and state
// a test changes through commands, waiting each time for the program to say it is done.
class TestWindowProcess {
public:
    struct Options {
        QString title = QStringLiteral("test window");
        // "instance,Class"; an empty text sets no program class at all.
        QString windowClass = QStringLiteral("test_window,TestWindow");
        QSize size { 320, 200 };
        QPoint at { 40, 40 };
        // As test_window takes it: "solid RRGGBB", "checker RRGGBB RRGGBB CELL", "coords TAG" or
        // "picture PATH" (a binary PPM).
        QString fill = QStringLiteral("solid 336699");
        bool withPid = true;
    };

    // `program` is the path of the test_window executable.
    explicit TestWindowProcess(QString program);
    // Ends the program and waits for it.
    ~TestWindowProcess();
    TestWindowProcess(const TestWindowProcess&) = delete;
    TestWindowProcess& operator=(const TestWindowProcess&) = delete;

    // Starts the program and waits until its window is mapped and painted.
    bool start(const Options& options);
    // Sends one command line and waits for its "ok"; false on "error" or when the program ends.
    bool command(const QString& line);
    // Sends one command line and gives what its "ok" line says after the command's own word;
    // nothing on "error" or when the program ends.
    std::optional<QString> ask(const QString& line);
    // Ends the program and waits until it has gone.
    void quit();

    quint32 id() const { return id_; }
    qint64 pid() const { return process_.processId(); }
    // Everything the program wrote to its error output, for failure messages.
    QString errors();

private:
    QString nextLine();

    QString program_;
    QProcess process_;
    QByteArray pending_;
    quint32 id_ = 0;
};
