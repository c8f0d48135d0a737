#pragma once

#include "base/result.h"
#include "capture/capture_failure.h"
#include "platform/capturer.h"
#include "platform/windows.h"

#include <QImage>

#include <functional>
#include <optional>

namespace tovanel {

// The windows of other programs, as the test lists them.
class FakeWindows final : public Windows {
public:
    QList<WindowInfo> windows;

    QList<WindowInfo> list(WindowListing) const override { return windows; }
};

// Answers every screen shot with the picture it holds, or with the failure it was given.
class FakeCapturer final : public Capturer {
public:
    QImage picture;
    std::optional<CaptureFailure> fails;
    int shots = 0;
    // Runs at every shot, before it is answered.
    std::function<void()> onShot;

    std::optional<QString> withheld() const override { return std::nullopt; }
    QList<Display> displays() const override { return { Display { QRect(0, 0, 1920, 1080) } }; }
    Result<QImage, CaptureFailure> shootWindow(quint32, const QRect& rect) override
    {
        return shootScreen(rect);
    }
    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override
    {
        ++shots;
        if (onShot)
            onShot();
        if (fails)
            return *fails;
        return picture.copy(QRect(QPoint(0, 0), rect.size()));
    }
};

// A picture, 200 by 100 unless told: white, with a black band of ten rows whose place tells the
// picture apart.
inline QImage picture(int band, QSize size = QSize(200, 100))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = band * 10; y < band * 10 + 10; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(0, 0, 0);
    }
    return image;
}

} // namespace tovanel
