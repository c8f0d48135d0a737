#pragma once

#include "compute/chat_turn.h"
#include "model/behavior.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovanel {

// The texts of an exploring turn and of its side call that offers an instructions rewrite, and
// the readers of their answers. The texts are English whatever the interface language, but for
// the user's own words and the names of behaviors and projects. Everything here is a pure
// function of its arguments.
namespace ExplorePrompts {

// One view of an exploration as the system text describes it.
struct View {
    // Its name, kind and instructions are read.
    Behavior behavior;
    // The name of the project holding it; empty when none is found.
    QString project;
    // Whether it watches and when it last saw its area, e.g. "watching, Act on, live".
    QString state;
    // One line per flag it records and per flag it reads.
    QStringList flags;
    // One line per rule it acts by; none for a translation behavior.
    QStringList rules;
    // The name the model knows it by, when it is not the behavior's own: where views of several
    // projects are seen, the project's name stands in front of it.
    QString name;

    // The name given, else the behavior's own.
    const QString& shownName() const { return name.isEmpty() ? behavior.name : name; }

    bool operator==(const View&) const = default;
};

// What the system text is made of.
struct Subject {
    // What is explored, e.g. "the project Chat, widened to the whole system".
    QString what;
    QList<View> views;
    // The records block made by Records::sent; empty when there are none.
    QString records;
    // The name of the level whose records the model may write.
    QString writesTo;
    // The user's main language, in which the model talks to the user.
    QString main;
    // Exploring's Act switch.
    bool act = false;
    // Exploring's Self-improve switch.
    bool improve = false;
    // Today as "yyyy-MM-dd", for attributions.
    QString today;
};

// The system text of an exploring turn.
QString system(const Subject& subject);

// The side call's two turns: a system text naming every view's instructions and asking for a
// rewrite, then the user's message exactly as typed. Neither carries pictures. Of each view only its
// name and its behavior's instructions are read.
QList<ChatTurn> improveTurns(const QString& message, const QList<View>& views);

// One parsed exploring answer. A model's answer is outside input: what cannot be read is left out
// and nothing here fails.
struct Answer {
    // An order or a proposal: steps in one view's area.
    struct Steps {
        QString view;
        // Each trimmed of spaces and tabs only, never empty; there is always at least one, or an
        // unreadable item.
        QStringList steps;
        QString why;
        // The model asked for the steps to repeat ("every" given and not null).
        bool every = false;
        // The first item of the steps that is not a text (an object, a number, null), as JSON: it
        // stops the whole order or proposal when it is checked, since the steps around it would do
        // what it was meant to change.
        std::optional<QString> unreadable;

        bool operator==(const Steps&) const = default;
    };

    // One record write.
    struct Write {
        // As the model wrote it, trimmed; never empty. Records::fileName makes it a file name.
        QString file;
        // Lines to append, untrimmed.
        std::optional<QString> add;
        // The whole new text, untrimmed.
        std::optional<QString> replace;

        bool operator==(const Write&) const = default;
    };

    // A proposed rewrite of a behavior's instructions.
    struct Improve {
        // The behavior's name as the model wrote it.
        QString behavior;
        // The whole rewritten instructions, untrimmed.
        QString instructions;
        // What it adds; may be empty.
        QString why;

        bool operator==(const Improve&) const = default;
    };

    // How the model judged the user's latest message, lower case; it drives nothing.
    QString user;
    QString reply;
    QList<Write> records;
    // The model's one next question; empty when none.
    QString question;
    // Done only on the user's yes.
    std::optional<Steps> propose;
    // The user's order ("do").
    std::optional<Steps> order;
    std::optional<Improve> improve;

    bool operator==(const Answer&) const = default;
};

// None when no JSON object stands between the answer's first "{" and its last "}", or when it
// holds nothing usable (a "user" judgement alone is not).
std::optional<Answer> parse(const QString& text);

// The side call's rewrite; none when the answer is not an object, its "behavior" is not a text,
// its "instructions" are blank or not a text, or its "says" mentions nothing.
std::optional<Answer::Improve> parseImprove(const QString& text);

} // namespace ExplorePrompts

} // namespace tovanel
