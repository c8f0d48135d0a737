/*
 * Runs one update cycle at a time: fetch the feed, compare versions, ask the driver, fetch the
 * archive, check its signature, unpack it beside the installed folder and offer it for install.
 * start() must have succeeded before checkForUpdates() does anything. The cycle is a coroutine
 * that looks after each wait whether the backend still exists; running_ stays set until
 * endCycle(), through which a cycle ends while the backend lives. An unpacked release outlives its
 * cycle in held_ and heldVersion_ until the user answers.
 */
#include "update/linux_update_backend.h"

#include "base/app_info.h"
#include "base/json.h"
#include "build_config.h"
#include "compute/reply_fault.h"
#include "text/l10n.h"
#include "update/release_archive.h"
#include "update/release_check.h"
#include "update/release_feed.h"
#include "update/update_controller.h"
#include "update/update_user_driver.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tovanel {

namespace {

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString notSecure()
{
    return L10n::text(QStringLiteral("The update address is not a secure (https) address."));
}

} // namespace

LinuxUpdateBackend::LinuxUpdateBackend(Settings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , network_(new QNetworkAccessManager(this))
{
}

LinuxUpdateBackend::~LinuxUpdateBackend() = default;

QString LinuxUpdateBackend::programIn(const QString& installRoot)
{
    return QDir(installRoot).filePath(QStringLiteral("bin/tovanel"));
}

// A hidden sibling of the installed folder: /opt/tovanel gives /opt/.tovanel.update. The shared
// parent matters because the rename in install() cannot cross file systems.
QString LinuxUpdateBackend::stagingFolder() const
{
    const QFileInfo root(settings_.installRoot);
    return root.absoluteDir().filePath(QStringLiteral(".") + root.fileName() + QStringLiteral(".update"));
}

// Nothing is stored on a refusal, so after a failed first start driver_ is still null and
// checkForUpdates() does nothing.
std::optional<QString> LinuxUpdateBackend::start(UpdateUserDriver* driver, CycleFinished finished)
{
    if (!isHttps(settings_.feed))
        return notSecure();
    if (settings_.installRoot.isEmpty() || !QFileInfo(programIn(settings_.installRoot)).isExecutable())
        return L10n::text(QStringLiteral("Tovanel cannot write where it is installed."));
    driver_ = driver;
    finished_ = std::move(finished);
    return std::nullopt;
}

// The deadline ends a transfer with abort(), whose error says only that it was cancelled, so
// `late` is judged first. Faults that break out of the switch are told by status: 404 gives the
// text with "HTTP 404", while 0, when no status came, gives the last text.
QString LinuxUpdateBackend::transferFailure(QNetworkReply::NetworkError error, int status, bool late)
{
    if (late)
        return L10n::text(QStringLiteral("The update server sent too slowly; the check gave up."));
    switch (networkFault(error)) {
    case NetworkFault::timedOut:
        return L10n::text(QStringLiteral("The update server stopped answering."));
    case NetworkFault::refused:
    case NetworkFault::closed:
    case NetworkFault::hostNotFound:
    case NetworkFault::offline:
    case NetworkFault::proxy:
    case NetworkFault::other:
        return L10n::text(QStringLiteral("The update server could not be reached."));
    case NetworkFault::secure:
        return L10n::text(QStringLiteral("The update server's identity could not be checked."));
    case NetworkFault::redirected:
        return L10n::text(QStringLiteral("The update server sent Tovanel to an address it does not trust."));
    case NetworkFault::none:
    case NetworkFault::cutShort:
    case NetworkFault::tooLarge:
    case NetworkFault::lineTooLong:
    case NetworkFault::notJson:
    case NetworkFault::notInShape:
        break;
    }
    if (status > 0)
        return L10n::text(QStringLiteral("The update server answered with an error (HTTP {status})."),
            { { QStringLiteral("status"), QString::number(status) } });
    return L10n::text(QStringLiteral("The update could not be fetched."));
}

qint64 LinuxUpdateBackend::archiveDeadlineMs(const Settings& settings, qint64 size)
{
    // The floor of 1 keeps the division valid for a zero or negative setting. With the default
    // settings an archive of 64 MiB gets 120,000 + 67,108,864 * 1000 / 32,768 = 2,168,000 ms,
    // about 36 minutes.
    const qint64 rate = std::max<qint64>(settings.slowestBytesPerSecond, 1);
    return settings.archiveBaseMs + std::max<qint64>(size, 0) * 1000 / rate;
}

// `url` is a reference to something the caller owns, so it is read only before the wait; the limit
// and the deadline are copies.
QCoro::Task<LinuxUpdateBackend::Fetched> LinuxUpdateBackend::fetch(
    const QUrl& url, qint64 limit, qint64 deadlineMs)
{
    if (!isHttps(url))
        co_return Fetched { std::nullopt, notSecure() };
    QNetworkRequest request(url);
    // A redirect may never leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(settings_.stalledMs);
    // These certificates are added to the default ones and do not replace them.
    if (!settings_.trusted.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(settings_.trusted);
        request.setSslConfiguration(ssl);
    }
    const QPointer<QNetworkReply> reply = network_->get(request);
    // Both endings forced below go through abort() and look alike in the reply's error, so each
    // sets a flag of its own to tell them apart. The flags are shared between the callback and
    // this coroutine.
    const auto tooLarge = std::make_shared<bool>(false);
    connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, limit, tooLarge](qint64 received, qint64) {
            // Stops an oversized body while it is still arriving; exactly `limit` bytes pass.
            if (received <= limit)
                return;
            *tooLarge = true;
            reply->abort();
        });
    // The no-data timeout alone lets a server that sends a byte now and then hold the check, and
    // every later one, for ever.
    const auto late = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, late] {
        *late = true;
        reply->abort();
    });
    deadline->start(std::chrono::milliseconds(deadlineMs));
    co_await qCoro(reply.data()).waitForFinished();
    // The reply belongs to the network manager and that to the backend, so it can vanish during
    // the wait. The reason stays empty then, as runCycle() ends without reading it when the
    // backend is gone.
    if (!reply)
        co_return Fetched { std::nullopt, {} };
    deadline->stop();
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    // Comes before the general error check, which would also catch this abort and give a vaguer
    // reason.
    if (*tooLarge)
        co_return Fetched { std::nullopt, L10n::text(QStringLiteral("The update is larger than it says.")) };
    if (reply->error() != QNetworkReply::NoError)
        co_return Fetched { std::nullopt,
            transferFailure(
                reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), *late) };
    if (!isHttps(reply->url()))
        co_return Fetched { std::nullopt, notSecure() };
    QByteArray body = reply->readAll();
    // Measured again on the bytes really read, so the limit does not rest on progress signals
    // alone.
    if (body.size() > limit)
        co_return Fetched { std::nullopt, L10n::text(QStringLiteral("The update is larger than it says.")) };
    co_return Fetched { std::move(body), {} };
}

