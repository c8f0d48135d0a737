#pragma once

#include <QObject>

namespace tovanel {

// The reply being written in the main window for one translation behavior. Its fields come with
// the translation views; the application controller only keeps one per behavior.
class Reply : public QObject {
    Q_OBJECT

public:
    explicit Reply(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};

} // namespace tovanel
