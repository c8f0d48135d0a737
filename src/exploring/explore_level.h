#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace tovanel {

// What an exploration looks at: one project, one behavior, or the whole system. Never stored
// itself; its key names its settings and its records.
class ExploreLevel {
public:
    enum class Kind { project, behavior, system };

    static ExploreLevel project(const QUuid& id) { return ExploreLevel(Kind::project, id); }
    static ExploreLevel behavior(const QUuid& id) { return ExploreLevel(Kind::behavior, id); }
    static ExploreLevel system() { return ExploreLevel(Kind::system, QUuid()); }

    Kind kind() const { return kind_; }
    // The project's or behavior's id; null for the system level.
    const QUuid& id() const { return id_; }

    // "project:<ID>", "behavior:<ID>" (the id's upper-case text) or "system".
    QString key() const;

    bool operator==(const ExploreLevel&) const = default;

private:
    ExploreLevel(Kind kind, const QUuid& id)
        : kind_(kind)
        , id_(id)
    {
    }

    Kind kind_ = Kind::system;
    QUuid id_;
};

size_t qHash(const ExploreLevel& level, size_t seed = 0) noexcept;

} // namespace tovanel
