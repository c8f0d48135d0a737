/*
 * Drives a Store through its delayed document writer, its loading and its kept snapshots, and
 * checks what ends up on disk. StoreTest gives each test an empty temporary folder, a FakeClock, a
 * key and a Store. A saved document waits until the test moves the clock by the write delay or
 * calls flush(); after moving the clock a test calls waitForWrites() before it looks for the
 * result, because the writing runs on another thread. Results are checked by opening the sealed
 * file with the same key, by comparing raw bytes, or through the messages that LogLines catches.
 */
#include "store/store.h"

#include "base/uuid_text.h"
#include "fake_clock.h"
#include "store/sealed_file.h"
#include "store_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

namespace tovanel {
namespace {

using testing::fileBytes;
using testing::keyOf;
using testing::putBytes;

// Passes the text through Qt's parser and back, so that both sides of a comparison have the same
// spacing and key order. The text must be valid JSON: anything else gives a null document and so
// empty bytes.
QByteArray json(const char* text)
{
    return QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact);
}

// The documents in these tests are JSON objects; anything else does not decode.
std::optional<QJsonObject> decodeObject(const QByteArray& plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    // A failed parse gives a null document, which is not an object either, so cut-off text and a
    // top-level array both end here.
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Catches what the store writes to the system log.
class LogLines {
public:
    // The handler is set for the whole process; the previous one is kept so that the destructor
    // can put it back.
    LogLines() { previous_ = qInstallMessageHandler(&LogLines::take); }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        // The list outlives the object, so without this a test would start with the lines of the
        // one before it.
        lines().clear();
    }
    static QStringList& lines()
    {
        // Static, because a Qt message handler is a plain function pointer and gets no object to
        // store into. Two LogLines at once would therefore share one list.
        static QStringList held;
        return held;
    }

private:
    // Runs on whichever thread logs, which can be the store's writer. The list has no lock, so
    // read it when no write is under way, as after flush() or waitForWrites().
    static void take(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        lines().append(message);
    }

    QtMessageHandler previous_ = nullptr;
};

class StoreTest : public ::testing::Test {
protected:
    // The fixture makes the temporary root but not this folder, so a test can see whether the
    // store made it.
    QString dataFolder() const { return QDir(root.path()).filePath(QStringLiteral("Tovanel")); }
    QString inData(const QString& relative) const { return QDir(dataFolder()).filePath(relative); }
    QByteArray openDocument(const QString& name) const
    {
        const auto read = SealedFile { store->documentPath(name) }.read(key);
        // The marker differs from every content the tests save, so a missing or unreadable file
        // shows up as a failed comparison and not as an error in value().
        return read.ok() ? read.value() : QByteArray("<does not open>");
    }

    // The order of these members matters. The store's initializer uses root (through
    // dataFolder()), clock and key, so they must come first; destruction runs in reverse, so the
    // clock is still there when the store cancels its timer.
    QTemporaryDir root;
    FakeClock clock;
    SymmetricKey key = keyOf('s');
    std::unique_ptr<Store> store = std::make_unique<Store>(dataFolder(), key, clock);
    // Declared last, so it is destroyed first: messages logged while the fixture destroys the
    // store go to the previous handler.
    LogLines log;
};

// ---- The data folder ----------------------------------------------------------------------------

TEST(StoreFolder, IsTovanelInTheUsersDataFolder)
{
    QTemporaryDir dataHome;
    // An unset variable and an empty one read as equal byte arrays, so whether it was set is
    // remembered apart from its value. The environment belongs to the whole process and must be
    // put back for other tests.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    // EXPECT and not ASSERT: a failed ASSERT would leave the test before the variable is restored.
    EXPECT_EQ(Store::defaultDirectory(), QDir(dataHome.path()).filePath(QStringLiteral("Tovanel")));

    if (wasSet)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST_F(StoreTest, MakingTheStoreMakesNoFolder)
{
    // With nothing pending, even a flush must not create the folder.
    store->flush();
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
}

// ---- The delayed writer -------------------------------------------------------------------------

TEST_F(StoreTest, TwoSavesWithinASecondMakeOneWriteWithTheSecondContent)
{
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":1})"));
    // The delay counts from the first save and the second does not restart it: 600 + 399 = 999 ms
    // shows no file yet, and 1 ms more brings the write. A restarted delay would end at 1600 ms.
    clock.advanceMs(600);
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":2})"));
    clock.advanceMs(399);
    EXPECT_FALSE(QFileInfo::exists(store->documentPath(QStringLiteral("projects"))));

    clock.advanceMs(1);
    store->waitForWrites();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":2})"));
    // Every write draws a new nonce, so any second write would change the file's bytes.
    const QByteArray written = fileBytes(store->documentPath(QStringLiteral("projects")));
    clock.advanceMs(5000);
    EXPECT_EQ(fileBytes(store->documentPath(QStringLiteral("projects"))), written);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StoreTest, SavesOfTwoDocumentsWithinASecondAreWrittenByTheSameFlush)
{
    store->saveEncoded(QStringLiteral("projects"), json(R"({"p":1})"));
    // One timer serves all documents. The projects save starts it at 0 and the settings save joins
    // at 900, so at 900 + 99 = 999 neither file exists and at 1000 both are written, settings
    // after a wait of just 100 ms.
    clock.advanceMs(900);
    store->saveEncoded(QStringLiteral("settings"), json(R"({"s":1})"));
    clock.advanceMs(99);
    EXPECT_FALSE(QFileInfo::exists(store->documentPath(QStringLiteral("projects"))));
    EXPECT_FALSE(QFileInfo::exists(store->documentPath(QStringLiteral("settings"))));

    clock.advanceMs(1);
    store->waitForWrites();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"p":1})"));
    EXPECT_EQ(openDocument(QStringLiteral("settings")), json(R"({"s":1})"));
}

