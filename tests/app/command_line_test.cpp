/*
 * Hands argument lists straight to CommandLine::read and compares the action and the reported
 * unknown argument with a table, one test for a row, then checks the help and version texts by a
 * few fixed words.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The name becomes the end of the test's name, so it must be unique in the table and hold only
// characters that GoogleTest accepts there.
struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    CommandLine::Action action;
    // Stays empty unless the action is refuse; a null QString and an empty one compare equal, so
    // {} matches either.
    QString unknown;
};

class CommandLineTest : public ::testing::TestWithParam<ArgumentsCase> { };

TEST_P(CommandLineTest, TellsWhatTheArgumentsAsk)
{
    const CommandLine read = CommandLine::read(GetParam().arguments);
    EXPECT_EQ(read.action, GetParam().action);
    EXPECT_EQ(read.unknown, GetParam().unknown);
}

using Action = CommandLine::Action;

// An option's value is consumed with it: "1234abcd" passes after "-session", though a bare word
// such as "hello" is refused. With its value missing, the option itself is reported.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest,
    ::testing::Values(ArgumentsCase { "none", {}, Action::run, {} },
        ArgumentsCase { "help", { "--help" }, Action::help, {} },
        ArgumentsCase { "shortHelp", { "-h" }, Action::help, {} },
        ArgumentsCase { "version", { "--version" }, Action::version, {} },
        ArgumentsCase { "shortVersion", { "-v" }, Action::version, {} },
        ArgumentsCase { "unknown", { "--frobnicate" }, Action::refuse, "--frobnicate" },
        ArgumentsCase { "word", { "hello" }, Action::refuse, "hello" },
        // The toolkit's own, as a desktop or a session manager hands them over.
        ArgumentsCase { "session", { "-session", "1234abcd" }, Action::run, {} },
        ArgumentsCase { "display", { "--display", ":1", "-reverse" }, Action::run, {} },
        ArgumentsCase { "platformEquals", { "-platform=xcb" }, Action::run, {} },
        ArgumentsCase { "valueMissing", { "-display" }, Action::refuse, "-display" },
        ArgumentsCase { "unknownAfterToolkit", { "-session", "x", "--bogus" }, Action::refuse, "--bogus" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTexts, HelpNamesTheOptionsAndVersionTheNumber)
{
    EXPECT_TRUE(CommandLine::help().startsWith(QStringLiteral("Usage: tovanel")));
    EXPECT_TRUE(CommandLine::help().contains(QStringLiteral("--version")));
    EXPECT_TRUE(CommandLine::version().startsWith(QStringLiteral("Tovanel ")));
}

} // namespace
} // namespace tovanel
