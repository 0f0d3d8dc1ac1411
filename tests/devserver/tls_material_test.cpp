#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "devserver/tls_material.h"

namespace veltora::devserver {
namespace {

using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Cert load(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    BIO* bio = BIO_new_mem_buf(data.constData(), int(data.size()));
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr), X509_free);
    BIO_free(bio);
    return cert;
}

// Verifies `leaf` against `ca` as a client would, for `host`.
bool verifies(X509* leaf, X509* ca, const char* host) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    X509_VERIFY_PARAM_set1_host(param, host, 0);
    const bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

TEST(TlsMaterial, ServerCertificateCoversTheMappedHostsUnderTheDevAuthority) {
    QTemporaryDir dir;
    TlsMaterial tls(dir.path());
    tls.ensure();
    const Cert ca = load(tls.caCertPath());
    const Cert leaf = load(tls.serverCertPath());
    ASSERT_TRUE(ca && leaf);
    struct Case {
        const char* host;
        bool trusted;
    };
    for (const Case c :
         {Case{"veltora.net", true}, Case{"www.veltora.net", true}, Case{"veltora.com", true},
          Case{"shop.veltora.games", true}, Case{"challenges.cloudflare.com", true}, Case{"localhost", true},
          Case{"a.b.veltora.net", false}, Case{"evil.example", false}, Case{"cloudflare.com", false}}) {
        EXPECT_EQ(verifies(leaf.get(), ca.get(), c.host), c.trusted) << c.host;
    }
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(QFile(tls.caKeyPath()).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    EXPECT_EQ(QFile(tls.serverKeyPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST(TlsMaterial, LaterStartsReuseTheAuthorityAndRenewOnlyABrokenServerCertificate) {
    QTemporaryDir dir;
    TlsMaterial tls(dir.path());
    tls.ensure();
    auto read = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray ca = read(tls.caCertPath());
    const QByteArray server = read(tls.serverCertPath());
    tls.ensure();
    EXPECT_EQ(read(tls.caCertPath()), ca);
    EXPECT_EQ(read(tls.serverCertPath()), server);

    QFile::remove(tls.serverKeyPath());
    tls.ensure();
    EXPECT_EQ(read(tls.caCertPath()), ca) << "a lost server key does not replace the authority";
    EXPECT_NE(read(tls.serverCertPath()), server);
    EXPECT_TRUE(verifies(load(tls.serverCertPath()).get(), load(tls.caCertPath()).get(), "veltora.net"));
}

}  // namespace
}  // namespace veltora::devserver
