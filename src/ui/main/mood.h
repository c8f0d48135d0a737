#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace tovanel {

// The animation of the mark: nine levels, all full at first. The animation itself is not built
// yet; every restart shows one frame, so the shell's icon and tooltip follow what changed.
class Mood : public QObject {
    Q_OBJECT

public:
    using Levels = QList<double>;
    using ShellFrame = std::function<void(const Levels&)>;

    explicit Mood(QObject* parent = nullptr);

    const Levels& levels() const { return levels_; }
    bool dancing() const { return dancing_; }
    bool animate() const { return animate_; }
    bool keepingAwake() const { return keepingAwake_; }

    void setDancing(bool on);
    void configure(bool animate, bool keepingAwake);
    // Called at every frame the shell (menu-bar icon) shows.
    void setOnShellFrame(ShellFrame action) { onShellFrame_ = std::move(action); }

private:
    void restart();

    Levels levels_;
    bool dancing_ = false;
    bool animate_ = true;
    bool keepingAwake_ = false;
    bool configured_ = false;
    ShellFrame onShellFrame_;
};

} // namespace tovanel
