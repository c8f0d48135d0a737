#pragma once

#include "exploring/explore_host.h"

#include <QPointer>

#include <functional>

namespace tovanel {

class AppController;

// The running program as the exploration sees it: the controller's model, engine, records and
// model access, and its acting path.
class ExploringHost final : public ExploreHost {
public:
    explicit ExploringHost(AppController& controller);

    AppModel& model() override;
    Engine& engine() override;
    Records& records() override;
    Clock& clock() override;
    QCoro::Task<Result<QString, ChatFailure>> ask(QString asker, ModelRef ref, Thinking thinking,
        QList<ChatTurn> turns, double timeoutSeconds, Turn turn, std::optional<double> temperature,
        CancelToken cancel) override;
    qint64 nextSequence() override;
    bool mayAct() const override;
    void askForAccessibility() override;
    void runExploring(const Commands::Parsed& command, const Behavior& behavior,
        std::function<void(const Said&)> finish) override;
    void saveInstructions(const QUuid& behavior, const QString& text) override;

private:
    AppController& controller_;
    qint64 sequence_ = 0;
};

} // namespace tovanel
