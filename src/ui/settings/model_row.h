#pragma once

#include "compute/compute.h"
#include "compute/provider.h"
#include "model/app_model.h"
#include "model/settings.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;

namespace tovanel {

class Checkbox;
class PlainLabel;
struct ComputeActions;

// One model of a switched-on provider on the model settings page: whether it may be used, whether
// it is one of the two defaults, and what is known of its picture reading, which the user can
// correct or test again. It keeps nothing of its own between updates.
class ModelRow : public QWidget {
    Q_OBJECT

public:
    // `actions` must outlive the row.
    ModelRow(const ComputeActions* actions, QWidget* parent = nullptr);

    // Shows the entry as the page last drew it, with the settings' defaults and the model's
    // picture-test state of this run.
    void show(const Provider& provider, const ModelEntry& entry, const Settings& settings,
        const std::optional<ProbeState>& probe);

    ModelRef ref() const { return ref_; }

    // The picture-reading text: the test under way or failed, else the verdict and where it came
    // from, and a note when the last scan did not list the model.
    static QString known(const ModelEntry& entry, const std::optional<ProbeState>& probe);
    static QColor knownColour(const ModelEntry& entry, const std::optional<ProbeState>& probe);

    // The parts, for tests and the screenshot tool.
    Checkbox* enabledBox() const { return enabled_; }
    QString idText() const;
    bool showsDefaultTag() const;
    bool showsRefiningTag() const;
    QString knownText() const;
    QAbstractButton* knownButton() const;
    QMenu* knownMenu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class KnownButton;

    const ComputeActions* actions_;
    ModelRef ref_;
    Checkbox* enabled_ = nullptr;
    PlainLabel* id_ = nullptr;
    QLabel* defaultTag_ = nullptr;
    QLabel* refiningTag_ = nullptr;
    KnownButton* knownButton_ = nullptr;
    QMenu* menu_ = nullptr;
};

} // namespace tovanel