void LinuxUpdateBackend::checkForUpdates(bool)
{
    // A request during a running cycle is dropped, not queued, and finished_ is not called for it.
    if (running_ || !driver_)
        return;
    running_ = true;
    runCycle(this);
}

// Static, with the pointer passed by value: the coroutine's own copy turns null when the backend
// is deleted, where a member function would keep a dangling `this`. Test it after every co_await
// before touching the backend.
Detached LinuxUpdateBackend::runCycle(QPointer<LinuxUpdateBackend> self)
{
    const Fetched feed
        = co_await self->fetch(self->settings_.feed, feedLimit, self->settings_.feedDeadlineMs);
    if (!self)
        co_return;
    if (!feed.body) {
        self->fail(feed.why);
        co_return;
    }
    const std::optional<Release> release = self->offered(*feed.body);
    if (!release)
        co_return;
    // The size the feed declares serves both as the byte limit and as the basis of the deadline.
    const Fetched archive = co_await self->fetch(
        release->archive, release->size, archiveDeadlineMs(self->settings_, release->size));
    if (!self)
        co_return;
    if (!archive.body) {
        self->fail(archive.why);
        co_return;
    }
    self->archiveArrived(*release, *archive.body);
}

// Each return without a release has already ended the cycle, through fail() or endCycle(), so the
// caller must not end it again.
std::optional<LinuxUpdateBackend::Release> LinuxUpdateBackend::offered(const QByteArray& body)
{
    const std::optional<ReleaseFeed> read = readReleaseFeed(body, settings_.feed, archiveLimit);
    if (!read) {
        fail(L10n::text(QStringLiteral("The update feed is not readable.")));
        return std::nullopt;
    }
    const Release release { read->version, read->archive, read->size, read->signature };
    // Only a newer release is ever offered: an old feed replayed, or a downgrade, finds nothing.
    if (!AppInfo::isNewer(release.version, settings_.runningVersion).value_or(false)) {
        driver_->showUpdateNotFound([] {});
        endCycle(std::nullopt);
        return std::nullopt;
    }
    // The release already waiting for the user is nothing new.
    if (release.version == heldVersion_) {
        // The driver hears nothing here, because its earlier offer of this release still stands.
        endCycle(std::nullopt);
        return std::nullopt;
    }
    // Read as soon as showUpdateFound() returns, and written by the callback through a reference
    // to this local, so the driver has to answer within the call. Any choice but install ends the
    // cycle.
    bool accepted = false;
    driver_->showUpdateFound(release.version, [&accepted](UpdateChoice choice) {
        accepted = choice == UpdateChoice::install;
        return true;
    });
    if (!accepted) {
        endCycle(std::nullopt);
        return std::nullopt;
    }
    driver_->showDownloadInitiated();
    return release;
}

