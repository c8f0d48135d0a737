#include "acting/follow.h"

#include <QImage>

#include <opencv2/imgproc/types_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <dlfcn.h>

namespace tovanel::Follow {

namespace {

constexpr int smallestSide = 8;
constexpr int largestSide = 64;
constexpr double reach = 0.15;
// The fast matcher's scores agree with score() far closer than this; every place it puts within
// this of the best is scored again exactly before the answer is chosen.
constexpr float matcherSlack = 1e-3f;

// OpenCV's template matcher, loaded when a search first needs it rather than with the program:
// its library and the numeric libraries beneath it cost every start more than the matcher saves
// in a session that never follows an object. Reached through its C entry point, which takes
// plain headers over our own pixels. None when the library cannot be loaded; the plain search
// then gives the same answers, only slower.
using MatchTemplate = void (*)(const CvArr* image, const CvArr* templ, CvArr* result, int method);

MatchTemplate matcher()
{
    static const MatchTemplate loaded = []() -> MatchTemplate {
        void* library = ::dlopen(TOVANEL_OPENCV_IMGPROC, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qWarning("Tovanel: %s; objects are followed without it", ::dlerror());
            return nullptr;
        }
        // Kept loaded for the life of the process.
        return reinterpret_cast<MatchTemplate>(::dlsym(library, "cvMatchTemplate"));
    }();
    return loaded;
}

// A header over rows × columns floats at `first`, `rowFloats` apart.
CvMat floats(float* first, int rows, int columns, int rowFloats)
{
    CvMat header {};
    header.type = CV_MAT_MAGIC_VAL | CV_32FC1 | (rowFloats == columns ? CV_MAT_CONT_FLAG : 0);
    header.step = rowFloats * int(sizeof(float));
    header.data.fl = first;
    header.rows = rows;
    header.cols = columns;
    return header;
}

bool sameSize(const Grey& seen, const Grey& now)
{
    return seen.width == now.width && std::abs(seen.height - now.height) <= 1;
}

Sighting answer(
    const Patch& patch, const Grey& now, const QPointF& aim, std::optional<float> best, int x, int y)
{
    if (!best || *best < alikeEnough)
        return Sighting::gone();
    const double dx = x - patch.left;
    const double dy = y - patch.top;
    return Sighting::moved(
        QPointF(aim.x() + dx * 1000.0 / now.width, aim.y() + dy * 1000.0 / now.height), *best);
}

// The places the search may score: those the reach allows that lie wholly inside `now`.
struct Range {
    int x0 = 0;
    int x1 = -1;
    int y0 = 0;
    int y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
};

Range range(const Patch& patch, const Grey& now)
{
    return { std::max(0, patch.left - patch.reachX),
        std::min(now.width - patch.width, patch.left + patch.reachX), std::max(0, patch.top - patch.reachY),
        std::min(now.height - patch.height, patch.top + patch.reachY) };
}

} // namespace

std::optional<Grey> Grey::make(const QImage& image, int wantedWidth)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || wantedWidth <= 0)
        return std::nullopt;
    const int width = std::min(image.width(), wantedWidth);
    const int height = std::max(1L, std::lround(double(image.height()) * width / image.width()));
    const QImage scaled = (width == image.width() && height == image.height())
        ? image.convertToFormat(QImage::Format_Grayscale8)
        : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_Grayscale8);
    if (scaled.isNull() || scaled.width() != width || scaled.height() != height)
        return std::nullopt;
    Grey grey;
    grey.width = width;
    grey.height = height;
    grey.grey.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = scaled.constScanLine(y);
        for (int x = 0; x < width; ++x)
            grey.grey.push_back(float(row[x]));
    }
    return grey;
}

std::optional<Patch> cut(const Grey& seen, const QRectF& box, const QPointF& aim)
{
    const int w0 = seen.width;
    const int h0 = seen.height;
    Patch patch;
    patch.width = std::clamp(int(box.width() / 1000.0 * w0), smallestSide, largestSide);
    patch.height = std::clamp(int(box.height() / 1000.0 * h0), smallestSide, largestSide);
    if (w0 < patch.width || h0 < patch.height)
        return std::nullopt;
    const long cx = std::lround(aim.x() / 1000.0 * w0);
    const long cy = std::lround(aim.y() / 1000.0 * h0);
    patch.left = int(std::clamp(cx - patch.width / 2, 0L, long(w0 - patch.width)));
    patch.top = int(std::clamp(cy - patch.height / 2, 0L, long(h0 - patch.height)));

    const int n = patch.width * patch.height;
    double sum = 0;
    for (int y = 0; y < patch.height; ++y)
        for (int x = 0; x < patch.width; ++x)
            sum += seen.grey[size_t(patch.top + y) * size_t(w0) + size_t(patch.left + x)];
    const double mean = sum / n;
    patch.centred.reserve(size_t(n));
    for (int y = 0; y < patch.height; ++y) {
        for (int x = 0; x < patch.width; ++x) {
            const float t
                = float(seen.grey[size_t(patch.top + y) * size_t(w0) + size_t(patch.left + x)] - mean);
            patch.centred.push_back(t);
            patch.squares += double(t) * t;
        }
    }
    // A spread of two grey levels or less is noise, not something to recognise.
    if (!(patch.squares > 4.0 * n))
        return std::nullopt;
    patch.reachX = int(reach * w0);
    patch.reachY = int(reach * h0);
    return patch;
}

