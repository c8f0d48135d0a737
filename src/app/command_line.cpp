/*
 * Turns the start arguments into one action and supplies the texts for help and version. Arguments
 * are taken from left to right, toolkit options are stepped over, and the first one that asks for
 * help or the version, or is not understood, ends the reading; with none of these the program
 * runs.
 */
#include "app/command_line.h"

#include "build_config.h"

namespace tovanel {

namespace {

// The toolkit's options that a desktop or a session manager may pass, with and without a value.
const QStringList withValue { QStringLiteral("-display"), QStringLiteral("-platform"),
    QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"), QStringLiteral("-session"),
    QStringLiteral("-name"), QStringLiteral("-style"), QStringLiteral("-stylesheet") };
const QStringList alone { QStringLiteral("-reverse") };

// The toolkit reads its options with one dash or two.
QString singleDash(const QString& argument)
{
    // "--platform" becomes "-platform", so the lists need only the one-dash spelling.
    return argument.startsWith(QStringLiteral("--")) ? argument.mid(1) : argument;
}

} // namespace

CommandLine CommandLine::read(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))
            return { Action::help, {} };
        if (argument == QStringLiteral("--version") || argument == QStringLiteral("-v"))
            return { Action::version, {} };
        const QString toolkit = singleDash(argument);
        if (alone.contains(toolkit))
            continue;
        // The value is stepped over unread, so "-name --help" does not ask for help. An option
        // that takes a value but comes last falls through and is refused.
        if (withValue.contains(toolkit) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        // The joined form: for "--platform=xcb" the part before the first '=' is "-platform",
        // which is in the list.
        if (toolkit.contains(u'=') && withValue.contains(toolkit.section(u'=', 0, 0)))
            continue;
        return { Action::refuse, argument };
    }
    return { Action::run, {} };
}

QString CommandLine::help()
{
    return QStringLiteral(
        "Usage: tovanel [OPTION]\n"
        "Tovanel watches chosen areas of other programs' windows and works on what it sees with AI\n"
        "models. Started without options it opens its main window on this X11 desktop; a second\n"
        "start brings the running one forward.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n");
}

QString CommandLine::version()
{
    return QStringLiteral("Tovanel " TOVANEL_VERSION "\n");
}

} // namespace tovanel
