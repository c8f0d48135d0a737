#include "training/training.h"

#include "compute/chat_turn.h"
#include "engine/act_texts.h"
#include "engine/engine.h"
#include "flags/flag_prompts.h"
#include "flags/flag_value.h"
#include "identification/identifier.h"
#include "model/app_model.h"
#include "text/l10n.h"
#include "training/training_services.h"
#include "translation/reader.h"

#include <QCoroTask>
#include <QImage>

#include <algorithm>

namespace tovanel {

namespace {

QString notInShape(const QString& answer)
{
    return L10n::text(QStringLiteral("The answer was not in the shape asked:")) + u'\n' + answer;
}

} // namespace

void Training::analysisFailed(const L10n::Value& reason)
{
    setAnalyzing(false);
    note(L10n::text(QStringLiteral("AI: Analyze did not answer: {reason}"),
             { { QStringLiteral("reason"), reason } }),
        true, true);
}

QCoro::Task<std::optional<QString>> Training::answerOf(
    QPointer<Training> self, ModelRef model, Thinking thinking, QList<ChatTurn> turns, CancelToken cancel)
{
    if (!self)
        co_return std::nullopt;
    const Result<QString, ChatFailure> result
        = co_await self->request(self->asker(L10n::text(QStringLiteral("AI: Analyze"))), std::move(model),
            thinking, std::move(turns), thinking.refiningSeconds(), cancel);
    if (!self || cancel.isCancelled())
        co_return std::nullopt;
    if (!result) {
        self->analysisFailed(result.failure().detail());
        co_return std::nullopt;
    }
    self->setAnalyzing(false);
    co_return result.value();
}

void Training::analyze()
{
    if (isWorking())
        return;
    const std::optional<Shot> shot = shownShot();
    if (!shot || !services_->model)
        return;
    const Settings settings = services_->model->settings();
    if (!settings.behaviorsDefault)
        return;
    if (QImage::fromData(shot->png).isNull())
        return;
    const ModelRef model = *settings.behaviorsDefault;
    if (kind_ == BehaviorKind::identification) {
        analyzeIdentification(*shot, model);
        return;
    }

    setAnalyzing(true);
    QList<Line> recent;
    if (const std::optional<Behavior> stored = services_->model->behavior(mode_.behaviorID())) {
        const QList<Line>& lines = stored->record.lines;
        recent = lines.mid(std::max<qsizetype>(0, lines.size() - Reader::recentLines));
    }
    const QList<FlagSpec> publishes = publishesNow();
    QList<ChatTurn> turns = Reader::turns(
        instructions_.get(), recent, settings.mainLanguage, shot->png, flagLines(asIf()), publishes);
    const CancelToken cancel = startWork();
    Waits::Held held
        = wait(L10n::text(QStringLiteral("Reading the snapshot…")), cancel, [this] { setAnalyzing(false); });
    reading(QPointer<Training>(this), model, settings.thinking(model, false), std::move(turns), publishes,
        cancel, std::move(held));
}

Detached Training::reading(QPointer<Training> self, ModelRef model, Thinking thinking, QList<ChatTurn> turns,
    QList<FlagSpec> publishes, CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self)
        co_return;
    const std::optional<QString> result = co_await answerOf(self, model, thinking, std::move(turns), cancel);
    if (!result)
        co_return;
    const std::optional<ReaderAnswer> answer = Reader::parseWithFlags(*result);
    TrainTurn turn;
    turn.kind = TrainTurn::Kind::analyze;
    if (!answer) {
        turn.text = notInShape(*result);
        self->append(std::move(turn));
        co_return;
    }
    const Training& training = *self;
    const Said text = Said::make([&] {
        QStringList lines;
        if (answer->lines.isEmpty())
            lines.append(L10n::text(QStringLiteral("Nothing read.")));
        for (const ReadLine& line : answer->lines)
            lines.append(describe(line));
        lines += publishedText(answer->flags, publishes);
        lines += training.asIfNote();
        return lines.join(u'\n');
    });
    turn.text = text.shown;
    self->append(std::move(turn));
    self->pendingAnalysis_ = text.english;
}

