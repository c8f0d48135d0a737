#pragma once

#include "base/clock.h"
#include "compute/traffic_entry.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovanel {

// What a debug record may show of a text that can carry credentials. The debug log is the one
// thing written unsealed, so every text goes through here before it reaches a file: header values
// of Authorization, Proxy-Authorization and x-api-key, the user and password of an address, and
// every known key value become "[redacted]" (user info is dropped).
struct Redaction {
    // The key values known to this run (the providers' keys); blank ones are ignored.
    QStringList secrets;

    QString text(const QString& text) const;
    // An address as typed, with or without a scheme: its user info is dropped, then text() applies.
    QString address(const QString& address) const;

    bool operator==(const Redaction&) const = default;
};

// When Debug Logging is on, what the program does and every request it sends to a model are
// written in plain text to the folder "debug" of the data folder:
//   debug/trace.log                  one time-stamped line per event
//   debug/traffic/index.txt          one line per recorded request
//   debug/traffic/NNNN.txt           the request's transcript
//   debug/traffic/NNNN.json          the request's record
//   debug/traffic/NNNN-K.png         the K-th picture sent with it
// The folder and its files are the user's alone (0700 and 0600). Every file operation fails
// silently: the log never troubles the rest of the program. Main thread only.
class DebugLog {
public:
    explicit DebugLog(Clock& clock);
    ~DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // The process's one log, on or off, made on first use with the system clock: what the
    // surface settings switch.
    static DebugLog& instance();
    // The process's log while Debug Logging is on; nullptr while it is off.
    static DebugLog* shared();

    // Switching on empties and remakes "debug" in dataFolder, restarts the numbering and opens the
    // trace and the index; switching off closes them and leaves the folder as it is. Switching to
    // the state it is in does nothing.
    void set(bool on, const QString& dataFolder);
    // Appends "YYYY-MM-DD HH:MM:SS.mmm  text" to the trace while on.
    void line(const QString& text);
    // Records one finished request while on, unless it was made before logging was switched on.
    void request(const TrafficEntry& entry);
    // The key values that must never reach a file.
    void setSecrets(const QStringList& secrets);

    // Makes an empty file at path, owner-only, replacing any file or link there (a link is
    // replaced, never followed), and opens it for unbuffered writing; nullptr when it cannot.
    static std::unique_ptr<QFile> open(const QString& path);
    // "yyyy-MM-dd HH:mm:ss.zzz" in the machine's time zone.
    static QString stamp(const QDateTime& when);

    bool on() const { return on_; }
    // When logging was last switched on; invalid until then.
    const QDateTime& began() const { return began_; }
    // The "debug" folder in use; kept after switching off. None before the first switch-on and
    // when the folder could not be made safely.
    const std::optional<QString>& folder() const { return folder_; }
    // The number of the last request recorded since logging was switched on.
    int count() const { return count_; }

private:
    void closeFiles();
    QString trafficPath(const QString& name) const;

    Clock& clock_;
    bool on_ = false;
    QDateTime began_;
    std::optional<QString> folder_;
    int count_ = 0;
    std::unique_ptr<QFile> index_;
    std::unique_ptr<QFile> trace_;
    Redaction redaction_;
};

} // namespace tovanel