TEST_F(StoreTest, FlushRightAfterASaveWritesOnceAndStopsTheWriter)
{
    store->saveEncoded(QStringLiteral("settings"), json(R"({"s":1})"));
    store->flush();

    EXPECT_EQ(openDocument(QStringLiteral("settings")), json(R"({"s":1})"));
    // flush() must also cancel the timer that the save started; if it stayed, moving the clock by
    // 5000 ms could write the document again.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    const QByteArray written = fileBytes(store->documentPath(QStringLiteral("settings")));
    clock.advanceMs(5000);
    EXPECT_EQ(fileBytes(store->documentPath(QStringLiteral("settings"))), written);
}

TEST_F(StoreTest, ASaveAfterAFlushStartsANewWriter)
{
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":1})"));
    clock.advanceMs(1000);
    // No waitForWrites() comes before this save, so the first version may still be on its way to
    // the disk. The new save gets a full delay of its own: the file holds version 1 at 1000 + 999
    // ms and version 2 at 2000 ms.
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":2})"));
    clock.advanceMs(999);
    store->waitForWrites();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":1})"));

    clock.advanceMs(1);
    store->waitForWrites();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":2})"));
}

TEST_F(StoreTest, ASaveOnlyCopiesAndTheWriterEncodesTheNewestVersionOnce)
{
    // Atomic, because the encoders run on the writer's thread while this thread reads the counts.
    // The encoders hold the array by reference, so the write must be over before the test returns.
    std::atomic<int> encoded[3] = { 0, 0, 0 };
    for (int version = 0; version < 3; ++version) {
        // version is captured by value, since the loop variable has moved on by the time the
        // writer calls the encoder.
        store->saveLater(QStringLiteral("projects"), [&encoded, version] {
            ++encoded[version];
            return QByteArray("{\"v\":") + QByteArray::number(version) + '}';
        });
    }
    EXPECT_EQ(encoded[2].load(), 0) << "a save must not encode on the caller's thread";

    clock.advanceMs(Store::writeDelayMs);
    store->waitForWrites();
    // Each save replaced the pending encoder before it, so the counts are 0, 0 and 1: versions 0
    // and 1 are dropped without the cost of encoding them.
    EXPECT_EQ(encoded[0].load(), 0);
    EXPECT_EQ(encoded[1].load(), 0);
    EXPECT_EQ(encoded[2].load(), 1);
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":2})"));
}

