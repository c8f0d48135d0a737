#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tovanel {

// One running Tovanel per user: two processes would write the same sealed documents. The first
// one listens on a per-user local socket; a later start finds it there, asks it to show its main
// window and leaves.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's name: the application id and the user's id, inside $XDG_RUNTIME_DIR when set.
    static QString socketName();

    // Becomes the running instance, or none when another one runs and was asked to show itself.
    static std::unique_ptr<SingleInstance> claim();

    ~SingleInstance() override;

signals:
    // A later start asked for the main window.
    void reopenRequested();

private:
    explicit SingleInstance(QLocalServer* server);
    void answer();

    QLocalServer* server_ = nullptr;
};

} // namespace tovanel
