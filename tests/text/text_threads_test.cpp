#include "lang_folder.h"

#include "text/l10n.h"
#include "text/said.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tovanel {
namespace {

// Texts are made on any thread while the interface language changes under them. Each text must
// come out whole in one of the languages, and English mode on one thread must not leak to another.
TEST(TextThreads, MakingTextsWhileTheLanguageChanges)
{
    testing::LangFolder folder;
    testing::writeStandardPacks(folder);
    folder.activate();

    const QString key = QStringLiteral("Could not take a snapshot: {reason}");
    const QString german = QStringLiteral("Keine Aufnahme möglich: x");
    const QString english = QStringLiteral("Could not take a snapshot: x");
    // Arabic is written right to left: its texts that begin with a Latin letter carry the mark.
    const QString rightToLeft = QStringLiteral("\u200F") + english;
    const QStringList filesForms { QStringLiteral("2 files"), QStringLiteral("2 pliki"),
        QStringLiteral("\u200Ftwo") };
    const L10n::Values values { { QStringLiteral("reason"), QStringLiteral("x") } };

    constexpr int makers = 4;
    constexpr int rounds = 2000;
    std::atomic<int> wrong { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < makers; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i) {
                if (t % 2 == 0) {
                    const QString made = L10n::text(key, values);
                    if (made != german && made != english && made != rightToLeft)
                        ++wrong;
                    if (!filesForms.contains(L10n::counted(QStringLiteral("{count} files"), 2)))
                        ++wrong;
                    (void)L10n::locale();
                } else {
                    L10n::EnglishScope inEnglish;
                    if (L10n::text(key, values) != english)
                        ++wrong;
                    if (L10n::counted(QStringLiteral("{count} files"), 2) != QStringLiteral("2 files"))
                        ++wrong;
                    const Said said = Said::make([&] { return L10n::text(key, values); });
                    if (said.english != english
                        || (said.shown != german && said.shown != english && said.shown != rightToLeft))
                        ++wrong;
                    if (!L10n::english())
                        ++wrong;
                }
            }
        });
    }
    go = true;
    const QStringList languages { QStringLiteral("German"), QStringLiteral("Polish"),
        QStringLiteral("Arabic"), QStringLiteral("English") };
    for (int i = 0; i < 400; ++i)
        L10n::use(languages.at(i % languages.size()));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(L10n::english());
}

} // namespace
} // namespace tovanel
