#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

namespace tovanel {

// A picture of a training.
struct Shot {
    QUuid id;
    QByteArray png;
    QDateTime time;
    // The training itself sent it.
    bool sentHere = false;

    bool operator==(const Shot&) const = default;
};

// The running training of one behavior, held in AppModel::training(). The conversation itself is
// not here yet: only what the application shell asks of it.
class Training {
public:
    struct Mode {
        enum class Kind {
            // Refining an existing behavior.
            refine,
            // Refining a behavior's settings draft.
            draft,
            // Teaching a new behavior.
            fresh,
        };
        Kind kind = Kind::fresh;
        // The behavior, for refine and draft.
        QUuid behavior;

        static Mode refine(const QUuid& id) { return { Kind::refine, id }; }
        static Mode draft(const QUuid& id) { return { Kind::draft, id }; }
        static Mode fresh() { return { Kind::fresh, {} }; }
        bool operator==(const Mode&) const = default;
    };

    explicit Training(Mode mode)
        : mode_(mode)
    {
    }
    virtual ~Training() = default;

    const Mode& mode() const { return mode_; }
    const QList<Shot>& shots() const { return shots_; }

    // Appends a picture to the training's pictures.
    void add(Shot shot) { shots_.append(std::move(shot)); }

    // Whether leaving may go on: true at once when the conversation holds nothing that is not yet
    // in the instructions, else the user's answer.
    virtual bool confirmLeave() { return true; }

private:
    Mode mode_;
    QList<Shot> shots_;
};

} // namespace tovanel
