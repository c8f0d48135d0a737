#pragma once

#include "../exploring/exploration_fixture.h"

#include "ui/exploring/explore_view.h"

#include <QApplication>

#include <memory>

namespace tovanel {

// The exploring window's content over a fake exploration: a real model, engine and records, and a
// model that answers from a script.
class ExploreViewFixture : public ExplorationFixture {
protected:
    explicit ExploreViewFixture(bool withStore = true)
        : ExplorationFixture(withStore)
    {
    }

    void TearDown() override
    {
        view.reset();
        exploration.reset();
    }

    ExploreView& show(const ExploreLevel& level)
    {
        explore(level);
        ExploreView::Around around;
        around.model = &model();
        around.engine = &engine();
        around.showMainWindow = [this] { ++mainWindowShown; };
        around.openSettings = [this] { ++settingsOpened; };
        around.stopExploring = [this] { ++stopped; };
        view = std::make_unique<ExploreView>(exploration.get(), around);
        view->resize(1000, 680);
        view->show();
        settle();
        return *view;
    }

    // Lets deferred redraws and deletions run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    std::unique_ptr<ExploreView> view;
    int mainWindowShown = 0;
    int settingsOpened = 0;
    int stopped = 0;
};

// The colour a label's text is drawn in.
inline QColor inkOf(const QWidget* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace tovanel
