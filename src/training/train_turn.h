#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovanel {

// One entry of the training conversation: shown in the transcript, replayed to the model, or both.
// Memory only.
struct TrainTurn {
    class Kind {
    public:
        enum class Case {
            // A line the system adds: an outcome, a refusal, a failure, a command's report.
            note,
            // A message the user sent.
            user,
            // An answer of the model, or the placeholder while one is awaited.
            model,
            // What "AI: Analyze" read.
            analyze,
            // Sent to the model in the user's name, never shown: a new behavior's opening request.
            hidden,
        };
        using enum Case;

        constexpr Kind() = default;
        constexpr Kind(Case c)
            : case_(c)
        {
        }
        static constexpr Kind noteWith(bool trouble) { return Kind(Case::note, trouble); }

        constexpr Case kind() const { return case_; }
        // A note of a failure or refusal, shown in the trouble style.
        constexpr bool trouble() const { return trouble_; }
        constexpr bool operator==(const Kind&) const = default;

    private:
        constexpr Kind(Case c, bool trouble)
            : case_(c)
            , trouble_(trouble)
        {
        }
        Case case_ = Case::note;
        bool trouble_ = false;
    };

    QUuid id = QUuid::createUuid();
    Kind kind;
    QString text;
    // The model's question to the user; model turns only.
    QString question;
    // The PNG that goes to the model with a user or hidden turn.
    std::optional<QByteArray> image;
    // The placeholder that stands at the end while an answer is awaited.
    bool working = false;
    // The model's answer exactly as received, replayed in place of the shown text.
    std::optional<QString> answer;
    // A note of a turn that failed: the transcript offers the way to Settings beside it, or to
    // ask once more.
    bool offersSettings = false;
    bool offersRetry = false;
    // The outcome of something the user asked for (AI: Analyze, Compile instructions): shown
    // wherever the reader was, as their own message is.
    bool asked = false;

    bool operator==(const TrainTurn&) const = default;
};

} // namespace tovanel