std::optional<float> score(const Patch& patch, const Grey& now, int x, int y)
{
    // Sums of up to 64 × 64 levels of 255 squared outgrow a float's exact integers, which would
    // drown the variance of a faint texture on a bright ground: they are kept in double, and only
    // the score is a float.
    double sum = 0;
    double squares = 0;
    double products = 0;
    const float* t = patch.centred.data();
    for (int row = 0; row < patch.height; ++row) {
        const float* p = now.grey.data() + size_t(y + row) * size_t(now.width) + size_t(x);
        for (int col = 0; col < patch.width; ++col) {
            const double v = p[col];
            sum += v;
            squares += v * v;
            products += double(*t++) * v;
        }
    }
    const double n = double(patch.width) * patch.height;
    const double variance = squares - sum * sum / n;
    if (!(variance > 0))
        return std::nullopt;
    return float(products / std::sqrt(variance * patch.squares));
}

Sighting findPlainly(const Grey& seen, const Grey& now, const QRectF& box, const QPointF& aim)
{
    if (!sameSize(seen, now))
        return Sighting::cannotTell();
    const std::optional<Patch> patch = cut(seen, box, aim);
    if (!patch)
        return Sighting::cannotTell();
    std::optional<float> best;
    int bestX = 0;
    int bestY = 0;
    for (int dy = -patch->reachY; dy <= patch->reachY; ++dy) {
        for (int dx = -patch->reachX; dx <= patch->reachX; ++dx) {
            const int x = patch->left + dx;
            const int y = patch->top + dy;
            if (x < 0 || y < 0 || x + patch->width > now.width || y + patch->height > now.height)
                continue;
            const std::optional<float> s = score(*patch, now, x, y);
            if (s && (!best || *s > *best)) {
                best = s;
                bestX = x;
                bestY = y;
            }
        }
    }
    return answer(*patch, now, aim, best, bestX, bestY);
}

Sighting find(const Grey& seen, const Grey& now, const QRectF& box, const QPointF& aim)
{
    if (!sameSize(seen, now))
        return Sighting::cannotTell();
    const std::optional<Patch> patch = cut(seen, box, aim);
    if (!patch)
        return Sighting::cannotTell();
    const Range r = range(*patch, now);
    if (r.empty())
        return Sighting::gone();

    const MatchTemplate match = matcher();
    if (!match)
        return findPlainly(seen, now, box, aim);

    // OpenCV's normalised correlation coefficient is score() by another road (the patch's and the
    // window's means taken out, divided by both spreads), computed all at once. It only reads the
    // pictures, though its headers take them unconst.
    float* seenFirst = const_cast<float*>(seen.grey.data());
    float* nowFirst = const_cast<float*>(now.grey.data());
    const CvMat templ = floats(seenFirst + qsizetype(patch->top) * seen.width + patch->left, patch->height,
        patch->width, seen.width);
    const CvMat region = floats(nowFirst + qsizetype(r.y0) * now.width + r.x0, r.y1 - r.y0 + patch->height,
        r.x1 - r.x0 + patch->width, now.width);
    const int columns = r.x1 - r.x0 + 1;
    const int rows = r.y1 - r.y0 + 1;
    std::vector<float> scoreValues(std::size_t(columns) * std::size_t(rows));
    CvMat scores = floats(scoreValues.data(), rows, columns, columns);
    match(&region, &templ, &scores, CV_TM_CCOEFF_NORMED);

    // Only places that may reach the threshold can decide; they are scored again exactly, best
    // first, until the matcher's scores fall clearly below the best exact one.
    struct Candidate {
        float matched;
        int index;
    };
    std::vector<Candidate> candidates;
    for (int y = 0; y < rows; ++y) {
        const float* row = scoreValues.data() + std::size_t(y) * std::size_t(columns);
        for (int x = 0; x < columns; ++x) {
            if (row[x] >= alikeEnough - matcherSlack)
                candidates.push_back({ row[x], y * columns + x });
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.matched != b.matched ? a.matched > b.matched : a.index < b.index;
    });
    std::optional<float> best;
    int bestIndex = 0;
    for (const Candidate& c : candidates) {
        if (best && c.matched < *best - matcherSlack)
            break;
        const std::optional<float> s = score(*patch, now, r.x0 + c.index % columns, r.y0 + c.index / columns);
        // Of equal scores the first place row by row wins, as in the plain search.
        if (s && (!best || *s > *best || (*s == *best && c.index < bestIndex))) {
            best = s;
            bestIndex = c.index;
        }
    }
    return answer(*patch, now, aim, best, r.x0 + bestIndex % columns, r.y0 + bestIndex / columns);
}

} // namespace tovanel::Follow
