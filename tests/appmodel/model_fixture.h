#pragma once

#include "fake_clock.h"
#include "model/app_model.h"
#include "store/store.h"
#include "store/symmetric_key.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tovanel::testing {

// A real store in a temporary folder on a fake clock. The fake clock never fires the store's
// delayed writer by itself, so documents reach the disk only when written() flushes: a test sees
// which documents an operation handed to the store, and what they hold, the way the next run
// would read them.
class Disk {
public:
    Disk()
        : store_(dir_.path(), *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, 'k')), clock_)
    {
    }

    Store& store() { return store_; }

    // Leaves documents as an earlier run would have.
    void keep(const QList<Project>& projects)
    {
        store_.save(QStringLiteral("projects"), projects);
        store_.flush();
    }
    void keep(const Settings& settings)
    {
        store_.save(QStringLiteral("settings"), settings);
        store_.flush();
    }
    // Leaves a document's bytes as another version would have written them.
    void keepBytes(const QString& name, const QByteArray& plain)
    {
        store_.saveEncoded(name, plain);
        store_.flush();
    }

    // A model made from what the disk holds. The documents it loaded are taken off the disk, so
    // that written() tells only what the model saved.
    std::unique_ptr<AppModel> open()
    {
        auto model = std::make_unique<AppModel>(&store_);
        takeDocuments();
        return model;
    }

    // The documents handed to the store since the last call, sorted by name. What they held is
    // kept in lastProjects() and lastSettings().
    QStringList written()
    {
        store_.flush();
        const QStringList names = takeDocuments();
        if (names.contains(QStringLiteral("projects")))
            lastProjects_ = read<QList<Project>>(QStringLiteral("projects"));
        if (names.contains(QStringLiteral("settings")))
            lastSettings_ = read<Settings>(QStringLiteral("settings"));
        return names;
    }

    const QList<Project>& lastProjects() const { return lastProjects_; }
    // The plain bytes of a document as the last written() found it; empty when it was not written.
    QByteArray lastBytes(const QString& name) const { return writtenBytes_.value(name); }
    const Settings& lastSettings() const { return lastSettings_; }

    // Leaves a kept snapshot for the behavior and tells whether its folder exists, once the
    // snapshots' thread has done what was asked of it.
    void keepSnapshot(const QUuid& behavior)
    {
        store_.keepSnapshot(QByteArray("png"), behavior, clock_.wallNow());
        store_.waitForWrites();
    }
    bool hasSnapshots(const QUuid& behavior)
    {
        store_.waitForWrites();
        return QFileInfo::exists(store_.snapshotFolder(behavior));
    }

private:
    template <typename T> T read(const QString& name)
    {
        // The files are gone by now; the last flush wrote them from these bytes.
        return decodedFrom<T>(writtenBytes_.value(name));
    }

    template <typename T> static T decodedFrom(const QByteArray& plain)
    {
        auto decoded = decodeJsonBytes<T>(plain);
        if (!decoded) {
            ADD_FAILURE() << "unreadable document: " << decoded.failure().text().toStdString();
            return T {};
        }
        return std::move(decoded).value();
    }

    // Removes the sealed documents from the data folder and keeps their plain bytes.
    QStringList takeDocuments()
    {
        writtenBytes_.clear();
        QDir folder(dir_.path());
        QStringList names;
        const QStringList files = folder.entryList({ QStringLiteral("*.sealed") }, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QString name = QFileInfo(file).completeBaseName();
            names.append(name);
            store_.loadDocument(name, [&](const QByteArray& plain) {
                writtenBytes_.insert(name, plain);
                return true;
            });
            QFile::remove(folder.filePath(file));
        }
        return names;
    }

    QTemporaryDir dir_;
    FakeClock clock_;
    Store store_;
    QMap<QString, QByteArray> writtenBytes_;
    QList<Project> lastProjects_;
    Settings lastSettings_;
};

// Test cases print as their label; bring it in with `using testing::PrintTo;` beside the cases.
template <typename Case>
requires requires(const Case& c)
{
    c.label;
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

inline Behavior behaviorNamed(const QString& name, BehaviorKind kind = BehaviorKind::translation)
{
    Behavior behavior;
    behavior.id = QUuid::createUuid();
    behavior.name = name;
    behavior.kind = kind;
    return behavior;
}

inline Project projectNamed(const QString& name, QList<Behavior> behaviors = {}, bool isOpen = true)
{
    Project project;
    project.id = QUuid::createUuid();
    project.name = name;
    project.isOpen = isOpen;
    project.behaviors = std::move(behaviors);
    return project;
}

} // namespace tovanel::testing
