#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace veltora::host {

// A failure of the TPM or of the software stack in front of it. The response code is kept so that
// callers can tell a key this TPM will never load again from a passing fault.
class TpmError final : public QException {
public:
    TpmError(uint32_t responseCode, QString operation);

    uint32_t responseCode() const { return m_responseCode; }
    const QString& operation() const { return m_operation; }
    // The wrapped key belongs to another (or a cleared) TPM, or the stored blob is unreadable:
    // no retry will ever load it.
    bool isLostKey() const;
    // The TPM was short of object slots or lost a handle for a moment: what another program on a
    // TPM without a resource manager causes, gone on the next try.
    bool isContention() const;
    const char* what() const noexcept override { return m_what.constData(); }

    void raise() const override { throw *this; }
    TpmError* clone() const override { return new TpmError(*this); }

    // The type name the security channel reports for TPM failures.
    static constexpr const char* kTypeName = "TpmError";
    // Stand in for a response code when a stored blob cannot be parsed at all, when a TPM device
    // node exists but this user may not open it, and when this machine has none.
    static constexpr uint32_t kMalformedBlob = 0xFFFF'FFFF;
    static constexpr uint32_t kDeviceNotPermitted = 0xFFFF'FFFE;
    static constexpr uint32_t kNoDevice = 0xFFFF'FFFD;

private:
    uint32_t m_responseCode;
    QString m_operation;
    QByteArray m_what;
};

// A P-256 ECDSA key created inside the TPM under its storage key. Outside the TPM the key exists
// only as its wrapped blob (public and private areas, marshalled); nothing is cached here, every
// call opens the TPM, loads what it needs and flushes it again, and tries once more when another
// program held the TPM's slots. Safe to use from a worker thread;
// a copy is as good as the original.
class TpmKeyStore final {
public:
    // `tctiConfig` as the TCTI loader reads it ("swtpm:host=127.0.0.1,port=2321", "device:/dev/tpmrm0");
    // empty: the first of `deviceNodes` that exists, or with none given the loader's default search.
    explicit TpmKeyStore(QString tctiConfig = {}, QStringList deviceNodes = {})
        : m_tctiConfig(std::move(tctiConfig)), m_deviceNodes(std::move(deviceNodes)) {}

    struct CreatedKey {
        QByteArray blob;
        QByteArray publicKey;  // uncompressed X9.63 point, 65 bytes
    };

    CreatedKey createKey() const;
    // Loads the blob (so that a lost key shows up now, not at signing time) and returns its point.
    QByteArray publicKey(const QByteArray& blob) const;
    // ECDSA over the SHA-256 digest of `message`, DER-encoded.
    QByteArray sign(const QByteArray& blob, const QByteArray& message) const;

    const QString& tctiConfig() const { return m_tctiConfig; }

private:
    CreatedKey createKeyOnce() const;
    QByteArray publicKeyOnce(const QByteArray& blob) const;
    QByteArray signOnce(const QByteArray& blob, const QByteArray& message) const;

    QString m_tctiConfig;
    QStringList m_deviceNodes;
};

}  // namespace veltora::host
