#pragma once
// Order statistics of the whole-program benchmarks' timings.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvane::BenchStatistics {

// The value at `share` (0.5 the median, 0.9 the 90th percentile) of the sorted values, the nearest
// rank rounded; 0 when there are none.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)))];
}

} // namespace orvane::BenchStatistics
