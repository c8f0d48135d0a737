/*
 * Checks how documents are sealed into files, read back and set aside, from whole files on disk
 * down to the AES-GCM calls and the key type beneath them. Most tests write through a SealedFile
 * in a fresh temporary folder, then look at the raw bytes, the permission bits or the result of a
 * read. Failures are told apart by kind: cannotOpen for bytes that do not open under the key,
 * fileSystem for trouble with the file itself. The umask, the file size limit and the time zone
 * belong to the whole process, so the tests that change them put them back before they end.
 */
#include "store/aes_gcm.h"
#include "store/sealed_file.h"
#include "store_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include <cstdlib>
#include <ctime>

namespace tovanel {
namespace {

using testing::fileBytes;
using testing::keyOf;
using testing::putBytes;

// The permission bits of a file or folder, or 0 when it cannot be looked up. A missing file
// therefore fails a comparison with 0600 or 0700 instead of passing by accident.
mode_t modeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // The mode also carries the file type, so a regular file with 0600 reports 0100600. The mask
    // drops the type but keeps the setuid, setgid and sticky bits, so a stray one of those fails
    // the comparison too.
    return info.st_mode & 07777;
}

// GoogleTest builds a new fixture for each test, so each has an empty folder of its own, which is
// deleted with the fixture. Tests can reuse a name such as doc.sealed without meeting each other's
// files.
class SealedFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    SymmetricKey key = keyOf('k');
};

// ---- Round trips ----------------------------------------------------------------------------------

class RoundTrip : public SealedFileTest, public ::testing::WithParamInterface<qsizetype> { };

// The 28 bytes are a 12-byte nonce in front and a 16-byte tag behind. The ciphertext is as long as
// the plain text, so an empty document makes a file of exactly 28 bytes.
TEST_P(RoundTrip, WhatIsWrittenReadsBackAndTheFileIs28BytesLonger)
{
    QByteArray plain(GetParam(), Qt::Uninitialized);
    // Since 131 is odd, the low byte takes all 256 values before it repeats, zero included. Bytes
    // 16 places apart differ by 48 (16 * 131 modulo 256), so swapped or repeated cipher blocks
    // would show in the comparison.
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 131 + 7);
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };

    ASSERT_EQ(file.write(plain, key), std::nullopt);

    EXPECT_EQ(QFileInfo(file.path).size(), plain.size() + 28);
    const auto read = file.read(key);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), plain);
}

// The small sizes lie on and around the 16-byte AES block. The last is over three megabytes and
// not a multiple of 16, so it ends in a partial block.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::Values(0, 1, 15, 16, 17, 4096, 3 * 1024 * 1024 + 5));

TEST_F(SealedFileTest, TheSameBytesSealedTwiceDifferAndBothOpen)
{
    const QByteArray plain("{\"same\":true}");
    const SealedFile first { pathOf(QStringLiteral("a.sealed")) };
    const SealedFile second { pathOf(QStringLiteral("b.sealed")) };
    ASSERT_EQ(first.write(plain, key), std::nullopt);
    ASSERT_EQ(second.write(plain, key), std::nullopt);

    const QByteArray a = fileBytes(first.path);
    const QByteArray b = fileBytes(second.path);
    // The first 12 bytes are the nonce. With GCM, two messages under one key must not share a
    // nonce: their ciphertexts would give away the XOR of the plain texts and help in forging
    // tags.
    EXPECT_NE(a.left(12), b.left(12)) << "each write draws a fresh nonce";
    EXPECT_NE(a, b);
    EXPECT_EQ(first.read(key).value(), plain);
    EXPECT_EQ(second.read(key).value(), plain);
}

// The format is standard AES-256-GCM (nonce, ciphertext, tag): boxes made by any other
// implementation open. Vectors from McGrew and Viega's GCM paper, test cases 13 to 15.
struct KnownBox {
    const char* name;
    const char* keyHex;
    const char* nonceHex;
    const char* plainHex;
    const char* cipherHex;
    const char* tagHex;
};

class KnownAnswer : public SealedFileTest, public ::testing::WithParamInterface<KnownBox> { };

