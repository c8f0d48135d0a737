#include "translation/likeness.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tovanel::Likeness {

namespace {

// Pairs of scalars are counted into this many buckets. Two pairs that share a bucket count as
// shared, so the bound that the counts give only ever lets more through, never less.
constexpr int pairBuckets = 1024;
// Below this length the bounded distance costs about what the pair bound does.
constexpr qsizetype pairsFrom = 256;
// A pattern with more 64-bit masks than this (16 MB) is not made; the distance then takes the
// slower road, which needs no masks.
constexpr std::size_t mostMasks = std::size_t(1) << 21;

int pairBucket(char32_t a, char32_t b)
{
    const quint64 mixed = quint64(a) * 0x9E3779B97F4A7C15ull ^ quint64(b) * 0xC2B2AE3D27D4EB4Full;
    return int(mixed >> 54) & (pairBuckets - 1);
}

qsizetype floorDiv(qsizetype a, qsizetype b)
{
    const qsizetype q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qsizetype ceilDiv(qsizetype a, qsizetype b)
{
    return -floorDiv(-a, b);
}

// The largest number of edits at which 1 − d ÷ m still reaches `bar`, found with the very
// expression that similarity computes, so that no rounding can make the two disagree; −1 when no
// number of edits reaches it.
qsizetype mostEdits(qsizetype m, double bar)
{
    const auto reaches = [m, bar](qsizetype d) { return 1.0 - double(d) / double(m) >= bar; };
    if (!reaches(0))
        return -1;
    const double estimate = (1.0 - bar) * double(m);
    qsizetype d = estimate >= double(m) ? m : qsizetype(std::max(0.0, estimate));
    while (d > 0 && !reaches(d))
        --d;
    while (d < m && reaches(d + 1))
        ++d;
    return d;
}

// One column of one block of the bit-parallel edit distance: the vertical differences of 64 rows
// in `plus` and `minus`, the horizontal difference `in` above the block; gives the horizontal
// difference at the row marked by `bottom`.
int advance(quint64& plus, quint64& minus, quint64 equal, int in, quint64 bottom)
{
    const quint64 inNegative = in < 0 ? 1 : 0;
    const quint64 xv = equal | minus;
    equal |= inNegative;
    const quint64 xh = (((equal & plus) + plus) ^ plus) | equal;
    quint64 ph = minus | ~(xh | plus);
    quint64 mh = plus & xh;
    const int out = (ph & bottom) ? 1 : (mh & bottom) ? -1 : 0;
    ph <<= 1;
    mh <<= 1;
    mh |= inNegative;
    ph |= in > 0 ? 1 : 0;
    plus = mh | ~(xv | ph);
    minus = ph & xv;
    return out;
}

// The edit distance row by row within the band of diagonals that `limit` edits can reach,
// stopping once a whole row is beyond `limit`. For patterns too varied for masks.
qsizetype bandedDistance(const QList<char32_t>& x, const QList<char32_t>& y, qsizetype limit)
{
    const qsizetype n = y.size();
    const qsizetype beyond = limit + 1;
    std::vector<qsizetype> previous(std::size_t(n + 1), beyond);
    std::vector<qsizetype> current(std::size_t(n + 1), beyond);
    for (qsizetype j = 0; j <= std::min(n, limit); ++j)
        previous[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= x.size(); ++i) {
        const qsizetype from = std::max<qsizetype>(1, i - limit);
        const qsizetype to = std::min(n, i + limit);
        current[std::size_t(from - 1)] = from == 1 ? std::min(i, beyond) : beyond;
        qsizetype rowLeast = current[std::size_t(from - 1)];
        for (qsizetype j = from; j <= to; ++j) {
            const std::size_t at = std::size_t(j);
            const qsizetype replace = previous[at - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            const qsizetype value = std::min({ previous[at] + 1, current[at - 1] + 1, replace, beyond });
            current[at] = value;
            rowLeast = std::min(rowLeast, value);
        }
        if (to < n)
            current[std::size_t(to + 1)] = beyond;
        if (rowLeast > limit)
            return beyond;
        std::swap(previous, current);
    }
    return previous[std::size_t(n)];
}

} // namespace

struct Text::Pattern {
    int blocks = 0;
    // Scalars of the text get numbers 0 to ids − 1; every other scalar is `ids`.
    int ids = 0;
    std::array<int, 256> low {};
    QHash<char32_t, int> high;
    // For each number, the rows of each block where the text holds that scalar.
    std::vector<quint64> equal;

    int id(char32_t c) const
    {
        if (c < 256)
            return low[c];
        return high.value(c, ids);
    }
};

Text::Text(QList<char32_t> scalars)
    : scalars_(std::move(scalars))
{
}

Text::~Text() = default;
Text::Text(Text&&) noexcept = default;
Text& Text::operator=(Text&&) noexcept = default;

const std::vector<quint32>* Text::pairs() const
{
    if (!pairsMade_) {
        pairsMade_ = true;
        if (scalars_.size() >= pairsFrom) {
            pairs_.assign(pairBuckets, 0);
            for (qsizetype i = 1; i < scalars_.size(); ++i)
                ++pairs_[std::size_t(pairBucket(scalars_[i - 1], scalars_[i]))];
        }
    }
    return pairs_.empty() ? nullptr : &pairs_;
}

const Text::Pattern* Text::pattern() const
{
    if (patternMade_)
        return pattern_.get();
    patternMade_ = true;
    auto made = std::make_unique<Pattern>();
    made->low.fill(-1);
    for (const char32_t c : scalars_) {
        if (c < 256) {
            if (made->low[c] < 0)
                made->low[c] = made->ids++;
        } else if (!made->high.contains(c)) {
            made->high.insert(c, made->ids++);
        }
    }
    for (int& id : made->low) {
        if (id < 0)
            id = made->ids;
    }
    made->blocks = int((scalars_.size() + 63) / 64);
    const std::size_t masks = std::size_t(made->ids + 1) * std::size_t(made->blocks);
    if (masks > mostMasks)
        return nullptr;
    made->equal.assign(masks, 0);
    for (qsizetype i = 0; i < scalars_.size(); ++i) {
        const std::size_t row = std::size_t(made->id(scalars_[i])) * std::size_t(made->blocks);
        made->equal[row + std::size_t(i / 64)] |= quint64(1) << (i % 64);
    }
    pattern_ = std::move(made);
    return pattern_.get();
}

qsizetype distanceWithin(const Text& a, const Text& b, qsizetype limit)
{
    const QList<char32_t>& x = a.scalars();
    const QList<char32_t>& y = b.scalars();
    const qsizetype m = x.size();
    const qsizetype n = y.size();
    if (m == 0 || n == 0)
        return std::max(m, n);
    // No distance is larger than the longer text, and none smaller than the difference in length.
    const qsizetype k = std::min(limit, std::max(m, n));
    if (std::abs(m - n) > k)
        return k + 1;
    const Text::Pattern* pattern = a.pattern();
    if (!pattern)
        return bandedDistance(x, y, k);

    // Rows are the pattern's scalars (1 to m), columns the other text's (1 to n), computed 64
    // rows at a time. Only blocks that hold a cell that may lie on a path of at most k edits are
    // computed: the cell's distance and the edits still needed to reach the last cell add up to
    // at most k. A block that joins takes its rows as growing by one down from the block above,
    // and the row above the first block computed as growing by one per column: never less than
    // they are, so every cell on such a path comes out exact, and every other cell no less than
    // it is.
    const int blocks = pattern->blocks;
    const qsizetype delta = m - n;
    const qsizetype upward = ceilDiv(delta - k, 2);
    const qsizetype downward = floorDiv(delta + k, 2);
    const auto bottom = [m](int block) { return std::min<qsizetype>(qsizetype(block + 1) * 64, m); };
    const auto blockOf = [](qsizetype row) { return int((row - 1) / 64); };
    const quint64 lastBottom = quint64(1) << ((m - 1) % 64);
    const quint64 fullBottom = quint64(1) << 63;
    const auto bottomOf = [&](int block) { return block == blocks - 1 ? lastBottom : fullBottom; };

    if (blocks == 1) {
        // A short pattern is one block: the whole column at once costs less than any band.
        quint64 plus = ~quint64(0);
        quint64 minus = 0;
        qsizetype score = m;
        for (qsizetype c = 1; c <= n; ++c) {
            score += advance(plus, minus, pattern->equal[std::size_t(pattern->id(y[c - 1]))], 1, lastBottom);
            // The last row falls by at most one per column still to come.
            if (score - (n - c) > k)
                return k + 1;
        }
        return score;
    }

    // Kept between calls: the merge compares many pairs on the one main thread.
    thread_local std::vector<quint64> plusKept;
    thread_local std::vector<quint64> minusKept;
    thread_local std::vector<qsizetype> scoreKept;
    plusKept.resize(std::size_t(blocks));
    minusKept.resize(std::size_t(blocks));
    scoreKept.resize(std::size_t(blocks));
    quint64* const plus = plusKept.data();
    quint64* const minus = minusKept.data();
    qsizetype* const score = scoreKept.data();
    plus[0] = ~quint64(0);
    minus[0] = 0;
    score[0] = bottom(0);
    int first = 0;
    int last = 0;
    for (qsizetype c = 1; c <= n; ++c) {
        const qsizetype target = delta + c;
        const auto least = [&](int block) {
            const qsizetype top = qsizetype(block) * 64 + 1;
            const qsizetype base = score[block] - bottom(block);
            qsizetype bound = target <= top ? base + 2 * top - target : base + target;
            if (block == 0)
                bound = std::min(bound, c + std::abs(target));
            return bound;
        };

        const int lowest = blockOf(std::min(m, c + downward));
        const quint64* equal
            = pattern->equal.data() + std::size_t(pattern->id(y[c - 1])) * std::size_t(blocks);
        int in = 1;
        const int full = std::min(last, blocks - 2);
        for (int block = first; block <= full; ++block) {
            in = advance(plus[block], minus[block], equal[block], in, fullBottom);
            score[block] += in;
        }
        if (last == blocks - 1 && first <= last) {
            in = advance(plus[last], minus[last], equal[last], in, lastBottom);
            score[last] += in;
        }
        // The block below joins when the bottom cell of the last one, in this column or the one
        // before, may lie on such a path.
        while (last < lowest) {
            const qsizetype row = bottom(last);
            const qsizetype before = score[last] - in;
            if (std::min(before + std::abs(row - (target - 1)), score[last] + std::abs(row - target)) > k)
                break;
            ++last;
            const int at = last;
            plus[at] = ~quint64(0);
            minus[at] = 0;
            score[at] = before + bottom(last) - row;
            in = advance(plus[at], minus[at], equal[at], in, bottomOf(last));
            score[at] += in;
        }

        // Blocks above the band, and blocks at either end whose every cell is beyond k, leave; no
        // path of at most k edits passes them any more. (A block above the band is still
        // computed in the column where the band leaves it: the block that joins below needs it.)
        first = std::max(first, blockOf(std::max<qsizetype>(1, c + upward)));
        while (first <= last && least(last) > k)
            --last;
        while (first <= last && least(first) > k)
            ++first;
        if (first > last)
            return k + 1;
    }
    return last == blocks - 1 ? score[blocks - 1] : k + 1;
}

bool reaches(const Text& a, const Text& b, double bar)
{
    const qsizetype m = std::max(a.scalars().size(), b.scalars().size());
    const qsizetype most = mostEdits(m, bar);
    if (most < 0)
        return false;
    if (std::abs(a.scalars().size() - b.scalars().size()) > most)
        return false;
    const std::vector<quint32>* pairsA = a.pairs();
    const std::vector<quint32>* pairsB = b.pairs();
    if (pairsA && pairsB) {
        // Each edit breaks at most two pairs of neighbours, so texts within `most` edits share at
        // least m − 1 − 2 × most pairs.
        qsizetype shared = 0;
        for (std::size_t i = 0; i < pairsA->size(); ++i)
            shared += std::min((*pairsA)[i], (*pairsB)[i]);
        if (shared < m - 1 - 2 * most)
            return false;
    }
    return distanceWithin(a, b, most) <= most;
}

} // namespace tovanel::Likeness
