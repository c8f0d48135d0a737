#pragma once

#include "platform/capturer.h"

#include <QRegion>

#include <algorithm>
#include <memory>
#include <vector>

namespace tovanel {

// The window system's reports of drawing, as a test tells them: every record handed out hears of
// each draw and of each lost count from then on, until it is dropped.
class FakeDamageLog {
public:
    FakeDamageLog() = default;
    FakeDamageLog(const FakeDamageLog&) = delete;
    FakeDamageLog& operator=(const FakeDamageLog&) = delete;

    // Records opened so far, and how many are still held.
    int opened = 0;
    int live() const { return int(records_->size()); }

    std::unique_ptr<Damage> follow()
    {
        ++opened;
        return std::make_unique<Record>(records_);
    }

    // Something drew `where` (window or screen coordinates, as the records are of).
    void draw(const QRegion& where)
    {
        for (Record* record : *records_)
            record->drawn_ += where;
    }

    // Every record lost count, as on an overflow.
    void lose()
    {
        for (Record* record : *records_)
            record->lost_ = true;
    }

private:
    class Record final : public Damage {
    public:
        explicit Record(std::shared_ptr<std::vector<Record*>> all)
            : all_(std::move(all))
        {
            all_->push_back(this);
        }
        ~Record() override { std::erase(*all_, this); }

        std::optional<QRegion> drawn() override
        {
            const bool lost = lost_;
            const QRegion drawn = drawn_;
            lost_ = false;
            drawn_ = QRegion();
            if (lost)
                return std::nullopt;
            return drawn;
        }

        QRegion drawn_;
        bool lost_ = false;

    private:
        std::shared_ptr<std::vector<Record*>> all_;
    };

    std::shared_ptr<std::vector<Record*>> records_ = std::make_shared<std::vector<Record*>>();
};

} // namespace tovanel