TEST_P(KnownAnswer, AStandardBoxOpens)
{
    const KnownBox& box = GetParam();
    // This key hides the fixture's member of the same name, so both the check and the read below
    // use the key of the known box.
    const auto key = SymmetricKey::fromBytes(QByteArray::fromHex(box.keyHex));
    ASSERT_TRUE(key);
    // The file is put together by hand, without write(), so the test depends on the reading side
    // alone. The longest box is 12 + 64 + 16 = 92 bytes.
    const QByteArray combined = QByteArray::fromHex(box.nonceHex) + QByteArray::fromHex(box.cipherHex)
        + QByteArray::fromHex(box.tagHex);
    const SealedFile file { pathOf(QStringLiteral("known.sealed")) };
    putBytes(file.path, combined);

    const auto read = file.read(*key);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), QByteArray::fromHex(box.plainHex));
}

// The last argument turns each box's name into the end of the test's name. GoogleTest takes
// letters, digits and underscores there, and the names within a suite must differ.
INSTANTIATE_TEST_SUITE_P(Gcm, KnownAnswer,
    ::testing::Values(KnownBox { "empty", "0000000000000000000000000000000000000000000000000000000000000000",
                          "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b" },
        KnownBox { "oneBlock", "0000000000000000000000000000000000000000000000000000000000000000",
            "000000000000000000000000", "00000000000000000000000000000000",
            "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919" },
        KnownBox { "fourBlocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
            "cafebabefacedbaddecaf888",
            "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
            "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
            "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
            "b094dac5d93471bdec1a502270e3cc6c" }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files that do not open ---------------------------------------------------------------------

struct Damage {
    const char* name;
    // Makes the file's bytes from a good sealed file's bytes.
    QByteArray (*damage)(const QByteArray& good);
};

class DoesNotOpen : public SealedFileTest, public ::testing::WithParamInterface<Damage> { };

// The document is 46 bytes, so the sealed file has 74: the nonce at 0 to 11, the ciphertext at 12
// to 57 and the tag at 58 to 73. The offsets used by the damages below count on this layout; a
// much shorter document would move byte 20 out of the ciphertext.
TEST_P(DoesNotOpen, ReadsAsCannotOpen)
{
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };
    ASSERT_EQ(file.write(QByteArray("a document of some length, more than one block"), key), std::nullopt);
    putBytes(file.path, GetParam().damage(fileBytes(file.path)));

    const auto read = file.read(key);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().kind, SealedFile::Failure::Kind::cannotOpen);
}

// Takes the bytes by value, so the caller's good copy stays as it was. The position must lie
// inside the array.
QByteArray flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