void LinuxUpdateBackend::archiveArrived(const Release& release, const QByteArray& archive)
{
    // fetch() already stops a longer body, so this catches a short one, before anything in the
    // staging folder is touched.
    if (archive.size() != release.size)
        return fail(L10n::text(QStringLiteral("The update did not arrive whole.")));
    QDir staging(stagingFolder());
    if (!QDir().mkpath(staging.path()))
        return fail(L10n::text(QStringLiteral("Tovanel cannot write where it is installed.")));
    // Set in every cycle, since mkpath() also succeeds for a folder that already exists, and
    // before any file is written there.
    QFile::setPermissions(
        staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Whatever an earlier cycle left (a release never installed, a refused download, the copy an
    // install replaced) goes first; only the release still held for the user stays.
    const auto leftovers
        = staging.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : leftovers) {
        if (entry.absoluteFilePath() == held_)
            continue;
        // A link to a folder is removed as a link; following it would empty a folder elsewhere.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    QFile kept(staging.filePath(QStringLiteral("release.tar")));
    // NewOnly refuses an existing file, so a leftover that could not be removed above ends the
    // cycle here instead of being written into.
    if (!kept.open(QIODevice::WriteOnly | QIODevice::NewOnly) || kept.write(archive) != archive.size())
        return fail(L10n::text(QStringLiteral("Tovanel cannot write where it is installed.")));
    kept.close();
    // Must stay ahead of unpackRelease(). Both work on the same bytes in memory and not on the
    // file, so what is unpacked is exactly what was checked.
    if (const auto refused
        = ReleaseCheck::verify(settings_.publicKey, release.version, archive, release.signature)) {
        kept.remove();
        return fail(*refused);
    }
    // The version is a plain dotted number, so it makes a safe folder name.
    const QString unpacked = staging.filePath(QStringLiteral("release-") + release.version);
    if (const auto refused = unpackRelease(archive, unpacked)) {
        kept.remove();
        QDir(unpacked).removeRecursively();
        return fail(*refused);
    }
    // A valid signature says nothing about the layout, and install() needs bin/tovanel inside.
    if (!QFileInfo(programIn(unpacked)).isExecutable()) {
        kept.remove();
        QDir(unpacked).removeRecursively();
        return fail(L10n::text(QStringLiteral("The update archive holds no program.")));
    }
    kept.remove();
    // Set before the driver is asked: it may answer within the call, and the callback clears both.
    held_ = unpacked;
    heldVersion_ = release.version;
    QPointer<LinuxUpdateBackend> self(this);
    // The answer may come long after this cycle, when the backend is gone or a newer release is
    // held. The callback therefore carries its own copy of the path and clears the hold only while
    // it still names this folder.
    driver_->showReadyToInstall([self, unpacked](UpdateChoice choice) {
        if (!self)
            return false;
        if (self->held_ == unpacked) {
            self->held_.clear();
            self->heldVersion_.clear();
        }
        if (choice == UpdateChoice::install)
            return self->install(unpacked);
        QDir(unpacked).removeRecursively();
        return true;
    });
    // Ends the cycle even if the offer is still open, so later checks can run; heldVersion_ keeps
    // them from downloading the same release again.
    endCycle(std::nullopt);
}

bool LinuxUpdateBackend::install(const QString& unpacked)
{
    // Checked again because the folder may be gone by now: once a newer release is held, the next
    // download clears this one away.
    if (!QFileInfo(programIn(unpacked)).isExecutable())
        return false;
    const QByteArray from = QFile::encodeName(unpacked);
    const QByteArray to = QFile::encodeName(settings_.installRoot);
    // One atomic exchange: the installed folder is either the old copy or the new one, never half.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
        qWarning("Tovanel: the update could not take the installed folder's place");
        return false;
    }
    // After the exchange the new copy is under installRoot and the old one under `unpacked`, so
    // the program is started by its installed path. The old copy stays in the staging folder until
    // a later download clears it.
    if (!settings_.relaunch || !settings_.relaunch(programIn(settings_.installRoot))) {
        // Without a way back into the program the old copy returns.
        renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
        qWarning("Tovanel: the updated program could not be started");
        return false;
    }
    if (settings_.quit)
        settings_.quit();
    return true;
}

// Uses driver_ unchecked, which holds because a cycle starts only with a driver set. The driver
// shows the error before finished_ hears of it.
void LinuxUpdateBackend::fail(const QString& description)
{
    const UpdateError error { QString::fromLatin1(UpdateError::backendDomain), 1, description };
    qWarning("Tovanel: update check failed — %s", qUtf8Printable(description));
    driver_->showUpdaterError(error, [] {});
    endCycle(error);
}

void LinuxUpdateBackend::endCycle(const std::optional<UpdateError>& error)
{
    // Cleared before the callback, so finished_ may ask for a new check straight away.
    running_ = false;
    if (finished_)
        finished_(error);
}

LinuxUpdateBackend::Settings LinuxUpdateBackend::settingsOfThisBuild()
{
    Settings settings;
    settings.feed = QUrl(QStringLiteral(TOVANEL_UPDATE_FEED), QUrl::StrictMode);
    settings.publicKey = QStringLiteral(TOVANEL_UPDATE_KEY);
    // The program's folder is bin, so /opt/tovanel/bin gives /opt/tovanel.
    settings.installRoot = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    settings.runningVersion = AppInfo::version();
    settings.relaunch = [](const QString& program) {
        // The new copy starts once this process has gone, or it would find this one running and
        // hand itself over. The program's path is an argument, never part of the script's text.
        const QString script
            = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\"");
        // After `sh -c script`, the next argument becomes $0, here the program, and the one after
        // it $1, the process id. `kill -0` sends no signal and only tests whether the process
        // exists. True means that the shell was started, not yet the program.
        return QProcess::startDetached(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"), script, program, QString::number(QCoreApplication::applicationPid()) });
    };
    return settings;
}

UpdateChannel LinuxUpdateBackend::channelOfThisBuild()
{
    UpdateChannel channel;
    channel.backendPresent = true;
    channel.publicKey = QStringLiteral(TOVANEL_UPDATE_KEY);
    channel.feed = QStringLiteral(TOVANEL_UPDATE_FEED);
    channel.programPath = QCoreApplication::applicationFilePath();
    const QFileInfo bin(QCoreApplication::applicationDirPath());
    // For /opt/tovanel/bin this is /opt/tovanel, and its absolutePath() is /opt. The exchange
    // rewrites entries in that parent, and moving a folder to another parent needs write access to
    // the folder itself, so both are tested.
    const QFileInfo root(QDir::cleanPath(bin.absoluteFilePath() + QStringLiteral("/..")));
    // Only the installed layout ("…/bin/tovanel") can be swapped, and only where the user may
    // write both the installed folder and the folder that holds it.
    channel.installWritable = bin.fileName() == QLatin1String("bin")
        && QFileInfo(channel.programPath).fileName() == QLatin1String("tovanel") && root.isWritable()
        && QFileInfo(root.absolutePath()).isWritable();
    return channel;
}

} // namespace tovanel
