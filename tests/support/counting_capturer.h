#pragma once

#include "platform/capturer.h"

namespace tovanel {

// Passes everything to a real capturer and counts the pictures really taken. With `reports` false it
// stands for a window system that cannot report drawing.
class CountingCapturer final : public Capturer {
public:
    explicit CountingCapturer(Capturer& real)
        : real_(real)
    {
    }

    int shots = 0;
    bool reports = true;

    std::optional<QString> withheld() const override { return real_.withheld(); }
    QList<Display> displays() const override { return real_.displays(); }
    Result<QImage, CaptureFailure> shootWindow(quint32 id, const QRect& rect) override
    {
        ++shots;
        return real_.shootWindow(id, rect);
    }
    Result<QImage, CaptureFailure> shootScreen(const QRect& rect) override
    {
        ++shots;
        return real_.shootScreen(rect);
    }
    std::unique_ptr<CaptureHold> holdWindow(quint32 id) override { return real_.holdWindow(id); }
    std::unique_ptr<CaptureHold> holdScreen() override { return real_.holdScreen(); }
    std::unique_ptr<Damage> followWindow(quint32 id) override
    {
        return reports ? real_.followWindow(id) : nullptr;
    }
    std::unique_ptr<Damage> followScreen(const QRect& rect) override
    {
        return reports ? real_.followScreen(rect) : nullptr;
    }

private:
    Capturer& real_;
};

} // namespace tovanel
