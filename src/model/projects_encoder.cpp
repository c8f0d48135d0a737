#include "model/projects_encoder.h"

#include "base/id_hash.h"
#include "base/json.h"
#include "model/project.h"

#include <QSet>

namespace tovanel {
namespace {

// A project's own fields, encoded with no behaviors: the behaviors' bytes go between the brackets.
// The key sorts first, and a quote inside a text is always escaped, so its first appearance is the
// key itself.
const QByteArray emptyBehaviors = QByteArrayLiteral("\"behaviors\":[]");

} // namespace

QByteArray ProjectsEncoder::encode(const QList<Project>& projects, const Revisions& revisions)
{
    const QMutexLocker lock(&mutex_);
    lastEncoded_ = 0;
    IdSet seen;
    IdSet repeated;
    QByteArray document;
    document.reserve(lastSize_);
    document.append('[');
    for (qsizetype p = 0; p < projects.size(); ++p) {
        const Project& project = projects.at(p);
        if (p > 0)
            document.append(',');
        // What a newer version stored in the project (its own members, behaviors set aside in their
        // places) is written back by the whole encoder, which knows where each goes.
        if (!project.kept.isEmpty()) {
            document.append(encodeJson(project));
            ++lastEncoded_;
            continue;
        }
        Project bare;
        bare.id = project.id;
        bare.name = project.name;
        bare.isOpen = project.isOpen;
        const QByteArray shell = encodeJson(bare);
        const qsizetype at = shell.indexOf(emptyBehaviors);
        if (at < 0) {
            document.append(encodeJson(project));
            ++lastEncoded_;
            continue;
        }
        const qsizetype open = at + emptyBehaviors.size() - 1;
        document.append(shell.constData(), open);
        for (qsizetype b = 0; b < project.behaviors.size(); ++b) {
            const Behavior& behavior = project.behaviors.at(b);
            const quint64 revision = revisions.value(behavior.id, 0);
            if (b > 0)
                document.append(',');
            // A second behavior under the same id (a damaged document) shares its revision but not
            // its content: it is never taken for the first, nor the first for it once one goes.
            if (seen.contains(behavior.id)) {
                repeated.insert(behavior.id);
                document.append(encodeJson(behavior));
                ++lastEncoded_;
                continue;
            }
            seen.insert(behavior.id);
            const auto kept = kept_.constFind(behavior.id);
            if (kept != kept_.constEnd() && kept->revision == revision) {
                document.append(kept->bytes);
                continue;
            }
            QByteArray bytes = encodeJson(behavior);
            ++lastEncoded_;
            document.append(bytes);
            kept_.insert(behavior.id, Kept { revision, std::move(bytes) });
        }
        document.append(shell.constData() + open, shell.size() - open);
    }
    document.append(']');
    // Behaviors that are gone take their bytes with them.
    kept_.removeIf(
        [&](const auto& entry) { return !seen.contains(entry.key()) || repeated.contains(entry.key()); });
    lastSize_ = document.size();
    return document;
}

int ProjectsEncoder::lastEncodedCount() const
{
    const QMutexLocker lock(&mutex_);
    return lastEncoded_;
}

} // namespace tovanel
