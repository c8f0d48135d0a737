#pragma once

#include "model/area.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

// The area picker of a new behavior. The overlays are not built yet: begin() ends as a cancelled
// picker would, so the flows around it already run as they will.
class AreaPicker {
public:
    struct Chosen {
        Area area;
        QByteArray png;
    };
    using Completion = std::function<void(std::optional<Chosen>)>;

    AreaPicker(QString heading, std::optional<QString> step, QString nextLabel)
        : heading_(std::move(heading))
        , step_(std::move(step))
        , nextLabel_(std::move(nextLabel))
    {
    }

    const QString& heading() const { return heading_; }
    const std::optional<QString>& step() const { return step_; }
    const QString& nextLabel() const { return nextLabel_; }

    // Calls completion once: with the chosen area and its picture, or with nothing when cancelled.
    void begin(const std::optional<Area>&, Completion completion) { completion(std::nullopt); }

private:
    QString heading_;
    std::optional<QString> step_;
    QString nextLabel_;
};

} // namespace tovanel
