/*
 * Checks that ComputeActions built from a controller passes each call on with its arguments and
 * hands back the controller's results. A recording double takes the controller's place: calls that
 * act append one text line to a shared list, queries answer with fixed values, and the test
 * compares the whole list at the end, so order and number of calls count too.
 */
#include "app/app_controller.h"
#include "ui/settings/compute_actions.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// The application controller's actions are what the page is given in the program.
[[maybe_unused]] ComputeActions (*const fromController)(AppController&) = &ComputeActions::of<AppController>;

// Stands for the controller: records each call with its arguments in order.
struct Controller {
    QStringList calls;
    void scan(const QUuid&) { calls << "scan"; }
    std::optional<QString> saveProvider(const std::optional<QUuid>& id, const QString& name,
        const QString& address, const QString& key, ProviderAPI api)
    {
        // Joining with '|' makes each argument's position checkable, so swapped name, address and
        // key would show. An absent id is written as "none".
        calls << QStringList { "saveProvider", id ? "id" : "none", name, address, key, api.word() }.join('|');
        return QStringLiteral("problem");
    }
    bool holdsDefault(const QUuid&) const { return true; }
    // Only the model name "d" counts as a default, so the test's "m" must give false, unlike
    // holdsDefault, which answers true.
    bool isDefault(const ModelRef& ref) const { return ref.model == "d"; }
    // arg() formats a bool as a number: true becomes "setProviderOn|1", false would end in 0.
    void setProviderOn(const QUuid&, bool on) { calls << QStringLiteral("setProviderOn|%1").arg(on); }
    void confirmRemoveProvider(const Provider& p) { calls << "confirmRemoveProvider|" + p.name; }
    void setModelEnabled(const ModelRef& ref, bool on)
    {
        calls << QStringLiteral("setModelEnabled|%1|%2").arg(ref.model).arg(on);
    }
    void testNow(const ModelRef& ref) { calls << "testNow|" + ref.model; }
    void markImages(const ModelRef&, const std::optional<ReadsImages>& marked)
    {
        calls << "markImages|" + (marked ? marked->word() : QStringLiteral("none"));
    }
    void setDefault(const ModelRef& ref, bool refining)
    {
        calls << QStringLiteral("setDefault|%1|%2").arg(ref.model).arg(refining);
    }
    void setThinking(const Thinking& level, bool refining)
    {
        calls << QStringLiteral("setThinking|%1|%2").arg(level.word()).arg(refining);
    }
};

TEST(ComputeActionsTest, ForwardEachCallToTheControllerWithItsArguments)
{
    Controller controller;
    const ComputeActions actions = ComputeActions::of(controller);
    const ModelRef ref { QUuid::createUuid(), QStringLiteral("m") };
    Provider provider;
    provider.name = QStringLiteral("P");

    actions.scan(ref.provider);
    EXPECT_EQ(
        actions.saveProvider(std::nullopt, "n", "a", "k", ProviderAPI::anthropic), QStringLiteral("problem"));
    EXPECT_TRUE(actions.holdsDefault(ref.provider));
    EXPECT_FALSE(actions.isDefault(ref));
    actions.setProviderOn(ref.provider, true);
    actions.confirmRemoveProvider(provider);
    actions.setModelEnabled(ref, false);
    actions.testNow(ref);
    actions.markImages(ref, ReadsImages::no);
    // An empty optional must arrive empty rather than as a mark, hence "markImages|none" after
    // "markImages|no".
    actions.markImages(ref, std::nullopt);
    actions.setDefault(ref, true);
    actions.setThinking(Thinking::max, false);
    // The two const queries leave no entry, so eleven calls on actions, without them, come to ten
    // lines here when the provider save is included.
    EXPECT_EQ(controller.calls,
        (QStringList { "scan", "saveProvider|none|n|a|k|anthropic", "setProviderOn|1",
            "confirmRemoveProvider|P", "setModelEnabled|m|0", "testNow|m", "markImages|no", "markImages|none",
            "setDefault|m|1", "setThinking|max|0" }));
}

} // namespace
} // namespace tovanel