TEST_F(StoreTest, FlushWritesTheNewestVersionAfterTheWriteUnderWay)
{
    // The two semaphores hold the older write at a known point: its encoder announces itself
    // through started, then blocks on mayGoOn until the test lets it finish.
    QSemaphore started;
    QSemaphore mayGoOn;
    std::atomic<bool> olderDone = false;
    store->saveLater(QStringLiteral("projects"), [&] {
        started.release();
        mayGoOn.acquire();
        olderDone = true;
        return json(R"({"v":1})");
    });
    clock.advanceMs(Store::writeDelayMs);
    started.acquire(); // the older version is being written now

    std::atomic<bool> newerAfterOlder = false;
    store->saveLater(QStringLiteral("projects"), [&] {
        // Stays false if this encoder runs while the older one is still blocked, so the flag
        // proves the order of the two writes and not just which content was last.
        newerAfterOlder = olderDone.load();
        return json(R"({"v":2})");
    });
    // Must come before flush(), which waits for the write under way; in the other order both
    // threads would wait for each other.
    mayGoOn.release();
    store->flush();

    EXPECT_TRUE(newerAfterOlder);
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":2})"));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StoreTest, AStoreThatIsGoneLeavesNoWriterBehind)
{
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":1})"));
    // Destroying the store cancels the timer and drops the pending save. A caller that wants its
    // documents on disk has to call flush() first; kept snapshots differ, as they are written
    // before the store goes.
    store.reset();

    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceMs(2000);
    // The path comes from inData(), because store is null by now and documentPath() cannot be
    // called.
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("projects.sealed"))));
}

TEST_F(StoreTest, TheTypedSaveWritesTheStoredJsonEncoding)
{
    // Listed as b, a on purpose: QMap sorts by key, so the stored text is {"a":"1","b":"2"}
    // whatever the order of insertion.
    const QMap<QString, QString> records { { QStringLiteral("b"), QStringLiteral("2") },
        { QStringLiteral("a"), QStringLiteral("1") } };
    store->save(QStringLiteral("records"), records);
    store->flush();

    EXPECT_EQ(openDocument(QStringLiteral("records")), QByteArray(R"({"a":"1","b":"2"})"));
    EXPECT_EQ(store->load(QStringLiteral("records"), QMap<QString, QString>()), records);
}

TEST_F(StoreTest, AFailedWriteIsLoggedAndDropped)
{
    // A plain file at the folder's path makes every write below it fail.
    putBytes(dataFolder(), QByteArray("a file where the data folder should be"));
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":1})"));
    store->flush();

    ASSERT_EQ(LogLines::lines().size(), 1);
    EXPECT_TRUE(LogLines::lines().first().startsWith(QStringLiteral("Tovanel: could not write projects: ")))
        << LogLines::lines().first().toStdString();
    // The reason for the failure is logged, but the key must not appear in it.
    EXPECT_FALSE(LogLines::lines().first().contains(QString::fromLatin1(key.bytes().toHex())));

    // Not retried: only a later save writes it again.
    QFile::remove(dataFolder());
    // The obstacle is gone now, so a retry would succeed; that no file appears shows that the
    // failed save was not queued again.
    clock.advanceMs(5000);
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("projects.sealed"))));
    store->saveEncoded(QStringLiteral("projects"), json(R"({"v":2})"));
    store->flush();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"v":2})"));
}

TEST_F(StoreTest, OneFailedDocumentDoesNotStopTheOthers)
{
    // A folder in the way of one document's file.
    QDir().mkpath(inData(QStringLiteral("settings.sealed/in-the-way")));
    store->saveEncoded(QStringLiteral("settings"), json(R"({"s":1})"));
    store->saveEncoded(QStringLiteral("projects"), json(R"({"p":1})"));
    // Both documents go out in this one flush. The folder at settings.sealed cannot be replaced by
    // a file, so that write fails and gives the one log line, while projects is still written.
    store->flush();

    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"p":1})"));
    ASSERT_EQ(LogLines::lines().size(), 1);
    EXPECT_TRUE(LogLines::lines().first().startsWith(QStringLiteral("Tovanel: could not write settings: ")));
}

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(StoreTest, AMissingDocumentGivesTheDefaultAndSetsNothingAside)
{
    const QJsonObject fallback { { QStringLiteral("default"), true } };
    EXPECT_EQ(store->load(QStringLiteral("projects"), fallback, decodeObject), fallback);
    // A document that was never saved is no failure: it must show up in neither list, unlike one
    // whose file exists but does not open.
    EXPECT_TRUE(store->setAside().isEmpty());
    EXPECT_TRUE(store->keptInPlace().isEmpty());
}

