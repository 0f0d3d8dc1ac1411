/*
 * Makes a throwaway certificate authority and the server certificates it signs, and writes them as
 * PEM files for code that takes paths. The constructor creates the self-signed root first, since
 * each later certificate takes its issuer name and signature from it. One builder serves both
 * kinds and differs in issuer, extensions and signing key. The files live in a temporary directory
 * owned by the object, so it must outlive every use of the paths.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace veltora::test {

// A certificate authority and server certificates of its own, made for the test.
class TestPki final {
public:
    TestPki() {
        m_caKey.reset(EVP_EC_gen("P-256"));
        // m_ca is still null during this call; the authority flag makes the certificate its own
        // issuer, so the builder does not touch it.
        m_ca.reset(makeCertificate(m_caKey.get(), "VELTORA test authority", {}, true));
        m_caPath = write("ca.pem", pem(m_ca.get()));
    }

    const QString& caPath() const { return m_caPath; }

    struct Leaf {
        QString certificatePath;
        QString keyPath;
    };
    // A server certificate for these subject alternative names, e.g. "DNS:veltora.net,IP:127.0.0.1".
    Leaf issue(const QString& name, const char* alternativeNames) {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> leaf(
            makeCertificate(key.get(), "VELTORA test server", alternativeNames, false), X509_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyOut(BIO_new(BIO_s_mem()), BIO_free);
        // No cipher is given, so the key is written unencrypted and loads without a passphrase.
        PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        return {write(name + ".pem", pem(leaf.get())), write(name + ".key", drain(keyOut.get()))};
    }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateFree {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };

    // The caller owns the returned certificate and must free it.
    X509* makeCertificate(EVP_PKEY* key, const char* commonName, const char* alternativeNames,
                          bool authority) {
        X509* certificate = X509_new();
        // Versions count from zero, so 2 means X.509 v3, which the extensions below require.
        X509_set_version(certificate, 2);
        // Serials must differ under one issuer: the root gets 1, the first server certificate 2.
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++m_serial);
        // Starting an hour back tolerates small clock differences; the end is 24 hours from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509* issuer = authority ? certificate : m_ca.get();
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        auto add = [&](int nid, const char* value) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(certificate, extension, -1);
            // X509_add_ext stored a copy, so this one is still ours to free.
            X509_EXTENSION_free(extension);
        };
        if (authority) {
            add(NID_basic_constraints, "critical,CA:TRUE");
            add(NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            add(NID_basic_constraints, "critical,CA:FALSE");
            add(NID_key_usage, "critical,digitalSignature");
            add(NID_ext_key_usage, "serverAuth");
            add(NID_subject_alt_name, alternativeNames);
        }
        // Signing comes last because the signature covers all the fields and extensions set above.
        X509_sign(certificate, authority ? key : m_caKey.get(), EVP_sha256());
        return certificate;
    }

    static QByteArray drain(BIO* bio) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The data pointer belongs to the BIO, so the bytes are copied before the caller frees it.
        return QByteArray(data, size);
    }

    static QByteArray pem(X509* certificate) {
        std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(out.get(), certificate);
        return drain(out.get());
    }

    QString write(const QString& name, const QByteArray& content) {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            throw std::runtime_error("cannot write the test certificates");
        }
        return file.fileName();
    }

    // Deletes the directory and its files on destruction.
    QTemporaryDir m_dir;
    std::unique_ptr<EVP_PKEY, KeyFree> m_caKey;
    std::unique_ptr<X509, CertificateFree> m_ca;
    QString m_caPath;
    long m_serial{0};
};

}  // namespace veltora::test