void Training::analyzeIdentification(const Shot& shot, const ModelRef& model)
{
    const std::optional<ModelRef> refining = ref();
    if (!refining)
        return;
    setAnalyzing(true);
    const Thinking thinking = services_->model->settings().thinking(model, false);
    const CancelToken cancel = startWork();
    Waits::Held held
        = wait(L10n::text(QStringLiteral("Reading the snapshot…")), cancel, [this] { setAnalyzing(false); });
    looking(QPointer<Training>(this), instructions_.get(), shot, *refining, model, thinking, cancel,
        std::move(held));
}

Detached Training::looking(QPointer<Training> self, QString from, Shot shot, ModelRef refining,
    ModelRef model, Thinking thinking, CancelToken cancel, [[maybe_unused]] Waits::Held held)
{
    if (!self)
        co_return;
    std::optional<Compiled> compiled;
    if (self->compiled() && self->compiled()->source == from)
        compiled = self->compiled();

    if (!compiled && !from.trimmed().isEmpty()) {
        const QPointer<Engine> engine = self->services_->engine;
        if (!engine) {
            self->setAnalyzing(false);
            co_return;
        }
        const Result<Compiled, CompileFailure> made = co_await engine->compile(from, refining,
            self->thinking(), self->asker(L10n::text(QStringLiteral("training"))), self->projectID(),
            self->mode_.behaviorID(), cancel);
        if (!self)
            co_return;
        if (!made) {
            if (cancel.isCancelled())
                co_return;
            self->analysisFailed(made.failure().why);
            co_return;
        }
        // Rules of words the instructions no longer hold would stand in for the newer ones.
        if (self->instructions() == from)
            self->setCompiled(made.value());
        if (cancel.isCancelled())
            co_return;
        compiled = made.value();
    } else if (cancel.isCancelled()) {
        co_return;
    }

    const QStringList flags = self->flagLines(self->asIf());
    const bool flagsOnly = compiled && compiled->rules.isEmpty() && !compiled->publishes.isEmpty();
    const QList<FlagSpec> publishes = compiled ? compiled->publishes : QList<FlagSpec>();
    QList<ChatTurn> turns = flagsOnly
        ? Identifier::flagsOnly(compiled->sentences, shot.png, flags, publishes)
        : Identifier::turns(compiled ? compiled->forReading() : from, shot.png, flags, publishes);
    const std::optional<QString> result = co_await answerOf(self, model, thinking, std::move(turns), cancel);
    if (!result)
        co_return;

    TrainTurn turn;
    turn.kind = TrainTurn::Kind::analyze;
    const Training& training = *self;
    Said text;
    if (flagsOnly) {
        const std::optional<QJsonObject> values = FlagPrompts::flagsAnswer(*result);
        if (!values) {
            turn.text = notInShape(*result);
            self->append(std::move(turn));
            co_return;
        }
        text = Said::make(
            [&] { return (publishedText(values, publishes) + training.asIfNote()).join(u'\n'); });
        self->setAnalysis(Analysis { shot.id, {} });
    } else {
        const std::optional<IdentifierAnswer> answer = Identifier::parseWithFlags(*result);
        if (!answer) {
            turn.text = notInShape(*result);
            self->append(std::move(turn));
            co_return;
        }
        self->setAnalysis(Analysis { shot.id, answer->found });
        const QHash<QString, FlagValue> asIf = self->asIf();
        text = Said::make([&] { return training.lookText(answer->found, compiled, asIf, answer->flags); });
    }
    turn.text = text.shown;
    self->append(std::move(turn));
    self->pendingAnalysis_ = text.english;
}

