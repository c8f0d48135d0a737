#pragma once

#include <QUuid>

#include <optional>

namespace tovanel {

// The page the main window shows. Never stored.
class Route {
public:
    enum class Page {
        // The settings form of one behavior, editing the model's behavior draft.
        behaviorSettings,
        // The projects list with the selected behavior's pane.
        behaviors,
        settings,
        // The training view of the running training.
        training,
        // The schedule and languages step of a new behavior.
        schedule,
    };

    // The behaviors page.
    Route() = default;

    static Route behaviorSettings(const QUuid& behavior) { return Route(Page::behaviorSettings, behavior); }
    static Route behaviors() { return Route(Page::behaviors, {}); }
    static Route settings() { return Route(Page::settings, {}); }
    static Route training() { return Route(Page::training, {}); }
    static Route schedule() { return Route(Page::schedule, {}); }

    Page page() const { return page_; }
    // The behavior whose settings form is shown; none on every other page.
    std::optional<QUuid> behavior() const
    {
        if (page_ != Page::behaviorSettings)
            return std::nullopt;
        return behavior_;
    }

    // The same page, and for a settings form the same behavior.
    bool operator==(const Route&) const = default;

private:
    Route(Page page, const QUuid& behavior)
        : page_(page)
        , behavior_(behavior)
    {
    }

    Page page_ = Page::behaviors;
    // Null on every page but behaviorSettings, so that plain equality is the equality of routes.
    QUuid behavior_;
};

} // namespace tovanel
