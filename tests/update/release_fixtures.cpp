/*
 * Makes the material a release test needs inside the test process: Ed25519 signatures, ustar
 * archives held in memory, and an https server on the loopback address. The server creates its
 * certificate and private key first, hands both to Qt as PEM, and then starts to listen. A request
 * is answered from the tables that serve() and trickle() fill, looked up by path when its header
 * is complete, so a test can change a body while the server runs. The replies are written from Qt
 * signals and timers, so an event loop has to run for them to go out.
 */
#include "release_fixtures.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tovanel::testing {

// Key holds a plain pointer and frees nothing itself, which is why SigningKey's destructor must do
// it.
struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
};

SigningKey::SigningKey()
    : key_(std::make_unique<Key>())
{
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key_->pkey)
        throw std::runtime_error("no Ed25519 key");
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key_->pkey);
}

QString SigningKey::publicKey() const
{
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_->pkey, raw, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64());
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t length = signature.size();
    // The digest is null because Ed25519 does its own hashing; the message then has to be passed
    // whole in one EVP_DigestSign call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
        reinterpret_cast<const unsigned char*>(message.constData()), message.size());
    EVP_MD_CTX_free(context);
    return signature;
}

namespace {

void putOctal(QByteArray& header, int offset, int width, qint64 value)
{
    // Writes one digit less than the field is wide and leaves the last byte as it was. Mode 0644
    // in a field of 8 becomes 0000644 followed by the header's zero byte. The value must fit in
    // width - 1 octal digits, since rightJustified does not shorten a longer one.
    const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
    header.replace(offset, width - 1, digits);
}

QByteArray pemOf(int (*write)(BIO*, void*), void* what)
{
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio, what);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

} // namespace

QByteArray tarOf(const QList<TarEntry>& entries)
{
    QByteArray out;
    for (const TarEntry& entry : entries) {
        QByteArray header(512, '\0');
        header.replace(0, entry.name.size(), entry.name);
        putOctal(header, 100, 8, entry.mode);
        putOctal(header, 108, 8, 0);
        putOctal(header, 116, 8, 0);
        putOctal(header, 124, 12, entry.data.size());
        putOctal(header, 136, 12, 0);
        header[156] = entry.type;
        header.replace(157, entry.target.size(), entry.target);
        header.replace(257, 6, QByteArray("ustar\0", 6));
        header.replace(263, 2, "00");
        // The checksum counts its own field as eight spaces, so these go in before summing. The
        // width of 7 below then writes six digits and leaves two of the spaces.
        header.replace(148, 8, QByteArray(8, ' '));
        unsigned sum = 0;
        for (char c : header)
            sum += static_cast<unsigned char>(c);
        putOctal(header, 148, 7, sum);
        out += header;
        out += entry.data;
        // Data is filled up to whole 512-byte blocks: 513 bytes get 511 zeros, while 1024 get none
        // because the outer remainder turns 512 into 0.
        out += QByteArray((512 - entry.data.size() % 512) % 512, '\0');
    }
    out += QByteArray(1024, '\0');
    return out;
}

FakeReleaseServer::FakeReleaseServer()
{
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    // The stored number is one below the version: 2 means X.509 version 3, which extensions
    // require.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(x509, san, -1);
    X509_EXTENSION_free(san);
    // Signing comes last, since a field changed afterwards would no longer match the signature.
    X509_sign(x509, pkey, EVP_sha256());
    certificate_ = QSslCertificate(
        pemOf([](BIO* b, void* x) { return PEM_write_bio_X509(b, static_cast<X509*>(x)); }, x509));
    key_ = QSslKey(pemOf(
                       [](BIO* b, void* k) {
                           return PEM_write_bio_PrivateKey(
                               b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
                       },
                       pkey),
        QSsl::Ec);
    X509_free(x509);
    EVP_PKEY_free(pkey);

    server_ = std::make_unique<QSslServer>();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificate_);
    ssl.setPrivateKey(key_);
    server_->setSslConfiguration(ssl);
    // Port 0 lets the system pick a free port, which address() reads back.
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                // A request may arrive in several pieces; until the blank line that ends its
                // header is there, nothing is counted or answered.
                if (end < 0)
                    return;
                const QList<QByteArray> line = buffer->first(buffer->indexOf("\r\n")).split(' ');
                const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
                requests_[path] += 1;
                QByteArray response;
                // trickle() puts its path in both tables, so this test has to come before the one
                // on bodies_.
                if (trickled_.contains(path)) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: "
                        + QByteArray::number(bodies_[path].size()) + "\r\nConnection: close\r\n\r\n");
                    auto* drip = new QTimer(socket);
                    auto sent = std::make_shared<qsizetype>(0);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket, body = bodies_[path], sent] {
                        if (*sent < body.size())
                            socket->write(body.mid((*sent)++, 1));
                    });
                    drip->start(trickled_[path]);
                    // Without this, further bytes from the client would find the old header again
                    // and start a second timer.
                    buffer->clear();
                    return;
                }
                if (bodies_.contains(path)) {
                    const QByteArray& body = bodies_[path];
                    response = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body;
                } else {
                    response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                }
                socket->write(response);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Defined here because destroying the unique_ptr needs the full QSslServer type, which the header
// only declares.
FakeReleaseServer::~FakeReleaseServer() = default;

QString FakeReleaseServer::address(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(server_->serverPort()).arg(path);
}

} // namespace tovanel::testing