TEST_F(StoreTest, AStoredDocumentLoads)
{
    store->saveEncoded(QStringLiteral("settings"), json(R"({"language":"English"})"));
    store->flush();
    // A second store on the same folder, so the value has to come from the disk and not from
    // anything the first store still holds.
    Store later(dataFolder(), key, clock);

    EXPECT_EQ(later.load(QStringLiteral("settings"), QJsonObject(), decodeObject),
        QJsonObject({ { QStringLiteral("language"), QStringLiteral("English") } }));
    EXPECT_TRUE(later.setAside().isEmpty());
}

// One way in which a document's file can be impossible to load. The bytes come from a function
// because the key belongs to the fixture, which does not exist yet when the cases are listed; as a
// plain function pointer it takes only lambdas without captures.
struct Unreadable {
    const char* name;
    // The raw bytes of the document's file, made with the store's key k.
    QByteArray (*bytes)(const SymmetricKey& k);
};

// Seals the text into a scratch file and returns that file's raw bytes, read before the temporary
// folder is removed on return. An empty optional from write() means success.
QByteArray sealedWith(const QByteArray& plain, const SymmetricKey& k)
{
    QTemporaryDir scratch;
    const SealedFile file { QDir(scratch.path()).filePath(QStringLiteral("x.sealed")) };
    EXPECT_EQ(file.write(plain, k), std::nullopt);
    return fileBytes(file.path);
}

// Uses WithParamInterface because StoreTest already derives from Test; TestWithParam would bring
// in a second Test base.
class UnreadableDocument : public StoreTest, public ::testing::WithParamInterface<Unreadable> { };

