#pragma once

#include <QString>
#include <QStringList>

namespace tovanel {

// What the program is asked to do by its arguments. Read before any window system is opened, so
// --help and --version answer without a display.
struct CommandLine {
    enum class Action { run, help, version, refuse };

    Action action = Action::run;
    // For `refuse`: the argument that was not understood.
    QString unknown;

    // The arguments after the program's name. Besides its own options the program takes the
    // toolkit's own few ("-display NAME", "-platform NAME", "-session ID", ...), which a desktop
    // may hand it.
    static CommandLine read(const QStringList& arguments);
    // What --help prints.
    static QString help();
    // What --version prints.
    static QString version();
};

} // namespace tovanel
