#include "devserver/tls_material.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <memory>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "devserver/turnstile_routes.h"

namespace veltora::devserver {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kCaLifetimeDays = 3650;
constexpr long kServerLifetimeDays = 365;
constexpr long kRenewBeforeDays = 30;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("TLS material: " + what);
}

PKey newKey() {
    PKey key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) {
        fail("cannot create a P-256 key");
    }
    return key;
}

void writeFile(const QString& path, const QByteArray& data, bool secret) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail("cannot write " + path.toStdString());
    }
    if (secret) {
        // Restrict before any key byte lands in the file.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    file.write(data);
    if (!file.commit()) {
        fail("cannot write " + path.toStdString());
    }
    if (secret && ::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        fail("cannot restrict " + path.toStdString());
    }
}

QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

void writeKey(const QString& path, EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("cannot encode a key");
    }
    writeFile(path, bioBytes(bio.get()), true);
}

void writeCert(const QString& path, X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        fail("cannot encode a certificate");
    }
    writeFile(path, bioBytes(bio.get()), false);
}

PKey readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return PKey(nullptr, EVP_PKEY_free);
    }
    const QByteArray data = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(data.constData(), int(data.size())),
                                                  BIO_free);
    return PKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

Cert readCert(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Cert(nullptr, X509_free);
    }
    const QByteArray data = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(data.constData(), int(data.size())),
                                                  BIO_free);
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) {
        fail("cannot build extension " + value);
    }
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert newCert(EVP_PKEY* key, const std::string& commonName, long days) {
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        fail("no random serial");
    }
    serial[0] &= 0x7F;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // Back-dated a little so a clock that lags does not reject a fresh certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("VELTORA Token development"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

std::string subjectAltNames() {
    std::string value;
    for (const QString& name : TlsMaterial::serverNames()) {
        if (!value.empty()) {
            value += ",";
        }
        const bool ip = !name.isEmpty() && name.front().isDigit();
        value += (ip ? "IP:" : "DNS:") + name.toStdString();
    }
    return value;
}

bool expiresSoon(X509* cert) {
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> limit(
        X509_time_adj_ex(nullptr, kRenewBeforeDays, 0, nullptr), ASN1_TIME_free);
    return !limit || ASN1_TIME_compare(X509_get0_notAfter(cert), limit.get()) < 0;
}

bool coversAllNames(X509* cert) {
    for (const QString& name : TlsMaterial::serverNames()) {
        const std::string text = name.toStdString();
        const bool ip = !name.isEmpty() && name.front().isDigit();
        const int ok =
            ip ? X509_check_ip_asc(cert, text.c_str(), 0)
               : X509_check_host(cert, text.c_str(), text.size(), X509_CHECK_FLAG_NO_WILDCARDS, nullptr);
        if (ok != 1) {
            return false;
        }
    }
    return true;
}

bool signedBy(X509* cert, EVP_PKEY* caKey) {
    return X509_verify(cert, caKey) == 1;
}

}  // namespace

TlsMaterial::TlsMaterial(QString stateDir) : m_dir(std::move(stateDir)) {}

QString TlsMaterial::caCertPath() const {
    return m_dir + "/ca.pem";
}
QString TlsMaterial::caKeyPath() const {
    return m_dir + "/ca.key";
}
QString TlsMaterial::serverCertPath() const {
    return m_dir + "/server.pem";
}
QString TlsMaterial::serverKeyPath() const {
    return m_dir + "/server.key";
}

QStringList TlsMaterial::serverNames() {
    QStringList names;
    for (const char* host : {build::kOfficialHost, build::kAlternativeDomain1, build::kAlternativeDomain2}) {
        names << QString::fromLatin1(host) << QStringLiteral("*.") + QString::fromLatin1(host);
    }
    names << QString::fromLatin1(kTurnstileProviderHost) << QStringLiteral("localhost")
          << QStringLiteral("127.0.0.1");
    return names;
}

void TlsMaterial::ensure() {
    if (!QDir().mkpath(m_dir)) {
        fail("cannot create " + m_dir.toStdString());
    }
    PKey caKey = readKey(caKeyPath());
    Cert caCert = readCert(caCertPath());
    if (!caKey || !caCert || X509_check_private_key(caCert.get(), caKey.get()) != 1) {
        caKey = newKey();
        caCert = newCert(caKey.get(), "VELTORA Token Development CA", kCaLifetimeDays);
        X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get()));
        addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(caCert.get(), caKey.get(), EVP_sha256()) <= 0) {
            fail("cannot sign the CA certificate");
        }
        writeKey(caKeyPath(), caKey.get());
        writeCert(caCertPath(), caCert.get());
        // A new authority invalidates whatever server certificate was there.
        QFile::remove(serverCertPath());
    }

    PKey serverKey = readKey(serverKeyPath());
    Cert serverCert = readCert(serverCertPath());
    const bool usable = serverKey && serverCert &&
                        X509_check_private_key(serverCert.get(), serverKey.get()) == 1 &&
                        signedBy(serverCert.get(), caKey.get()) && !expiresSoon(serverCert.get()) &&
                        coversAllNames(serverCert.get());
    if (usable) {
        return;
    }
    serverKey = newKey();
    serverCert = newCert(serverKey.get(), build::kOfficialHost, kServerLifetimeDays);
    X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get()));
    addExtension(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(serverCert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(serverCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    addExtension(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
    addExtension(serverCert.get(), caCert.get(), NID_subject_alt_name, subjectAltNames());
    if (X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) <= 0) {
        fail("cannot sign the server certificate");
    }
    writeKey(serverKeyPath(), serverKey.get());
    writeCert(serverCertPath(), serverCert.get());
}

}  // namespace veltora::devserver
