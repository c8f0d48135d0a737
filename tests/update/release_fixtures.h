#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

class QSslServer;

namespace tovanel::testing {

// A real Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    // Base64 of the raw 32-byte public key, as a build carries it.
    QString publicKey() const;
    QByteArray sign(const QByteArray& message) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

// One entry of a test archive; type '0' a file, '5' a folder, '2' a symbolic link to target.
struct TarEntry {
    TarEntry(QByteArray name, QByteArray data = {}, char type = '0', int mode = 0644, QByteArray target = {})
        : name(std::move(name))
        , data(std::move(data))
        , type(type)
        , mode(mode)
        , target(std::move(target))
    {
    }
    QByteArray name;
    QByteArray data;
    char type;
    int mode;
    QByteArray target;
};

// An uncompressed ustar archive of the entries, as release archives are built.
QByteArray tarOf(const QList<TarEntry>& entries);

// An https server on 127.0.0.1 with a self-signed certificate made for it; it serves fixed
// bodies by path and counts the requests for each.
class FakeReleaseServer {
public:
    FakeReleaseServer();
    ~FakeReleaseServer();

    // The certificate a client must trust to reach the server.
    const QSslCertificate& certificate() const { return certificate_; }
    QString address(const QString& path) const;
    void serve(const QString& path, const QByteArray& body)
    {
        bodies_.insert(path, body);
        trickled_.remove(path);
    }
    // Serves the body one byte every `everyMs`, as a server on a failing line would.
    void trickle(const QString& path, const QByteArray& body, int everyMs)
    {
        bodies_.insert(path, body);
        trickled_.insert(path, everyMs);
    }
    int requests(const QString& path) const { return requests_.value(path); }

private:
    QSslCertificate certificate_;
    QSslKey key_;
    std::unique_ptr<QSslServer> server_;
    QHash<QString, QByteArray> bodies_;
    QHash<QString, int> requests_;
    QHash<QString, int> trickled_;
};

} // namespace tovanel::testing