// 27 bytes is one too few for a nonce and a tag. nonceAndTagOnly is 28 bytes, a valid length for
// an empty document, so the tag has to refuse it. The plain JSON is 28 bytes as well and gets past
// a length check in the same way. An added byte shifts which 16 bytes are taken as the tag.
INSTANTIATE_TEST_SUITE_P(Damages, DoesNotOpen,
    ::testing::Values(Damage { "empty", [](const QByteArray&) { return QByteArray(); } },
        Damage { "oneByte", [](const QByteArray& good) { return good.left(1); } },
        Damage { "27Bytes", [](const QByteArray& good) { return good.left(27); } },
        Damage { "nonceAndTagOnly", [](const QByteArray& good) { return good.left(12) + good.right(16); } },
        Damage { "cutShort", [](const QByteArray& good) { return good.chopped(1); } },
        Damage { "longer", [](const QByteArray& good) { return good + '\0'; } },
        Damage { "flippedNonce", [](const QByteArray& good) { return flipped(good, 3); } },
        Damage { "flippedCiphertext", [](const QByteArray& good) { return flipped(good, 20); } },
        Damage { "flippedTag", [](const QByteArray& good) { return flipped(good, good.size() - 1); } },
        Damage {
            "plainText", [](const QByteArray&) { return QByteArray("{\"plain\":\"json, not sealed\"}"); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong key gives the same kind as damaged bytes: GCM reports just that the tag does not match,
// so the two causes cannot be told apart.
TEST_F(SealedFileTest, AFileSealedWithAnotherKeyDoesNotOpen)
{
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };
    ASSERT_EQ(file.write(QByteArray("secret"), keyOf('a')), std::nullopt);

    const auto read = file.read(keyOf('b'));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().kind, SealedFile::Failure::Kind::cannotOpen);
}

// A missing file must not be reported as cannotOpen, or a caller could take a document that is not
// there for an unreadable one.
TEST_F(SealedFileTest, AMissingFileIsAFileSystemFailure)
{
    const auto read = SealedFile { pathOf(QStringLiteral("none.sealed")) }.read(key);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().kind, SealedFile::Failure::Kind::fileSystem);
}

// ---- Folders and permissions --------------------------------------------------------------------

class Permissions : public SealedFileTest {
protected:
    // With no umask, anything that relies on it instead of setting its own bits shows up.
    void SetUp() override { previous = ::umask(0); }
    // The umask belongs to the process, so leaving it at 0 would change the files made by later
    // tests.
    void TearDown() override { ::umask(previous); }

    mode_t previous = 0;
};

TEST_F(Permissions, MissingFoldersAreMadeOwnerOnlyAndTheFileIs0600)
{
    const SealedFile file { pathOf(QStringLiteral("one/two/three/doc.sealed")) };
    ASSERT_EQ(file.write(QByteArray("x"), key), std::nullopt);

    EXPECT_EQ(modeOf(file.path), mode_t(0600));
    EXPECT_EQ(modeOf(pathOf(QStringLiteral("one"))), mode_t(0700));
    EXPECT_EQ(modeOf(pathOf(QStringLiteral("one/two"))), mode_t(0700));
    EXPECT_EQ(modeOf(pathOf(QStringLiteral("one/two/three"))), mode_t(0700));
}

TEST_F(Permissions, AnOpenFolderIsLeftAsItIsAndTheFileIsStill0600)
{
    // The temporary folder starts out owner-only, so it is opened up here to show that write()
    // does not tighten a folder it did not make.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };
    ASSERT_EQ(file.write(QByteArray("x"), key), std::nullopt);

    EXPECT_EQ(modeOf(file.path), mode_t(0600));
    EXPECT_EQ(modeOf(folder.path()), mode_t(0777));
}

TEST_F(Permissions, AnExistingFileOpenToOthersBecomes0600WhenWritten)
{
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };
    putBytes(file.path, QByteArray("old"));
    // Sets the mode explicitly, so the test starts from a file others can read. Writing in place
    // would keep 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(file.path).constData(), 0644), 0);

    ASSERT_EQ(file.write(QByteArray("new"), key), std::nullopt);

    EXPECT_EQ(modeOf(file.path), mode_t(0600));
    EXPECT_EQ(file.read(key).value(), QByteArray("new"));
}

TEST_F(SealedFileTest, AFolderThatCannotBeMadeFailsAndLeavesNothingBehind)
{
    // A plain file in the folder's place stops even a run as root, which a folder without write
    // permission would not.
    putBytes(pathOf(QStringLiteral("blocker")), QByteArray("a file where a folder should be"));
    const SealedFile file { pathOf(QStringLiteral("blocker/doc.sealed")) };

    const auto failure = file.write(QByteArray("x"), key);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, SealedFile::Failure::Kind::fileSystem);
    EXPECT_FALSE(failure->description().isEmpty());
    EXPECT_EQ(fileBytes(pathOf(QStringLiteral("blocker"))), QByteArray("a file where a folder should be"));
}

