#pragma once

#include <vector>

namespace sstv::rx {

// The frequency of every piece of a line whose boundaries are known, from the phase steps of a
// sampled track: a track's phase moves by the integral of the frequency between two samples, so
// that the step over sample interval j (the track's time [j, j + 1)) is the sum, over the pieces
// it overlaps, of each piece's frequency times the overlap. With pieces at least a sample long an
// interval overlaps two pieces at most, and the least-squares frequencies of all the pieces are
// the solution of a small banded (tridiagonal) system: a piecewise-constant frequency comes back
// exactly, its sharpest edges included, whatever the sample rate.
class LineSolver
{
public:
    // boundaries: the pieces' edges in track samples, rising (n + 1 edges for n pieces).
    explicit LineSolver(std::vector<double> boundaries);

    // The first and the last track interval the line overlaps: steps[i] is the step over interval
    // firstInterval() + i, in radians; weights[i] how much it is believed (0: not at all).
    int firstInterval() const;
    int intervalCount() const;

    // The frequency of every piece in radians a track sample. Pieces no step reaches come out as
    // their neighbours (a small pull of every piece towards its neighbours keeps the system
    // solvable whatever the steps; it is far below what any measured step weighs).
    std::vector<double> solve(const std::vector<double> &steps,
                              const std::vector<double> &weights) const;

    // The steps the pieces' frequencies x (radians a track sample) make over every interval.
    std::vector<double> stepsOf(const std::vector<double> &x) const;

    // How far every edge would move (in track samples, all by the same) to fit the steps best
    // with the pieces' frequencies x as solved: one Gauss-Newton step, as the sums of the
    // residuals against the steps' change with the shift (num) and of that change squared (den).
    struct ShiftSums
    {
        double num = 0.0, den = 0.0;
    };
    ShiftSums shiftSums(const std::vector<double> &steps, const std::vector<double> &weights,
                        const std::vector<double> &x) const;

private:
    // Every interval with a step to believe: its index, weight, the first piece it meets and its
    // ends, in order.
    template <class Visit>
    void eachStep(const std::vector<double> &steps, const std::vector<double> &weights,
                  Visit visit) const;

    std::vector<double> m_edges;
    int m_first = 0;
    int m_count = 0;
};

} // namespace sstv::rx
