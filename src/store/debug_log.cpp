#include "store/debug_log.h"

#include "base/app_info.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovanel {

namespace {

const QString redacted = QStringLiteral("[redacted]");

// The value of a credential header, in a header line ("Authorization: Bearer sk-…"), in JSON
// ("x-api-key": "…", also inside an escaped JSON text) or in a query ("x-api-key=…").
const QRegularExpression& headerValue()
{
    static const QRegularExpression re(
        QStringLiteral(R"re((\b(?:proxy-)?authorization|\bx-api-key)((?:\\?")?[ \t]*[:=][ \t]*(?:\\?")?))re"
                       R"re(((?:(?:bearer|basic|token)[ \t]+)?[^\s"',;&\\]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// "scheme://user:password@": the greedy run backs off to the last "@" before the path, as URL
// parsers split the authority.
const QRegularExpression& userInfo()
{
    static const QRegularExpression re(QStringLiteral(R"re(\b([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#\s]*@)re"));
    return re;
}

// Seconds with one decimal as printf's "%.1f" writes them, but with a "." whatever the C
// locale (the application object sets it from the environment).
QString oneDecimal(double seconds)
{
    char buffer[64];
    const auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    if (error != std::errc())
        return QStringLiteral("?");
    return QString::fromLatin1(buffer, end - buffer);
}

QString fourDigits(int number)
{
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Removes the entry name of the folder parent: a folder with everything in it, anything else
// (a symbolic link above all) as itself. Nothing is ever reached through a link, so a "debug"
// that points elsewhere loses only the link. Failures are ignored.
void removeEntry(int parent, const char* name)
{
    struct stat info { };
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        // The listing gets its own descriptor, since closedir() closes the one it is given.
        const int listing = ::dup(folder);
        if (DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            QList<QByteArray> names;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray entryName(entry->d_name);
                if (entryName != "." && entryName != "..")
                    names.append(entryName);
            }
            ::closedir(dir);
            for (const QByteArray& entryName : names)
                removeEntry(folder, entryName.constData());
        } else if (listing >= 0) {
            ::close(listing);
        }
        ::close(folder);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void removeTree(const QString& parent, const QString& name)
{
    const int folder = ::open(nativePath(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    removeEntry(folder, nativePath(name).constData());
    ::close(folder);
}

// Makes path and any missing folders on the way, each owner-only from the start.
void makeFolders(const QString& path)
{
    const QByteArray native = nativePath(path);
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray step = slash < 0 ? native : native.left(slash);
        if (!step.isEmpty())
            ::mkdir(step.constData(), 0700);
        if (slash < 0)
            break;
    }
}

// A folder of its own, not a link to one. The modes are set again as the umask may have taken
// some of the owner's bits.
bool ownFolder(const QString& path)
{
    struct stat info { };
    const QByteArray native = nativePath(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::chmod(native.constData(), 0700) == 0;
}

// Writes bytes as the whole of a new file at path; false when any of it did not reach the file.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    const std::unique_ptr<QFile> file = DebugLog::open(path);
    if (!file)
        return false;
    const bool written = file->write(bytes) == bytes.size();
    file->close();
    return written;
}

} // namespace

QString Redaction::text(const QString& text) const
{
    QString out = text;
    for (const QString& secret : secrets) {
        if (!secret.trimmed().isEmpty())
            out.replace(secret, redacted);
    }
    out.replace(headerValue(), QStringLiteral("\\1\\2") + redacted);
    out.replace(userInfo(), QStringLiteral("\\1"));
    return out;
}

QString Redaction::address(const QString& address) const
{
    QString out = address;
    const qsizetype scheme = out.indexOf(QLatin1StringView("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = start;
    while (end < out.size() && out[end] != u'/' && out[end] != u'?' && out[end] != u'#')
        ++end;
    const qsizetype at = out.lastIndexOf(u'@', end - 1);
    if (at >= start)
        out.remove(start, at + 1 - start);
    return text(out);
}

DebugLog::DebugLog(Clock& clock)
    : clock_(clock)
{
}

DebugLog::~DebugLog() = default;

DebugLog& DebugLog::instance()
{
    static DebugLog log(Clock::system());
    return log;
}

DebugLog* DebugLog::shared()
{
    DebugLog& log = instance();
    return log.on() ? &log : nullptr;
}

void DebugLog::setSecrets(const QStringList& secrets)
{
    redaction_.secrets = secrets;
}

void DebugLog::set(bool on, const QString& dataFolder)
{
    if (on_ == on)
        return;
    on_ = on;
    closeFiles();
    if (!on)
        return;

    began_ = clock_.wallNow();
    count_ = 0;
    folder_.reset();
    // An empty or relative data folder would put the log, and its wipe, wherever the process
    // happens to stand.
    if (dataFolder.isEmpty() || !dataFolder.startsWith(u'/'))
        return;
    const QString debug = dataFolder + QStringLiteral("/debug");
    removeTree(dataFolder, QStringLiteral("debug"));
    makeFolders(debug + QStringLiteral("/traffic"));
    if (!ownFolder(debug) || !ownFolder(debug + QStringLiteral("/traffic")))
        return;

    folder_ = debug;
    trace_ = open(debug + QStringLiteral("/trace.log"));
    index_ = open(trafficPath(QStringLiteral("index.txt")));
    line(QStringLiteral("Debug Logging on — Tovanel ") + AppInfo::version());
}

void DebugLog::line(const QString& text)
{
    if (!on_ || !trace_)
        return;
    const QString whole = stamp(clock_.wallNow()) + QStringLiteral("  ") + redaction_.text(text) + u'\n';
    trace_->write(whole.toUtf8());
}

void DebugLog::request(const TrafficEntry& entry)
{
    if (!on_ || !folder_ || !began_.isValid() || !entry.when.isValid() || entry.when < began_)
        return;

    count_ += 1;
    const QString number = fourDigits(count_);
    const QString when = stamp(entry.when);
    const QString asker = redaction_.text(entry.asker);
    const QString outcome = redaction_.text(entry.outcome);
    const QString address = redaction_.address(entry.address);
    const QString model = redaction_.text(entry.model);
    const QString api = entry.api.word();
    const QString thinking = entry.thinking.word();

    QString transcript;
    transcript += when + QStringLiteral("  ") + asker + u'\n';
    transcript += redaction_.text(entry.providerName) + QStringLiteral(" · ") + address
        + QStringLiteral(" · ") + api + QStringLiteral(" · ") + model + QStringLiteral(" · thinking ")
        + thinking + u'\n';
    transcript += (entry.seconds ? oneDecimal(*entry.seconds) + QStringLiteral(" s") : QStringLiteral("…"))
        + QStringLiteral(" · ") + outcome + QStringLiteral("\n\n");

    QJsonArray turns;
    int picture = 0;
    for (const ChatTurn& turn : entry.turns) {
        QStringList names;
        for (const QByteArray& png : turn.images) {
            picture += 1;
            const QString name = number + u'-' + QString::number(picture) + QStringLiteral(".png");
            writeWhole(trafficPath(name), png);
            names.append(name);
        }
        const QString text = redaction_.text(turn.text);
        transcript += QStringLiteral("-- ") + turn.role.word();
        if (!names.isEmpty())
            transcript += QStringLiteral("  [") + names.join(QStringLiteral(", ")) + u']';
        transcript += u'\n' + text + QStringLiteral("\n\n");

        QJsonObject record;
        record.insert(QStringLiteral("role"), turn.role.word());
        record.insert(QStringLiteral("text"), text);
        record.insert(QStringLiteral("images"), QJsonArray::fromStringList(names));
        turns.append(record);
    }
    transcript += QStringLiteral("-- BACK\n") + redaction_.text(entry.back) + u'\n';
    writeWhole(trafficPath(number + QStringLiteral(".txt")), transcript.toUtf8());

    QJsonObject record;
    record.insert(QStringLiteral("model"), model);
    record.insert(QStringLiteral("address"), address);
    record.insert(QStringLiteral("api"), api);
    record.insert(QStringLiteral("thinking"), thinking);
    record.insert(QStringLiteral("turns"), turns);
    const QString jsonPath = trafficPath(number + QStringLiteral(".json"));
    // QJsonObject keeps its keys sorted, so the indented form is the sorted pretty form.
    if (!writeWhole(jsonPath, QJsonDocument(record).toJson(QJsonDocument::Indented)))
        QFile::remove(jsonPath);

    if (index_) {
        QString duration = QStringLiteral("     …");
        if (entry.seconds)
            duration = oneDecimal(*entry.seconds).rightJustified(6, u' ') + QStringLiteral(" s");
        const QString indexLine = number + QStringLiteral("  ") + when + QStringLiteral("  ") + duration
            + QStringLiteral("  ") + outcome + QStringLiteral("  ") + asker + u'\n';
        index_->write(indexLine.toUtf8());
    }
}

std::unique_ptr<QFile> DebugLog::open(const QString& path)
{
    const QByteArray native = nativePath(path);
    // Whatever stands at path goes first, a link as a link; the new file is then made exclusively,
    // so a link put there meanwhile makes the open fail rather than be followed.
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    ::fchmod(fd, 0600);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

QString DebugLog::stamp(const QDateTime& when)
{
    // The format form of toString() writes with the C locale, so digits stay ASCII everywhere.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void DebugLog::closeFiles()
{
    trace_.reset();
    index_.reset();
}

QString DebugLog::trafficPath(const QString& name) const
{
    return *folder_ + QStringLiteral("/traffic/") + name;
}

} // namespace tovanel