TEST_P(UnreadableDocument, IsSetAsideUnchangedAndTheDefaultTakesItsPlace)
{
    const QByteArray original = GetParam().bytes(key);
    putBytes(inData(QStringLiteral("projects.sealed")), original);
    const QJsonObject fallback { { QStringLiteral("default"), true } };

    EXPECT_EQ(store->load(QStringLiteral("projects"), fallback, decodeObject), fallback);

    ASSERT_EQ(store->setAside().size(), 1);
    // The path contains the time of the move, so it is taken from the store; the checks below
    // cover the fixed parts, as in projects.unreadable-(time).sealed, directly in the data folder.
    const QString moved = store->setAside().first();
    EXPECT_EQ(QFileInfo(moved).absolutePath(), QFileInfo(dataFolder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(moved).fileName().startsWith(QStringLiteral("projects.unreadable-")));
    EXPECT_TRUE(moved.endsWith(QStringLiteral(".sealed")));
    // The old bytes must survive unchanged, since they may open later, for instance once the right
    // key is back.
    EXPECT_EQ(fileBytes(moved), original);
    EXPECT_FALSE(QFileInfo::exists(inData(QStringLiteral("projects.sealed"))));
    // An unreadable document is reported through setAside() and not through the log.
    EXPECT_TRUE(LogLines::lines().isEmpty());

    // The next save writes a fresh document of the plain name.
    store->saveEncoded(QStringLiteral("projects"), json(R"({"fresh":1})"));
    store->flush();
    EXPECT_EQ(openDocument(QStringLiteral("projects")), json(R"({"fresh":1})"));
    EXPECT_EQ(fileBytes(moved), original);
}

// The first two cases open with the key and fail in decodeObject; the others already fail to open.
// The empty file must be set aside too and not pass for a missing document.
INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableDocument,
    ::testing::Values(
        Unreadable { "anotherShape", [](const SymmetricKey& k) { return sealedWith("[1,2,3]", k); } },
        Unreadable { "notJson", [](const SymmetricKey& k) { return sealedWith("{\"cut\":", k); } },
        Unreadable { "anotherKey", [](const SymmetricKey&) { return sealedWith("{\"v\":1}", keyOf('o')); } },
        Unreadable { "plainJson", [](const SymmetricKey&) { return QByteArray("{\"v\":1}"); } },
        Unreadable { "empty", [](const SymmetricKey&) { return QByteArray(); } },
        Unreadable { "damaged",
            [](const SymmetricKey& k) {
                QByteArray bytes = sealedWith("{\"v\":1}", k);
                // XOR with 0x40 changes a single bit and keeps the length, so the damage can be
                // noticed only from the content.
                bytes[14] = char(bytes[14] ^ 0x40);
                return bytes;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, TwoUnreadableDocumentsAreListedInTheOrderTheyWereLoaded)
{
    // The files are made in the opposite order to the loads below, so a list sorted by file age
    // would fail. Both moves may fall in the same second; the document's name keeps the two new
    // names apart.
    putBytes(inData(QStringLiteral("settings.sealed")), QByteArray("junk"));
    putBytes(inData(QStringLiteral("projects.sealed")), QByteArray("junk"));

    store->load(QStringLiteral("projects"), QJsonObject(), decodeObject);
    store->load(QStringLiteral("settings"), QJsonObject(), decodeObject);

    ASSERT_EQ(store->setAside().size(), 2);
    EXPECT_TRUE(QFileInfo(store->setAside().at(0)).fileName().startsWith(QStringLiteral("projects.")));
    EXPECT_TRUE(QFileInfo(store->setAside().at(1)).fileName().startsWith(QStringLiteral("settings.")));
}

TEST_F(StoreTest, AnUnreadableDocumentThatCannotBeSetAsideIsNeverWrittenOver)
{
    const QByteArray original("the only copy, unreadable today");
    putBytes(inData(QStringLiteral("projects.sealed")), original);
    // Something already holds the name it would move to (the same second of an earlier run).
    const QString taken = inData(setAsideName(QStringLiteral("projects.sealed"), clock.wallNow()));
    // The clock does not move between here and the load, so the store works out this same name and
    // finds it occupied.
    putBytes(taken, QByteArray("set aside before"));

    const QJsonObject fallback { { QStringLiteral("default"), true } };
    EXPECT_EQ(store->load(QStringLiteral("projects"), fallback, decodeObject), fallback);

    EXPECT_TRUE(store->setAside().isEmpty());
    EXPECT_EQ(store->keptInPlace(), QStringList { store->documentPath(QStringLiteral("projects")) });

    // From here projects is closed to writing. One save meets the timer's write and the next one
    // flush(), so both ways to the disk are covered; settings shows that the block holds for that
    // document alone.
    store->saveEncoded(QStringLiteral("projects"), json(R"({"new":1})"));
    store->saveEncoded(QStringLiteral("settings"), json(R"({"s":1})"));
    clock.advanceMs(1000);
    store->saveEncoded(QStringLiteral("projects"), json(R"({"new":2})"));
    store->flush();

    EXPECT_EQ(fileBytes(inData(QStringLiteral("projects.sealed"))), original);
    // The file that was in the way must not be replaced by the move either.
    EXPECT_EQ(fileBytes(taken), QByteArray("set aside before"));
    EXPECT_EQ(openDocument(QStringLiteral("settings")), json(R"({"s":1})"));
}

TEST_F(StoreTest, APendingSaveOfADocumentThatTurnsOutUnmovableIsDropped)
{
    // This save is accepted while no file exists, and it is still pending when load() finds a file
    // that it can neither read nor move. Refusing later saves is not enough: load() must also drop
    // this one, or flush() would write over the file.
    store->saveEncoded(QStringLiteral("records"), json(R"({"early":1})"));
    putBytes(inData(QStringLiteral("records.sealed")), QByteArray("unreadable"));
    putBytes(
        inData(setAsideName(QStringLiteral("records.sealed"), clock.wallNow())), QByteArray("in the way"));

    store->load(QStringLiteral("records"), QJsonObject(), decodeObject);
    store->flush();

    EXPECT_EQ(fileBytes(inData(QStringLiteral("records.sealed"))), QByteArray("unreadable"));
}

// ---- Kept snapshots -----------------------------------------------------------------------------

const QUuid behaviorA = QUuid::fromString(QStringLiteral("6f1c2b7e-0a4d-4e58-9d7a-3b2c1d0e9f8a"));
const QUuid behaviorB = QUuid::fromString(QStringLiteral("00000000-1111-2222-3333-444444444444"));

QDateTime atMs(qint64 ms)
{
    // UTC keeps the result independent of the time zone of the machine.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

TEST_F(StoreTest, ASnapshotIsSealedUnderItsMillisecondsInTheBehaviorsFolder)
{
    store->keepSnapshot(QByteArray("\x89PNG one"), behaviorA, atMs(1714557600123));

    // The id is given in lower case, but the folder's name is in upper case and without braces. On
    // a file system that tells case apart, another form would no longer find the folders already
    // there.
    const QString folder = inData(QStringLiteral("snapshots/6F1C2B7E-0A4D-4E58-9D7A-3B2C1D0E9F8A"));
    EXPECT_EQ(store->snapshotFolder(behaviorA), folder);
    EXPECT_EQ(store->keptSnapshotFiles(behaviorA),
        QStringList { QDir(folder).filePath(QStringLiteral("1714557600123.sealed")) });
    EXPECT_EQ(SealedFile { store->keptSnapshotFiles(behaviorA).first() }.read(key).value(),
        QByteArray("\x89PNG one"));
}

TEST(SnapshotNames, HaveAtLeastThirteenDigits)
{
    // Padding to thirteen digits makes the order of the names the order of time for 12- and
    // 13-digit values; a longer number is kept whole and not cut.
    EXPECT_EQ(Store::snapshotFileName(atMs(5)), QStringLiteral("0000000000005.sealed"));
    EXPECT_EQ(Store::snapshotFileName(atMs(999999999999)), QStringLiteral("0999999999999.sealed"));
    EXPECT_EQ(Store::snapshotFileName(atMs(1714557600123)), QStringLiteral("1714557600123.sealed"));
    EXPECT_EQ(Store::snapshotFileName(atMs(10000000000000)), QStringLiteral("10000000000000.sealed"));
}

TEST_F(StoreTest, SnapshotsAreListedOldestFirst)
{
    store->keepSnapshot("c", behaviorA, atMs(1714557600300));
    // One digit shorter than the others: without its leading zero, 999999999999 would sort after
    // 1714557600100 as text.
    store->keepSnapshot("a", behaviorA, atMs(999999999999));
    store->keepSnapshot("b", behaviorA, atMs(1714557600100));

    QStringList names;
    for (const QString& path : store->keptSnapshotFiles(behaviorA))
        names.append(QFileInfo(path).fileName());
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("0999999999999.sealed"), QStringLiteral("1714557600100.sealed"),
            QStringLiteral("1714557600300.sealed") }));
}

TEST_F(StoreTest, ASnapshotOfTheSameMillisecondReplacesTheEarlierOne)
{
    store->keepSnapshot("first", behaviorA, atMs(1714557600000));
    // The time alone makes the file's name, so the second write lands on the first file.
    store->keepSnapshot("second", behaviorA, atMs(1714557600000));

    ASSERT_EQ(store->keptSnapshotFiles(behaviorA).size(), 1);
    EXPECT_EQ(
        SealedFile { store->keptSnapshotFiles(behaviorA).first() }.read(key).value(), QByteArray("second"));
}

TEST_F(StoreTest, TheFiftyFirstSnapshotRemovesTheOldestAndNothingElse)
{
    const QString folder = store->snapshotFolder(behaviorA);
    // None of these four entries is a snapshot: they have another ending or are a folder. Two of
    // the names would sort before every real snapshot, so if they were counted they would be the
    // first to be removed.
    putBytes(QDir(folder).filePath(QStringLiteral("notes.txt")), "not a snapshot");
    putBytes(QDir(folder).filePath(QStringLiteral("0000000000001.sealed.tmp")), "not a snapshot");
    putBytes(QDir(folder).filePath(QStringLiteral("0000000000002.png")), "not a snapshot");
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("inner")));
    // Older than every snapshot of behavior A, yet it must stay, because the limit of 50 holds for
    // each behavior by itself.
    store->keepSnapshot("of B", behaviorB, atMs(1));

    const qint64 start = 1714557600000;
    for (int i = 0; i < 50; ++i)
        store->keepSnapshot(QByteArray::number(i), behaviorA, atMs(start + i * 250));
    ASSERT_EQ(store->keptSnapshotFiles(behaviorA).size(), 50);

    // The 50 before it lie at start + 0 to start + 12250. This one, at start + 12500, pushes out
    // start, so the oldest one left is start + 250.
    store->keepSnapshot("51st", behaviorA, atMs(start + 50 * 250));

    const QStringList kept = store->keptSnapshotFiles(behaviorA);
    ASSERT_EQ(kept.size(), 50);
    EXPECT_EQ(QFileInfo(kept.first()).fileName(), Store::snapshotFileName(atMs(start + 250)));
    EXPECT_EQ(QFileInfo(kept.last()).fileName(), Store::snapshotFileName(atMs(start + 50 * 250)));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(Store::snapshotFileName(atMs(start)))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("0000000000001.sealed.tmp"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("0000000000002.png"))));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("inner"))).isDir());
    EXPECT_EQ(store->keptSnapshotFiles(behaviorB).size(), 1);
}