QString Training::lookText(const QList<Found>& found, const std::optional<Compiled>& compiled,
    const QHash<QString, FlagValue>& asIf, const std::optional<QJsonObject>& flags) const
{
    QStringList lines;
    if (found.isEmpty())
        lines.append(L10n::text(QStringLiteral("Nothing found.")));
    for (const Found& object : found) {
        QString line = describe(object, compiled);
        if (compiled && object.rule >= 1 && object.rule <= compiled->rules.size()) {
            const Rule& rule = compiled->rules.at(object.rule - 1);
            if (!rule.requires_.isEmpty()) {
                // A flag that cannot be judged yet holds the rule back as surely as one that fails.
                const std::optional<bool> met = services_->engine
                    ? services_->engine->requirementsMet(rule, mode_.behaviorID(), projectID(), asIf)
                    : std::nullopt;
                line += QStringLiteral(" · ")
                    + (met == true ? L10n::text(QStringLiteral("its requirements hold"))
                                   : L10n::text(QStringLiteral("held: only if {conditions}"),
                                       { { QStringLiteral("conditions"), ActTexts::conditions(rule) } }));
            }
        }
        lines.append(line);
    }
    lines += publishedText(flags, compiled ? compiled->publishes : QList<FlagSpec>());
    lines += asIfNote();
    if (compiled) {
        const bool english = L10n::english() && compiled->notUsedEnglish
            && compiled->notUsedEnglish->size() == compiled->notUsed.size();
        for (qsizetype i = 0; i < compiled->notUsed.size(); ++i)
            lines.append(L10n::text(QStringLiteral("Not used from its instructions: {line}"),
                { { QStringLiteral("line"),
                    english ? compiled->notUsedEnglish->at(i) : compiled->notUsed.at(i) } }));
    }
    if (const std::optional<QUuid> id = mode_.behaviorID(); id && services_->model) {
        const std::optional<Behavior> stored = services_->model->behavior(*id);
        const QList<Rule> used = compiled ? compiled->rules : QList<Rule>();
        if (stored && stored->compiled && stored->compiled->rules != used) {
            QStringList rules;
            for (qsizetype i = 0; i < stored->compiled->rules.size(); ++i)
                rules.append(QString::number(i + 1) + QStringLiteral(". ")
                    + stored->compiled->rules.at(i).description());
            lines.append(
                L10n::text(QStringLiteral("It runs other rules until these instructions are saved: {rules}"),
                    { { QStringLiteral("rules"), rules.join(QStringLiteral("; ")) } }));
        }
    }
    return lines.join(u'\n');
}

QString Training::describe(const ReadLine& line)
{
    QString head = (line.name.isEmpty() ? L10n::text(QStringLiteral("(no writer)")) : line.name)
        + QStringLiteral(" · ") + line.language;
    if (!line.group.isEmpty())
        head += QStringLiteral(" · ") + L10n::text(QStringLiteral("group")) + u' ' + line.group;
    if (!line.rule.isEmpty())
        head += QStringLiteral(" · ") + L10n::text(QStringLiteral("rule")) + QStringLiteral(": ") + line.rule;
    QString body = QStringLiteral("  ") + line.original;
    if (!line.translation.isEmpty() && line.translation != line.original)
        body += QStringLiteral(" → ") + line.translation;
    return head + u'\n' + body;
}

QString Training::describe(const Found& found, const std::optional<Compiled>& compiled)
{
    const L10n::Values values { { QStringLiteral("object"), found.name },
        { QStringLiteral("number"), found.rule } };
    if (found.rule < 1)
        return L10n::text(QStringLiteral("{object} · no rule"), values);
    if (compiled && found.rule <= compiled->rules.size()) {
        const Rule& rule = compiled->rules.at(found.rule - 1);
        L10n::Values withAction = values;
        withAction.insert(QStringLiteral("action"),
            rule.steps.isEmpty() ? L10n::text(QStringLiteral("nothing")) : ActTexts::action(rule));
        return L10n::text(QStringLiteral("{object} · rule {number} · would {action}"), withAction);
    }
    return L10n::text(QStringLiteral("{object} · rule {number}"), values);
}

QStringList Training::publishedText(const std::optional<QJsonObject>& flags, const QList<FlagSpec>& specs)
{
    if (specs.isEmpty())
        return {};
    const QMap<QString, FlagValue> values = FlagPrompts::values(flags, specs);
    QStringList lines { L10n::text(QStringLiteral("It would publish:")) };
    for (const FlagSpec& spec : specs) {
        const auto value = values.constFind(spec.name);
        lines.append(QStringLiteral("  ") + spec.name + QStringLiteral(": ")
            + (value != values.cend() ? value->text() : L10n::text(QStringLiteral("not read"))));
    }
    return lines;
}

} // namespace tovanel