// Holds the process's file size limit low for one test, as a full disk would stop a write: the
// first write comes back short with no error, and only the next one fails with the system's reason.
class FileSizeLimit {
public:
    // Lowers the soft limit and leaves the hard one, because a process without privileges may
    // raise its soft limit again only up to the hard one.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. Once it is ignored, a write past the
        // limit fails with EFBIG instead, so this has to come before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit low = saved_;
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Restored after the limit, so that no write can meet the low limit while the signal is
        // deadly again.
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(SealedFileTest, AWriteCutShortGivesTheSystemsReasonAndKeepsTheFileBefore)
{
    const SealedFile file { pathOf(QStringLiteral("doc.sealed")) };
    ASSERT_FALSE(file.write(QByteArray("before"), key));

    std::optional<SealedFile::Failure> failure;
    {
        // The sealed document needs 200,028 bytes, far over 4096. The inner block lifts the limit
        // before the checks, whose own output may go to a file as well.
        const FileSizeLimit limit(4096);
        failure = file.write(QByteArray(200'000, 'x'), key);
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, SealedFile::Failure::Kind::fileSystem);
    EXPECT_TRUE(failure->description().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << failure->description().toStdString();
    // The earlier document still opens whole, so the cut-off bytes must not have landed in the
    // file itself.
    EXPECT_EQ(file.read(key).value(), QByteArray("before"));
}

// ---- Setting aside --------------------------------------------------------------------------------

// Changes the local time zone for one test; POSIX zone texts need no zone database.
class LocalZone {
public:
    // The old value and whether there was one are kept apart, because qgetenv gives an empty array
    // both for an unset variable and for an empty one. Both are read before the body changes TZ.
    explicit LocalZone(const char* zone)
        : previous_(qgetenv("TZ"))
        , hadZone_(qEnvironmentVariableIsSet("TZ"))
    {
        // Changing the variable is not enough by itself: tzset makes the C library take up the new
        // zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone()
    {
        if (hadZone_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray previous_;
    bool hadZone_;
};

struct StampCase {
    const char* name;
    // A POSIX zone text, whose number counts hours west of UTC: JST-9 is nine hours ahead and EST5
    // five hours behind.
    const char* zone;
    const char* fileName;
    QDateTime now;
    const char* expected;
};

class SetAsideNames : public ::testing::TestWithParam<StampCase> { };

TEST_P(SetAsideNames, StampIsLocalTimeWithoutSeparatorsInTheTime)
{
    const LocalZone zone(GetParam().zone);
    EXPECT_EQ(setAsideName(QString::fromUtf8(GetParam().fileName), GetParam().now),
        QString::fromUtf8(GetParam().expected));
}

// 23:30:05 UTC plus nine hours is 08:30:05 on the next day, here in the next year too; 02:03:04
// UTC minus five hours is 21:03:04 the day before. The 999 milliseconds are dropped, not rounded
// up, so the second stays 05.
INSTANTIATE_TEST_SUITE_P(Stamps, SetAsideNames,
    ::testing::Values(
        StampCase { "utc", "UTC0", "projects.sealed", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 7), Qt::UTC),
            "projects.unreadable-2024-05-01T100007.sealed" },
        StampCase { "aheadOfUtcIntoNextDay", "JST-9", "settings.sealed",
            QDateTime(QDate(2025, 12, 31), QTime(23, 30, 5), Qt::UTC),
            "settings.unreadable-2026-01-01T083005.sealed" },
        StampCase { "behindUtc", "EST5", "records.sealed",
            QDateTime(QDate(2024, 3, 4), QTime(2, 3, 4), Qt::UTC),
            "records.unreadable-2024-03-03T210304.sealed" },
        StampCase { "onlyTheLastExtension", "UTC0", "a.b.sealed",
            QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 999), Qt::UTC),
            "a.b.unreadable-2024-01-02T030405.sealed" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SealedFileTest, SetAsideMovesTheFileUnchangedBesideItself)
{
    const LocalZone zone("UTC0");
    const SealedFile file { pathOf(QStringLiteral("projects.sealed")) };
    // These bytes would not open under any key, which is the state a file is set aside in; the
    // move must not depend on reading it.
    putBytes(file.path, QByteArray("not a sealed box at all"));

    const auto moved = file.setAside(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 7), Qt::UTC));

    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(moved.value(), pathOf(QStringLiteral("projects.unreadable-2024-05-01T100007.sealed")));
    EXPECT_FALSE(QFileInfo::exists(file.path));
    EXPECT_EQ(fileBytes(moved.value()), QByteArray("not a sealed box at all"));
}

TEST_F(SealedFileTest, ASecondSetAsideInTheSameSecondFailsAndOverwritesNothing)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 7), Qt::UTC);
    const SealedFile file { pathOf(QStringLiteral("projects.sealed")) };
    putBytes(file.path, QByteArray("first unreadable"));
    const auto first = file.setAside(now);
    ASSERT_TRUE(first.ok());