TEST_F(StoreTest, AFailedSnapshotIsLoggedAndRemovesNothing)
{
    // Fills the behavior to its limit, with times 1000 to 1049, so that one more successful
    // snapshot would push out 1000.
    for (int i = 0; i < 50; ++i)
        store->keepSnapshot("kept", behaviorA, atMs(1000 + i));
    // A folder in the way of the new snapshot's file.
    QDir().mkpath(
        QDir(store->snapshotFolder(behaviorA)).filePath(Store::snapshotFileName(atMs(5000)) + "/x"));

    store->keepSnapshot("lost", behaviorA, atMs(5000));
    // Reading the log does not wait for the writer, so the test has to.
    store->waitForWrites();

    ASSERT_EQ(LogLines::lines().size(), 1);
    EXPECT_TRUE(LogLines::lines().first().startsWith(QStringLiteral("Tovanel: could not keep a snapshot: ")))
        << LogLines::lines().first().toStdString();
    // The oldest may go only after the new one is written; removing it first would lose 1000 for
    // nothing. The folder in the way bears a snapshot's name but is not a file, so it is not
    // counted.
    EXPECT_EQ(store->keptSnapshotFiles(behaviorA).size(), 50);
    EXPECT_TRUE(QFileInfo::exists(
        QDir(store->snapshotFolder(behaviorA)).filePath(Store::snapshotFileName(atMs(1000)))));
}

