// The middle of a set of measurements taken on a shared machine, where one run can be far off.
#pragma once

#include <QList>

#include <algorithm>

namespace tovanel::bench {

// The upper middle of an even count; 0 for none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace tovanel::bench