    putBytes(file.path, QByteArray("second unreadable"));
    // Half a second later the stamp still reads the same second, so both files want the same name.
    // A plain POSIX rename would silently replace the first one; here the second must stay where
    // it was.
    const auto second = file.setAside(now.addMSecs(500));

    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.failure().kind, SealedFile::Failure::Kind::fileSystem);
    EXPECT_EQ(fileBytes(file.path), QByteArray("second unreadable"));
    EXPECT_EQ(fileBytes(first.value()), QByteArray("first unreadable"));
}

TEST_F(SealedFileTest, SettingAsideAMissingFileFails)
{
    const auto moved
        = SealedFile { pathOf(QStringLiteral("none.sealed")) }.setAside(QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(moved.ok());
}

// ---- The primitive ----------------------------------------------------------------------------------

TEST(AesGcm, TheCombinedFormIsNonceCiphertextTag)
{
    const SymmetricKey key = keyOf('z');
    const QByteArray plain("twelve bytes");
    const auto sealed = aesGcmSeal(plain, key);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), plain.size() + aesGcmNonceBytes + aesGcmTagBytes);
    EXPECT_EQ(aesGcmOpen(*sealed, key), plain);
}

// Opened inside its own buffer, as documents are read, a box gives what a copy gives, at every size
// (none, small, past OpenSSL's and our pieces), and a changed byte still refuses it.
TEST(AesGcm, OpeningInPlaceAgreesWithOpeningACopy)
{
    const SymmetricKey key = keyOf('p');
    for (const qsizetype size : { 0, 1, 15, 16, 17, 200000 }) {
        QByteArray plain(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            plain[i] = char(i * 7 + size);
        const auto sealed = aesGcmSeal(plain, key);
        ASSERT_TRUE(sealed);
        // This copy shares its bytes with the sealed box until one of them is written. Opening in
        // place must detach first, or the box would be spoiled for the next line and for the
        // changes below.
        EXPECT_EQ(aesGcmOpen(QByteArray(*sealed), key), plain) << size;
        EXPECT_EQ(aesGcmOpen(QByteArrayView(*sealed), key), plain) << size;
        // The first byte is in the nonce and the last in the tag. The middle one is in the
        // ciphertext for the larger sizes, but for 0 and 1 it falls in the tag: with size 0 the
        // box has 28 bytes and the middle is byte 14.
        for (const qsizetype at : { qsizetype(0), sealed->size() / 2, sealed->size() - 1 }) {
            QByteArray changed = *sealed;
            changed[at] = char(changed[at] ^ 0x01);
            EXPECT_EQ(aesGcmOpen(QByteArray(changed), key), std::nullopt) << size << " " << at;
        }
    }
    // One byte too short to hold a nonce and a tag, so there is no ciphertext length that fits,
    // and the answer must be a refusal.
    EXPECT_EQ(aesGcmOpen(QByteArray(aesGcmOverheadBytes - 1, 'x'), key), std::nullopt);
}

// AES-256 takes a 256-bit key, which is 32 bytes. The lengths on either side show that input is
// neither padded nor cut to fit.
TEST(SymmetricKeyTest, OnlyExactly32BytesMakeAKey)
{
    EXPECT_FALSE(SymmetricKey::fromBytes(QByteArray(31, 'a')));
    EXPECT_FALSE(SymmetricKey::fromBytes(QByteArray(33, 'a')));
    EXPECT_FALSE(SymmetricKey::fromBytes(QByteArray()));
    const auto key = SymmetricKey::fromBytes(QByteArray(32, 'a'));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->bytes(), QByteArray(32, 'a'));
}

TEST(SymmetricKeyTest, RandomKeysDiffer)
{
    const auto a = SymmetricKey::random();
    const auto b = SymmetricKey::random();
    // Making a random key can fail, so both results are checked before they are dereferenced.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

} // namespace
} // namespace tovanel