// The snapshots are written on a thread of their own: what is asked after a snapshot is kept meets
// it on the disk, and a removal right after it leaves no folder behind.
TEST_F(StoreTest, WhatComesAfterAKeptSnapshotMeetsItWritten)
{
    // Ten more than the limit: contents 0 to 9 are removed and 10 to 59 stay, so the last file
    // holds "59".
    for (int i = 0; i < 60; ++i)
        store->keepSnapshot(QByteArray::number(i), behaviorA, atMs(1000 + i));
    const QStringList kept = store->keptSnapshotFiles(behaviorA);
    ASSERT_EQ(kept.size(), 50);
    EXPECT_EQ(SealedFile { kept.last() }.read(key).value(), QByteArray("59"));

    store->keepSnapshot("last", behaviorA, atMs(2000));
    // Must take its turn after the write just asked for; if it overtook that write, the late
    // snapshot would make the folder again.
    store->removeSnapshots(behaviorA);
    store->keepSnapshot("of B", behaviorB, atMs(2000));
    EXPECT_TRUE(store->keptSnapshotFiles(behaviorA).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(store->snapshotFolder(behaviorA)));
    EXPECT_EQ(store->keptSnapshotFiles(behaviorB).size(), 1);

    // A store that goes, as at quit, writes what was kept first.
    const QString lastPath
        = QDir(store->snapshotFolder(behaviorB)).filePath(Store::snapshotFileName(atMs(3000)));
    // The path was worked out above because the store is null after reset(). No wait comes in
    // between, so the destructor itself has to finish this write.
    store->keepSnapshot("at the end", behaviorB, atMs(3000));
    store.reset();
    EXPECT_EQ(SealedFile { lastPath }.read(key).value(), QByteArray("at the end"));
}

TEST_F(StoreTest, ABehaviorWithoutSnapshotsListsNoneAndRemovingThemDoesNothing)
{
    EXPECT_TRUE(store->keptSnapshotFiles(behaviorA).isEmpty());
    store->removeSnapshots(behaviorA);
    store->waitForWrites();
    // Neither listing nor removing may create the data folder.
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
}

TEST_F(StoreTest, RemovingSnapshotsRemovesOnlyThatBehaviorsFolder)
{
    store->keepSnapshot("a", behaviorA, atMs(1));
    // Removal takes the whole folder, foreign files included, whereas the limit of 50 removes
    // snapshots alone.
    putBytes(QDir(store->snapshotFolder(behaviorA)).filePath(QStringLiteral("other.txt")), "x");
    store->keepSnapshot("b", behaviorB, atMs(2));

    store->removeSnapshots(behaviorA);
    // The removal runs on the writer's thread, so the folder may still be there until this
    // returns.
    store->waitForWrites();

    EXPECT_FALSE(QFileInfo::exists(store->snapshotFolder(behaviorA)));
    EXPECT_EQ(store->keptSnapshotFiles(behaviorB).size(), 1);
}

} // namespace
} // namespace tovanel
