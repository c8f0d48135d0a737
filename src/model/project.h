#pragma once

#include "base/json.h"
#include "model/behavior.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace tovanel {

// A named group of behaviors. The document "projects" is the list of them, in the order shown.
struct Project {
    QUuid id;
    // Unique among the projects.
    QString name;
    // Unfolded in the projects list, its behaviors shown under it.
    bool isOpen = true;
    // In the order shown.
    QList<Behavior> behaviors;

    // What a newer version stored here that this one does not read; written back as read.
    JsonKept kept {};

    bool operator==(const Project&) const = default;
};

void readJson(const JsonIn& in, Project& out);
QJsonValue toJson(const Project& value);
// The "projects" document: read as any list is, its projects side by side on the thread pool, as
// it holds every kept line and is read while the user waits for the window.
void readJson(const JsonIn& in, QList<Project>& out);
// The "projects" document from its text: the value, the first failure and the entries set aside
// that parsing the whole and reading it as above give, but each behavior's part of the text parsed
// and read side by side with the others, on threads that end with the read.
template <>
Result<QList<Project>, JsonFailure> decodeJsonBytes<QList<Project>>(
    const QByteArray& utf8, QList<JsonFailure>* setAside);

} // namespace tovanel
