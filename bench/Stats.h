// Small summaries of a list of samples.
#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace bench {

// Takes its own copy, so sorting leaves the caller's order alone. An empty list gives 0. An even
// count averages the middle pair: 1, 2, 4, 10 gives 3.
template <typename T>
double Median(std::vector<T> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
}

template <typename T>
double Max(const std::vector<T>& v) {
    return v.empty() ? 0 : double(*std::max_element(v.begin(), v.end()));
}

template <typename T>
double Min(const std::vector<T>& v) {
    return v.empty() ? 0 : double(*std::min_element(v.begin(), v.end()));
}

// The sum is built in T and turned into a double afterwards.
template <typename T>
double Mean(const std::vector<T>& v) {
    return v.empty() ? 0 : double(std::accumulate(v.begin(), v.end(), T{})) / double(v.size());
}

}  // namespace bench
