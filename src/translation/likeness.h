#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace tovanel::Likeness {

// A text's normal scalars as likeness compares them, with what the cheap bounds and the bounded
// edit distance need of it made on first use and kept, so a text compared with many others pays
// for them once.
class Text {
public:
    explicit Text(QList<char32_t> scalars);
    ~Text();
    Text(Text&&) noexcept;
    Text& operator=(Text&&) noexcept;

    const QList<char32_t>& scalars() const { return scalars_; }

    // How many times each pair of neighbouring scalars occurs, counted into a fixed number of
    // buckets; only made for long texts, where the bound it gives costs less than the distance.
    const std::vector<quint32>* pairs() const;

    struct Pattern;
    // The text's scalars as bit masks per block of 64, for the bit-parallel distance; null when
    // the text has too many different scalars for that to be cheap.
    const Pattern* pattern() const;

private:
    QList<char32_t> scalars_;
    mutable bool pairsMade_ = false;
    mutable std::vector<quint32> pairs_;
    mutable bool patternMade_ = false;
    mutable std::unique_ptr<Pattern> pattern_;
};

// Exactly whether 1 − d ÷ m reaches `bar`, with d the edit distance and m the larger length, as
// the similarity of two texts that are neither empty nor equal and whose lengths differ by at most
// half computes it; stops as soon as the answer is known.
bool reaches(const Text& a, const Text& b, double bar);

// The edit distance of two texts when it is at most `limit`; otherwise some number above
// `limit`. Exposed for tests.
qsizetype distanceWithin(const Text& a, const Text& b, qsizetype limit);

} // namespace tovanel::Likeness
