#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// One entry of an exploring conversation as the exploring window shows it.
struct ExploreTurn {
    enum class Kind {
        // A line from the system itself; `trouble` shows it as a problem.
        note,
        // The model's reply, with its one question.
        model,
        // A message the user sent.
        user,
        // An action the model proposes, done only on the user's yes.
        proposal,
        // A rewrite of a behavior's instructions, kept only on the user's yes.
        improvement,
    };

    // New for every turn: proposals, rewrites and the "Doing it…" note are found again by it.
    QUuid id;
    Kind kind = Kind::note;
    // Only ever true for a note.
    bool trouble = false;
    QString text;
    // The question the model asks with a model turn; empty for every other turn.
    QString question;
    // The user's answer as shown, once a proposal or a rewrite is settled; none before, and none
    // for every other kind.
    std::optional<QString> settled;
    // A failed turn's note offers the way to the servers' settings.
    bool offersSettings = false;
    // The note of an answer that came in another form offers to ask once more.
    bool offersRetry = false;

    static ExploreTurn make(Kind kind, QString text, bool trouble = false)
    {
        return ExploreTurn { QUuid::createUuid(), kind, kind == Kind::note && trouble, std::move(text), {},
            {}, false };
    }
    static ExploreTurn note(QString text, bool trouble) { return make(Kind::note, std::move(text), trouble); }

    bool operator==(const ExploreTurn&) const = default;
};

} // namespace tovanel
