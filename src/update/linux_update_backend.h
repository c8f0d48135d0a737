#pragma once

#include "update/update_backend.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "base/detached.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tovanel {

struct UpdateChannel;

// Our own update channel for an installed copy of the program. The feed is a small JSON document
// fetched over https:
//   { "version": "1.4.0", "archive": "https://…/tovanel-1.4.0.tar", "size": 123, "signature": "<base64>" }
// A release not newer than the running version is never offered. The archive is downloaded into a
// folder beside the install location, and its exact bytes and declared version are checked against
// the build's Ed25519 key before anything of it is unpacked; only then is it unpacked beside the
// installed folder. Installing swaps the two folders in one atomic rename, starts the new copy once
// this one has ended, and quits. Nothing the feed says is run unless the signature holds.
class LinuxUpdateBackend : public QObject, public UpdateBackend {
    Q_OBJECT

public:
    struct Settings {
        QUrl feed;
        // Base64 of the raw 32-byte Ed25519 public key.
        QString publicKey;
        // The installed folder (the one that holds bin/tovanel).
        QString installRoot;
        QString runningVersion;
        // Extra certificates trusted for the feed and the downloads (tests only; empty in the program).
        QList<QSslCertificate> trusted;
        // Starts the installed program once this process has ended; false when it cannot.
        std::function<bool(const QString& program)> relaunch;
        // Ends this process after a successful install.
        std::function<void()> quit;
        // A transfer that brings no data for this long is given up.
        int stalledMs = 60'000;
        // However it trickles, the feed must have arrived whole within this.
        int feedDeadlineMs = 120'000;
        // And the archive within this, plus its size at the slowest rate a download may keep: a
        // flat allowance large enough for the largest archive would hold a small one that trickles,
        // and every check after it, for as long.
        int archiveBaseMs = 120'000;
        qint64 slowestBytesPerSecond = 32 * 1024;
    };

    // How long an archive of `size` bytes may take to arrive whole.
    static qint64 archiveDeadlineMs(const Settings& settings, qint64 size);

    static constexpr qint64 feedLimit = 64 * 1024;
    static constexpr qint64 archiveLimit = 1024LL * 1024 * 1024;

    explicit LinuxUpdateBackend(Settings settings, QObject* parent = nullptr);
    ~LinuxUpdateBackend() override;

    std::optional<QString> start(UpdateUserDriver* driver, CycleFinished finished) override;
    void checkForUpdates(bool userInitiated) override;

    // The folder beside the install location where releases are downloaded and unpacked.
    QString stagingFolder() const;
    // The program inside an installed folder.
    static QString programIn(const QString& installRoot);

    // What went wrong with a transfer, in the catalogue's words: the network library's own
    // description is English only and names its internals ("Operation canceled").
    // `status` is the HTTP status when the server answered; `late` when the deadline ended it.
    static QString transferFailure(QNetworkReply::NetworkError error, int status, bool late);

    // This build's channel: its key and feed, and whether the running copy sits in an installed
    // folder the user can write (the one the program runs from, "…/bin/tovanel").
    static UpdateChannel channelOfThisBuild();
    // The backend for this build's channel.
    static Settings settingsOfThisBuild();

private:
    struct Release {
        QString version;
        QUrl archive;
        qint64 size = 0;
        QByteArray signature;
    };

    // A body of at most limit bytes, or why there is none.
    struct Fetched {
        std::optional<QByteArray> body;
        QString why;
    };

    // One cycle; it stops as soon as the backend is gone.
    static Detached runCycle(QPointer<LinuxUpdateBackend> self);
    // Touches nothing of the backend once the reply has been asked for.
    QCoro::Task<Fetched> fetch(const QUrl& url, qint64 limit, qint64 deadlineMs);
    // The release the feed offers, once the driver has accepted it; none ends the cycle.
    std::optional<Release> offered(const QByteArray& feed);
    void archiveArrived(const Release& release, const QByteArray& archive);
    bool install(const QString& unpacked);
    void fail(const QString& description);
    void endCycle(const std::optional<UpdateError>& error);

    Settings settings_;
    QNetworkAccessManager* network_ = nullptr;
    UpdateUserDriver* driver_ = nullptr;
    CycleFinished finished_;
    bool running_ = false;
    // The unpacked release offered for install and not answered yet, and its version.
    QString held_;
    QString heldVersion_;
};

} // namespace tovanel
