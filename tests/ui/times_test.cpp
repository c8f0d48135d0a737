#include "text/times.h"

#include "fake_clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Local time nine hours ahead of UTC with no summer time, so a case can tell local days from UTC
// days. Set before main, which hands it to the C library before Qt reads the zone.
[[maybe_unused]] const bool zoneChosen = qputenv("TOVANEL_TEST_TZ", "JST-9");

QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

struct TimesCase {
    const char* name;
    QDateTime now;
    QDateTime date;
    const char* shown;
};

void PrintTo(const TimesCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimesTest : public ::testing::TestWithParam<TimesCase> { };

TEST_P(TimesTest, ChoosesTheFormByCalendarDay)
{
    const TimesCase c = GetParam();
    FakeClock clock;
    clock.setWall(c.now);
    EXPECT_EQ(Times::shortText(c.date, clock), QString::fromUtf8(c.shown));
}

// Local time in the tests is nine hours ahead of UTC (see the test main).
INSTANTIATE_TEST_SUITE_P(Table, TimesTest,
    ::testing::Values(
        TimesCase { "just_after_midnight", local(2026, 6, 15, 12, 0), local(2026, 6, 15, 0, 1), "00:01" },
        TimesCase { "later_today", local(2026, 6, 15, 12, 0), local(2026, 6, 15, 23, 59), "23:59" },
        TimesCase { "yesterday", local(2026, 6, 15, 12, 0), local(2026, 6, 14, 12, 0), "14 Jun 12:00" },
        TimesCase { "this_year", local(2026, 6, 15, 12, 0), local(2026, 2, 3, 9, 30), "3 Feb 09:30" },
        TimesCase { "later_this_year", local(2026, 6, 15, 12, 0), local(2026, 12, 1, 8, 0), "1 Dec 08:00" },
        TimesCase { "last_year_seen_on_new_year", local(2026, 1, 1, 10, 0), local(2025, 12, 31, 23, 59),
            "31 Dec 2025 23:59" },
        TimesCase { "next_year", local(2026, 6, 15, 12, 0), local(2027, 1, 2, 10, 0), "2 Jan 2027 10:00" },
        // 20:00 UTC on the 14th is 05:00 on the 15th here: the day is the local one.
        TimesCase { "utc_date_on_local_day", local(2026, 6, 15, 12, 0),
            QDateTime(QDate(2026, 6, 14), QTime(20, 0), QTimeZone::utc()), "05:00" },
        // The present moment given in UTC is compared in local time as well.
        TimesCase { "utc_now", QDateTime(QDate(2026, 6, 14), QTime(20, 0), QTimeZone::utc()),
            local(2026, 6, 15, 6, 0), "06:00" }),
    [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tovanel
