#include "core/sstv/receiver/LineSolver.h"

#include <algorithm>
#include <cmath>

namespace sstv::rx {

LineSolver::LineSolver(std::vector<double> boundaries) : m_edges(std::move(boundaries))
{
    if (m_edges.size() < 2)
        return;
    m_first = int(std::floor(m_edges.front()));
    m_count = std::max(0, int(std::ceil(m_edges.back())) - m_first);
}

int LineSolver::firstInterval() const
{
    return m_first;
}

int LineSolver::intervalCount() const
{
    return m_count;
}

template <class Visit>
void LineSolver::eachStep(const std::vector<double> &steps, const std::vector<double> &weights,
                          Visit visit) const
{
    const int n = int(m_edges.size()) - 1;
    int s = 0; // the first piece the interval meets
    for (int i = 0; i < m_count && i < int(steps.size()); ++i) {
        const double w = i < int(weights.size()) ? weights[size_t(i)] : 1.0;
        if (!(w > 0.0) || !std::isfinite(steps[size_t(i)]))
            continue;
        const double lo = m_first + i, hi = lo + 1.0;
        while (s < n && m_edges[size_t(s + 1)] <= lo)
            ++s;
        visit(i, w, s, lo, hi);
    }
}

std::vector<double> LineSolver::solve(const std::vector<double> &steps,
                                      const std::vector<double> &weights) const
{
    const int n = int(m_edges.size()) - 1;
    if (n <= 0)
        return {};
    // The normal equations as a band: every interval ties the pieces it overlaps, which follow
    // each other; the band's half width is the most pieces one interval meets, less one.
    // That is the most inner edges (edges[1] .. edges[n - 1]) strictly inside one interval
    // (lo, lo + 1): one pass over the edges, which rise.
    int width = 1;
    {
        int inside = 0;
        double bucket = 0.0;
        for (int j = 1; j < n; ++j) {
            const double e = m_edges[size_t(j)];
            const double lo = std::floor(e);
            if (!(e > lo)) // on a sample's boundary: inside no interval
                continue;
            inside = inside > 0 && lo == bucket ? inside + 1 : 1;
            bucket = lo;
            width = std::max(width, inside);
        }
    }
    const int band = width + 1; // band[s][d]: row s, column s + d
    std::vector<double> a(size_t(n) * size_t(band), 0.0);
    std::vector<double> rhs(size_t(n), 0.0);
    auto at = [&](int row, int d) -> double & { return a[size_t(row) * size_t(band) + size_t(d)]; };
    std::vector<double> overlap(size_t(band), 0.0);
    double total = 0.0;
    if (band == 2) {
        // No two inner edges within one interval (pieces longer than a sample, the common case):
        // an interval meets one piece or two neighbours. The same sums as below, in the same
        // order, without the general loops.
        eachStep(steps, weights, [&](int i, double w, int s, double lo, double hi) {
            total += w;
            if (s >= n || !(m_edges[size_t(s)] < hi))
                return;
            const double step = steps[size_t(i)];
            const double first =
                std::min(hi, m_edges[size_t(s + 1)]) - std::max(lo, m_edges[size_t(s)]);
            rhs[size_t(s)] += w * first * step;
            at(s, 0) += w * first * first;
            if (s + 1 >= n || !(m_edges[size_t(s + 1)] < hi))
                return;
            const double second =
                std::min(hi, m_edges[size_t(s + 2)]) - std::max(lo, m_edges[size_t(s + 1)]);
            at(s, 1) += w * first * second;
            rhs[size_t(s + 1)] += w * second * step;
            at(s + 1, 0) += w * second * second;
        });
    } else {
        eachStep(steps, weights, [&](int i, double w, int s, double lo, double hi) {
            int count = 0;
            for (int e = s; e < n && m_edges[size_t(e)] < hi && count < band; ++e, ++count)
                overlap[size_t(count)] =
                    std::min(hi, m_edges[size_t(e + 1)]) - std::max(lo, m_edges[size_t(e)]);
            for (int p = 0; p < count; ++p) {
                if (s + p >= n)
                    break;
                rhs[size_t(s + p)] += w * overlap[size_t(p)] * steps[size_t(i)];
                for (int q = p; q < count && s + q < n; ++q)
                    at(s + p, q - p) += w * overlap[size_t(p)] * overlap[size_t(q)];
            }
            total += w;
        });
    }
    // The pull towards the neighbours: a billionth of what a step weighs on average.
    const double pull = 1e-9 * std::max(total / std::max(1, n), 1e-12);
    for (int r = 0; r + 1 < n; ++r) {
        at(r, 0) += pull;
        at(r + 1, 0) += pull;
        at(r, 1) -= pull;
    }
    at(0, 0) += pull; // the whole line held too, in case no step reaches it
    // Cholesky within the band, the factor written over the band.
    for (int r = 0; r < n; ++r) {
        double diag = at(r, 0);
        for (int k = std::max(0, r - band + 1); k < r; ++k)
            diag -= at(k, r - k) * at(k, r - k);
        diag = diag > 1e-300 ? std::sqrt(diag) : 1e-150;
        at(r, 0) = diag;
        for (int d = 1; d < band && r + d < n; ++d) {
            double v = at(r, d);
            for (int k = std::max(0, r + d - band + 1); k < r; ++k)
                v -= at(k, r - k) * at(k, r + d - k);
            at(r, d) = v / diag;
        }
    }
    std::vector<double> x(rhs);
    for (int r = 0; r < n; ++r) {
        double v = x[size_t(r)];
        for (int k = std::max(0, r - band + 1); k < r; ++k)
            v -= at(k, r - k) * x[size_t(k)];
        x[size_t(r)] = v / at(r, 0);
    }
    for (int r = n - 1; r >= 0; --r) {
        double v = x[size_t(r)];
        for (int d = 1; d < band && r + d < n; ++d)
            v -= at(r, d) * x[size_t(r + d)];
        x[size_t(r)] = v / at(r, 0);
    }
    return x;
}

std::vector<double> LineSolver::stepsOf(const std::vector<double> &x) const
{
    std::vector<double> steps(size_t(m_count), 0.0);
    const int n = int(m_edges.size()) - 1;
    if (n <= 0 || int(x.size()) != n)
        return steps;
    int s = 0;
    for (int i = 0; i < m_count; ++i) {
        const double lo = m_first + i, hi = lo + 1.0;
        while (s < n && m_edges[size_t(s + 1)] <= lo)
            ++s;
        double step = 0.0;
        for (int e = s; e < n && m_edges[size_t(e)] < hi; ++e)
            step += x[size_t(e)] *
                    (std::min(hi, m_edges[size_t(e + 1)]) - std::max(lo, m_edges[size_t(e)]));
        steps[size_t(i)] = step;
    }
    return steps;
}

LineSolver::ShiftSums LineSolver::shiftSums(const std::vector<double> &steps,
                                            const std::vector<double> &weights,
                                            const std::vector<double> &x) const
{
    ShiftSums sums;
    const int n = int(m_edges.size()) - 1;
    if (n <= 0 || int(x.size()) != n)
        return sums;
    eachStep(steps, weights, [&](int i, double w, int s, double lo, double hi) {
        double predicted = 0.0, slope = 0.0;
        for (int e = s; e < n && m_edges[size_t(e)] < hi; ++e) {
            predicted += x[size_t(e)] *
                         (std::min(hi, m_edges[size_t(e + 1)]) - std::max(lo, m_edges[size_t(e)]));
            // An edge inside the interval moved later gives the piece before it more of it.
            if (e + 1 < n && m_edges[size_t(e + 1)] < hi)
                slope += x[size_t(e)] - x[size_t(e + 1)];
        }
        sums.num += w * slope * (steps[size_t(i)] - predicted);
        sums.den += w * slope * slope;
    });
    return sums;
}

} // namespace sstv::rx
