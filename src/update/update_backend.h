#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tovanel {

class UpdateUserDriver;

// An error of the update backend. The backend's own errors carry its domain; code noUpdateFound in
// that domain means a cycle that found nothing, which is no failure.
struct UpdateError {
    static constexpr const char* backendDomain = "org.tovanel.update";
    static constexpr int noUpdateFound = 1001;

    QString domain;
    int code = 0;
    QString description;

    bool meansNoUpdate() const { return domain == QLatin1String(backendDomain) && code == noUpdateFound; }
    bool operator==(const UpdateError&) const = default;
};

// What the user chose for a release the backend offers or holds ready.
enum class UpdateChoice { install, dismiss };

// The backend's question about a release. Returns whether the choice was carried out: for install
// of a release that is ready, that the new copy is in place and the program is on its way out.
using UpdateReply = std::function<bool(UpdateChoice)>;

// Checks a release feed, downloads and prepares a release, and installs it when told. It talks to
// the user only through the user driver and reports the end of every cycle to its delegate.
class UpdateBackend {
public:
    // The end of every check: no error, or the error that ended it.
    using CycleFinished = std::function<void(const std::optional<UpdateError>&)>;

    virtual ~UpdateBackend() = default;

    // Starts the backend with the driver that answers its questions. A failure says why it cannot
    // work at all; no check may be asked of it then.
    virtual std::optional<QString> start(UpdateUserDriver* driver, CycleFinished finished) = 0;
    // One cycle: look at the feed, and when a newer release is there, offer it to the driver,
    // download and prepare it and hand the driver the question whether to install it.
    virtual void checkForUpdates(bool userInitiated) = 0;
};

} // namespace tovanel
