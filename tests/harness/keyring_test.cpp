#include <QCoreApplication>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

// Runs a keychain job to its end on the event loop and says how it ended.
QKeychain::Error runJob(QKeychain::Job& job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

TEST(Keyring, StoresAndReadsBack32Bytes)
{
    const QString service = QStringLiteral("org.tovanel.Tovanel.harness-%1")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QByteArray secret(32, '\0');
    for (int i = 0; i < secret.size(); ++i)
        secret[i] = char(i * 37 + 11);

    QKeychain::WritePasswordJob write(service);
    write.setAutoDelete(false);
    write.setInsecureFallback(false);
    write.setKey(QStringLiteral("store"));
    write.setBinaryData(secret);
    ASSERT_EQ(runJob(write), QKeychain::NoError) << write.errorString().toStdString();

    QKeychain::ReadPasswordJob read(service);
    read.setAutoDelete(false);
    read.setInsecureFallback(false);
    read.setKey(QStringLiteral("store"));
    ASSERT_EQ(runJob(read), QKeychain::NoError) << read.errorString().toStdString();
    EXPECT_EQ(read.binaryData(), secret);

    QKeychain::DeletePasswordJob remove(service);
    remove.setAutoDelete(false);
    remove.setKey(QStringLiteral("store"));
    EXPECT_EQ(runJob(remove), QKeychain::NoError);

    QKeychain::ReadPasswordJob gone(service);
    gone.setAutoDelete(false);
    gone.setKey(QStringLiteral("store"));
    EXPECT_EQ(runJob(gone), QKeychain::EntryNotFound);
}

} // namespace
} // namespace tovanel
