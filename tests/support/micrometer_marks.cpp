// Long marks of the micrometer: ink is what is clearly darker than the brightest
// slide nearby; a long mark is a column whose unbroken ink reaches higher than any
// shorter mark's, and its centre is the ink-weighted mean across it.
#include "tests/support/micrometer_marks.h"

#include <algorithm>
#include <cmath>

namespace micrometer {

namespace {

// The largest of n values (every `step` apart) within `r` places of each, in
// linear time (van Herk / Gil-Werman: running maxima of blocks from both ends).
void slidingMax(const int* in, int n, std::ptrdiff_t step, int r, int* out) {
    const int block = 2 * r + 1;
    std::vector<int> left(n), right(n);
    for (int i = 0; i < n; ++i)
        left[i] = (i % block == 0) ? in[i * step] : std::max(left[i - 1], in[i * step]);
    for (int i = n - 1; i >= 0; --i)
        right[i] = (i == n - 1 || (i + 1) % block == 0) ? in[i * step]
                                                        : std::max(right[i + 1], in[i * step]);
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - r), b = std::min(n - 1, i + r);
        out[i * step] = std::max(right[a], left[b]);
    }
}

// The brightest value within `r` pixels along rows, then along columns.
std::vector<int> localBackground(const std::uint8_t* grey, int w, int h, int stride, int r) {
    std::vector<int> in(std::size_t(w) * h), rows(std::size_t(w) * h), out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[std::size_t(y) * w + x] = grey[std::size_t(y) * stride + x];
    for (int y = 0; y < h; ++y)
        slidingMax(in.data() + std::size_t(y) * w, w, 1, r, rows.data() + std::size_t(y) * w);
    for (int x = 0; x < w; ++x)
        slidingMax(rows.data() + x, h, w, r, out.data() + x);
    return out;
}

struct Run {
    int top = 0;
    int length = 0;
};

// The longest vertical stretch of ink in column x; one missing pixel does not
// break it (noise, or a mark that leans a little).
Run longestRun(const std::vector<std::uint8_t>& ink, int w, int h, int x) {
    Run best, cur;
    int gap = 0;
    for (int y = 0; y < h; ++y) {
        if (ink[std::size_t(y) * w + x]) {
            if (cur.length == 0)
                cur.top = y;
            cur.length = y - cur.top + 1;
            gap = 0;
        } else if (cur.length > 0 && ++gap > 1) {
            if (cur.length > best.length)
                best = cur;
            cur = Run{};
            gap = 0;
        }
    }
    return cur.length > best.length ? cur : best;
}

struct Segment {
    int x0 = 0, x1 = 0; // columns, inclusive
    Run run;            // the longest run among its columns
};

} // namespace

double Marks::spacing() const {
    if (marks.size() < 2)
        return 0;
    return (marks.back().x - marks.front().x) / double(marks.size() - 1);
}

Marks findLongMarks(const std::uint8_t* grey, int w, int h, int stride) {
    Marks result;
    if (!grey || w < 16 || h < 16) {
        result.error = "picture too small";
        return result;
    }
    const int r = std::max(6, std::min(w, h) / 40);
    const std::vector<int> bg = localBackground(grey, w, h, stride, r);
    std::vector<int> contrast(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            contrast[std::size_t(y) * w + x] =
                bg[std::size_t(y) * w + x] - grey[std::size_t(y) * stride + x];
    // Ink covers a few per cent of the picture; its strong end sets the scale.
    std::vector<int> sorted(contrast);
    const std::size_t at = sorted.size() - 1 - sorted.size() / 400;
    std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
    const int strong = sorted[at];
    if (strong < 30) {
        result.error = "no ink in the picture";
        return result;
    }
    std::vector<std::uint8_t> ink(contrast.size());
    for (std::size_t i = 0; i < ink.size(); ++i)
        ink[i] = contrast[i] * 100 >= strong * 40;

    std::vector<Run> runs(w);
    int longest = 0;
    for (int x = 0; x < w; ++x) {
        runs[x] = longestRun(ink, w, h, x);
        longest = std::max(longest, runs[x].length);
    }
    // Neighbouring columns of tall ink belong to one mark.
    std::vector<Segment> segments;
    const int tall = std::max(4, longest * 3 / 10);
    for (int x = 0; x < w; ++x) {
        if (runs[x].length < tall)
            continue;
        if (!segments.empty() && segments.back().x1 == x - 1) {
            segments.back().x1 = x;
            if (runs[x].length > segments.back().run.length)
                segments.back().run = runs[x];
        } else {
            segments.push_back(Segment{x, x, runs[x]});
        }
    }
    if (segments.size() < 11) {
        result.error = "fewer than 11 tall marks";
        return result;
    }
    // The eleven long marks stand out together; a stray taller blot does not move
    // the bar, as it is set by the middle one of the eleven tallest.
    std::vector<int> heights;
    for (const Segment& s : segments)
        heights.push_back(s.run.length);
    std::sort(heights.begin(), heights.end(), std::greater<>());
    const int reference = heights[5];
    for (const Segment& s : segments) {
        if (s.run.length * 100 < reference * 85)
            continue;
        // A row a fifth down the mark lies above every shorter mark.
        const int yc = s.run.top + s.run.length / 5;
        double sum = 0, weighted = 0;
        for (int y = std::max(0, yc - 2); y <= std::min(h - 1, yc + 2); ++y)
            for (int x = std::max(0, s.x0 - 2); x <= std::min(w - 1, s.x1 + 2); ++x) {
                const double c = std::max(0, contrast[std::size_t(y) * w + x] - strong / 5);
                sum += c;
                weighted += c * x;
            }
        if (sum > 0)
            result.marks.push_back(Mark{weighted / sum, double(yc)});
    }
    if (result.marks.size() != 11) {
        result.error = "found " + std::to_string(result.marks.size()) + " long marks, not 11";
        return result;
    }
    // Equal steps of ten divisions, or it is not the scale.
    const double step = result.spacing();
    for (std::size_t i = 1; i < result.marks.size(); ++i) {
        const double d = result.marks[i].x - result.marks[i - 1].x;
        if (std::abs(d - step) > 0.1 * step + 1.0) {
            result.error = "long marks not evenly spaced";
            return result;
        }
    }
    return result;
}

} // namespace micrometer
