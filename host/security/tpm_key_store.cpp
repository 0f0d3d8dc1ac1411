/*
 * Creates P-256 signing keys in a TPM and uses them through the ESYS library, keeping nothing
 * loaded between calls. Each public operation gives its Once method one retry; that method opens a
 * connection, derives the storage key, then creates a key under it or loads the wrapped one from
 * the caller's blob. Handles are declared after the session they belong to, so they are flushed
 * before it closes. Failures become TpmError, whose two predicates tell lost keys and passing
 * shortages from other faults.
 */
#include "host/security/tpm_key_store.h"

#include <QCryptographicHash>
#include <QThread>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace veltora::host {

namespace {

constexpr int kCoordinateSize = 32;
// These bits name the software layer that produced a response code; zero there means the TPM
// itself answered.
constexpr uint32_t kLayerMask = 0xFF'0000;
// The higher bits of a format-one code hold the format flag and which handle, parameter or session
// is meant, so errors are compared on the low six bits alone.
constexpr uint32_t kFormatOneErrorMask = 0x3F;
// Long enough for another program's operation on a TPM without a resource manager to finish.
constexpr unsigned long kContentionPauseMs = 150;

void check(TSS2_RC rc, const char* operation) {
    if (rc != TSS2_RC_SUCCESS) {
        throw TpmError(rc, QString::fromLatin1(operation));
    }
}

template <typename T>
struct EsysFree {
    void operator()(T* p) const { Esys_Free(p); }
};
template <typename T>
using EsysPtr = std::unique_ptr<T, EsysFree<T>>;

// The loader's configuration for the first device node that exists. A node this user may not open
// is told apart from no TPM at all, since the fix differs (a group membership, not another machine).
QByteArray deviceNodeConfig(const QStringList& deviceNodes) {
    // Stays set once a node was refused, so a later missing node cannot turn the answer into "no
    // TPM". With the first node refused and the second absent, the result is kDeviceNotPermitted;
    // a usable second node would still be taken.
    bool refused = false;
    for (const QString& node : deviceNodes) {
        const QByteArray path = QFile::encodeName(node);
        if (::access(path.constData(), F_OK) != 0) {
            continue;
        }
        if (::access(path.constData(), R_OK | W_OK) != 0) {
            refused = refused || errno == EACCES || errno == EPERM;
            continue;
        }
        return QByteArrayLiteral("device:") + path;
    }
    throw TpmError(refused ? TpmError::kDeviceNotPermitted : TpmError::kNoDevice,
                   QStringLiteral("opening the TPM device"));
}

// One connection to the TPM for one operation; closing it returns the TPM to other users.
class TpmSession final {
public:
    TpmSession(const QString& tctiConfig, const QStringList& deviceNodes) {
        // A given configuration wins over the nodes. When both are empty the loader gets a null
        // pointer, which selects its default search.
        const QByteArray config = tctiConfig.isEmpty() && !deviceNodes.isEmpty()
                                      ? deviceNodeConfig(deviceNodes)
                                      : tctiConfig.toUtf8();
        check(Tss2_TctiLdr_Initialize(config.isEmpty() ? nullptr : config.constData(), &m_tcti),
              "Tss2_TctiLdr_Initialize");
        const TSS2_RC rc = Esys_Initialize(&m_esys, m_tcti, nullptr);
        if (rc != TSS2_RC_SUCCESS) {
            // The destructor does not run when a constructor throws, so the TCTI opened above has
            // to be closed by hand.
            Tss2_TctiLdr_Finalize(&m_tcti);
            throw TpmError(rc, QStringLiteral("Esys_Initialize"));
        }
    }
    ~TpmSession() {
        // ESYS talks through the TCTI but does not own it, so it is closed first and the TCTI
        // after it.
        Esys_Finalize(&m_esys);
        Tss2_TctiLdr_Finalize(&m_tcti);
    }
    TpmSession(const TpmSession&) = delete;
    TpmSession& operator=(const TpmSession&) = delete;

    ESYS_CONTEXT* esys() const { return m_esys; }

private:
    TSS2_TCTI_CONTEXT* m_tcti{nullptr};
    ESYS_CONTEXT* m_esys{nullptr};
};

// A transient object in the TPM, flushed on every way out: a TPM without a resource manager has
// only a few object slots, and a leaked one fails the next load.
class TransientHandle final {
public:
    explicit TransientHandle(ESYS_CONTEXT* esys) : m_esys(esys) {}
    ~TransientHandle() {
        // Still ESYS_TR_NONE when no object was ever loaded, and then there is nothing to flush.
        // The flush result is dropped, as a destructor must not throw.
        if (m_handle != ESYS_TR_NONE) {
            Esys_FlushContext(m_esys, m_handle);
        }
    }
    TransientHandle(const TransientHandle&) = delete;
    TransientHandle& operator=(const TransientHandle&) = delete;

    ESYS_TR* out() { return &m_handle; }
    ESYS_TR get() const { return m_handle; }

private:
    ESYS_CONTEXT* m_esys;
    ESYS_TR m_handle{ESYS_TR_NONE};
};

// The standard ECC storage key template: the same template on the same TPM always yields the same
// key, so the primary is derived again for each operation instead of being kept in the TPM.
TPM2B_PUBLIC storageKeyTemplate() {
    TPM2B_PUBLIC t{};
    t.publicArea.type = TPM2_ALG_ECC;
    t.publicArea.nameAlg = TPM2_ALG_SHA256;
    // RESTRICTED with DECRYPT makes this a parent that may only protect other keys, which is why
    // it also needs the symmetric cipher below.
    t.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT |
                                    TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH |
                                    TPMA_OBJECT_NODA | TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
    auto& ecc = t.publicArea.parameters.eccDetail;
    ecc.symmetric.algorithm = TPM2_ALG_AES;
    ecc.symmetric.keyBits.aes = 128;
    ecc.symmetric.mode.aes = TPM2_ALG_CFB;
    ecc.scheme.scheme = TPM2_ALG_NULL;
    ecc.curveID = TPM2_ECC_NIST_P256;
    ecc.kdf.scheme = TPM2_ALG_NULL;
    // The zero-filled coordinates are part of the template and feed the derivation. Changing their
    // size, or any other field here, yields a different primary, under which blobs stored earlier
    // no longer load.
    t.publicArea.unique.ecc.x.size = kCoordinateSize;
    t.publicArea.unique.ecc.y.size = kCoordinateSize;
    return t;
}

// FIXEDTPM and FIXEDPARENT keep the key from being moved to another TPM or parent, and
// SENSITIVEDATAORIGIN has the TPM generate the private part itself. RESTRICTED is left out so that
// the key may sign a digest computed in software.
TPM2B_PUBLIC signingKeyTemplate() {
    TPM2B_PUBLIC t{};
    t.publicArea.type = TPM2_ALG_ECC;
    t.publicArea.nameAlg = TPM2_ALG_SHA256;
    t.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT |
                                    TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH |
                                    TPMA_OBJECT_SIGN_ENCRYPT;
    auto& ecc = t.publicArea.parameters.eccDetail;
    ecc.symmetric.algorithm = TPM2_ALG_NULL;
    ecc.scheme.scheme = TPM2_ALG_ECDSA;
    ecc.scheme.details.ecdsa.hashAlg = TPM2_ALG_SHA256;
    ecc.curveID = TPM2_ECC_NIST_P256;
    ecc.kdf.scheme = TPM2_ALG_NULL;
    return t;
}

void createStorageKey(ESYS_CONTEXT* esys, TransientHandle& primary) {
    // Gives the primary an empty auth value. The password session also uses an empty one for the
    // owner hierarchy, as none is set on its handle, so the call fails where the owner hierarchy
    // has a password.
    const TPM2B_SENSITIVE_CREATE sensitive{};
    const TPM2B_PUBLIC templ = storageKeyTemplate();
    const TPM2B_DATA outsideInfo{};
    const TPML_PCR_SELECTION pcrs{};
    TPM2B_PUBLIC* outPublic = nullptr;
    TPM2B_CREATION_DATA* creationData = nullptr;
    TPM2B_DIGEST* creationHash = nullptr;
    TPMT_TK_CREATION* creationTicket = nullptr;
    const TSS2_RC rc = Esys_CreatePrimary(
        esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sensitive, &templ,
        &outsideInfo, &pcrs, primary.out(), &outPublic, &creationData, &creationHash, &creationTicket);
    // Only the handle is wanted. The outputs are freed before the check because it may throw, and
    // they start as null so that freeing them is valid after a failure too.
    Esys_Free(outPublic);
    Esys_Free(creationData);
    Esys_Free(creationHash);
    Esys_Free(creationTicket);
    check(rc, "Esys_CreatePrimary");
}

QByteArray coordinate(const TPM2B_ECC_PARAMETER& value) {
    if (value.size > kCoordinateSize) {
        throw TpmError(TpmError::kMalformedBlob, QStringLiteral("public point"));
    }
    // Pads on the left to keep the number's value: a 31-byte coordinate becomes one zero byte
    // followed by its 31 bytes. Without this the two halves of the point could not be told apart
    // by position.
    QByteArray padded(kCoordinateSize - value.size, '\0');
    padded.append(reinterpret_cast<const char*>(value.buffer), value.size);
    return padded;
}

QByteArray uncompressedPoint(const TPM2B_PUBLIC& pub) {
    // The unique field is a union, so its ecc member means something only for an ECC key.
    if (pub.publicArea.type != TPM2_ALG_ECC) {
        throw TpmError(TpmError::kMalformedBlob, QStringLiteral("public area"));
    }
    // The 0x04 byte marks an uncompressed point, giving 1 + 32 + 32 = 65 bytes.
    QByteArray point(1, '\x04');
    point += coordinate(pub.publicArea.unique.ecc.x);
    point += coordinate(pub.publicArea.unique.ecc.y);
    return point;
}

QByteArray marshal(const TPM2B_PUBLIC& pub, const TPM2B_PRIVATE& priv) {
    // Starts at the in-memory size of both structures and is cut to the bytes written. The shared
    // offset places the private area right behind the public one, the order unmarshal reads them
    // in.
    QByteArray out(sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE), '\0');
    size_t offset = 0;
    auto* buffer = reinterpret_cast<uint8_t*>(out.data());
    check(Tss2_MU_TPM2B_PUBLIC_Marshal(&pub, buffer, out.size(), &offset), "Tss2_MU_TPM2B_PUBLIC_Marshal");
    check(Tss2_MU_TPM2B_PRIVATE_Marshal(&priv, buffer, out.size(), &offset), "Tss2_MU_TPM2B_PRIVATE_Marshal");
    out.truncate(static_cast<qsizetype>(offset));
    return out;
}

struct WrappedKey {
    TPM2B_PUBLIC pub{};
    TPM2B_PRIVATE priv{};
};

WrappedKey unmarshal(const QByteArray& blob) {
    WrappedKey key;
    size_t offset = 0;
    const auto* buffer = reinterpret_cast<const uint8_t*>(blob.constData());
    const size_t size = static_cast<size_t>(blob.size());
    // Both areas must parse and use up the blob exactly, so a truncated blob and one with trailing
    // bytes are both malformed, which isLostKey reports as a lost key.
    if (Tss2_MU_TPM2B_PUBLIC_Unmarshal(buffer, size, &offset, &key.pub) != TSS2_RC_SUCCESS ||
        Tss2_MU_TPM2B_PRIVATE_Unmarshal(buffer, size, &offset, &key.priv) != TSS2_RC_SUCCESS ||
        offset != size) {
        throw TpmError(TpmError::kMalformedBlob, QStringLiteral("stored key blob"));
    }
    return key;
}

// The parent must be the storage key the blob was created under, otherwise the TPM's integrity
// check refuses it.
void load(ESYS_CONTEXT* esys, const TransientHandle& parent, const WrappedKey& key, TransientHandle& loaded) {
    check(Esys_Load(esys, parent.get(), ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &key.priv, &key.pub,
                    loaded.out()),
          "Esys_Load");
}

// Turns the TPM's raw r and s into a DER sequence. Its length varies: a number with its top bit
// set gains a zero byte, so a P-256 signature takes at most 2 + 2 * (2 + 33) = 72 bytes.
QByteArray derSignature(const TPMS_SIGNATURE_ECC& ecdsa) {
    BIGNUM* r = BN_bin2bn(ecdsa.signatureR.buffer, ecdsa.signatureR.size, nullptr);
    BIGNUM* s = BN_bin2bn(ecdsa.signatureS.buffer, ecdsa.signatureS.size, nullptr);
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), &ECDSA_SIG_free);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds; on each failing path they
    // are still ours to free.
    if (!r || !s || !sig || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        throw TpmError(TSS2_ESYS_RC_MEMORY, QStringLiteral("ECDSA_SIG_set0"));
    }
    const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (length <= 0) {
        throw TpmError(TSS2_ESYS_RC_MEMORY, QStringLiteral("i2d_ECDSA_SIG"));
    }
    QByteArray der(length, '\0');
    // i2d_ECDSA_SIG moves the pointer it is given past the written bytes, so it gets a copy. The
    // first call, with null, only measured the length.
    auto* cursor = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(sig.get(), &cursor);
    return der;
}

// A TPM without a resource manager is shared command by command: another program's objects can
// fill the slots for a moment, and our attempt's own objects are flushed as it unwinds, so one
// more try after a pause is all it takes.
template <typename Operation>
auto retryOnceOnContention(const Operation& operation) {
    try {
        return operation();
    } catch (const TpmError& error) {
        if (!error.isContention()) {
            throw;
        }
    }
    // Waits outside the catch block, after the failed attempt has closed its session. This blocks
    // the calling thread, and an error from the second attempt goes straight to the caller.
    QThread::msleep(kContentionPauseMs);
    return operation();
}

}  // namespace

TpmError::TpmError(uint32_t responseCode, QString operation)
    : m_responseCode(responseCode), m_operation(std::move(operation)) {
    const char* decoded = responseCode == kMalformedBlob        ? "malformed"
                          : responseCode == kDeviceNotPermitted ? "permission denied"
                          : responseCode == kNoDevice           ? "no TPM device"
                                                                : Tss2_RC_Decode(responseCode);
    m_what = QStringLiteral("%1 failed: 0x%2 (%3)")
                 .arg(m_operation)
                 .arg(responseCode, 8, 16, QLatin1Char('0'))
                 .arg(QString::fromLatin1(decoded))
                 .toUtf8();
}

bool TpmError::isLostKey() const {
    if (m_responseCode == kMalformedBlob) {
        return true;
    }
    // Only the TPM's own answer counts: a transport fault says nothing about the key.
    if ((m_responseCode & kLayerMask) != TSS2_TPM_RC_LAYER || !(m_responseCode & TPM2_RC_FMT1)) {
        return false;
    }
    // For example 0x1DF, an integrity error about parameter 1, and the plain TPM2_RC_INTEGRITY,
    // 0x9F, both leave 0x1F under the mask.
    return (m_responseCode & kFormatOneErrorMask) == (TPM2_RC_INTEGRITY & kFormatOneErrorMask);
}

bool TpmError::isContention() const {
    if ((m_responseCode & kLayerMask) != TSS2_TPM_RC_LAYER) {
        return false;
    }
    const uint32_t code = m_responseCode & ~kLayerMask;
    if (code & TPM2_RC_FMT1) {
        // A handle (not a parameter or a session) that names nothing loaded.
        const bool aboutAHandle = !(code & TPM2_RC_P) && !(code & TPM2_RC_S);
        // A code of 0x18B, the handle error about handle 1, leaves 0x0B and matches; 0x1CB has the
        // parameter bit set and does not.
        return aboutAHandle && (code & kFormatOneErrorMask) == (TPM2_RC_HANDLE & kFormatOneErrorMask);
    }
    switch (code) {
        case TPM2_RC_MEMORY:
        case TPM2_RC_OBJECT_MEMORY:
        case TPM2_RC_SESSION_MEMORY:
        case TPM2_RC_RETRY:
            return true;
        default:
            // The range 0x910 to 0x916 says that one of the command's handles refers to an object
            // or session that is not loaded.
            return code >= TPM2_RC_REFERENCE_H0 && code <= TPM2_RC_REFERENCE_H6;
    }
}

// A repeat is harmless: the TPM keeps no copy of a created key, so a failed attempt leaves nothing
// behind.
TpmKeyStore::CreatedKey TpmKeyStore::createKey() const {
    return retryOnceOnContention([this] { return createKeyOnce(); });
}

QByteArray TpmKeyStore::publicKey(const QByteArray& blob) const {
    return retryOnceOnContention([&] { return publicKeyOnce(blob); });
}

QByteArray TpmKeyStore::sign(const QByteArray& blob, const QByteArray& message) const {
    return retryOnceOnContention([&] { return signOnce(blob, message); });
}

TpmKeyStore::CreatedKey TpmKeyStore::createKeyOnce() const {
    TpmSession session(m_tctiConfig, m_deviceNodes);
    TransientHandle primary(session.esys());
    createStorageKey(session.esys(), primary);

    const TPM2B_SENSITIVE_CREATE sensitive{};
    const TPM2B_PUBLIC templ = signingKeyTemplate();
    const TPM2B_DATA outsideInfo{};
    const TPML_PCR_SELECTION pcrs{};
    TPM2B_PRIVATE* outPrivate = nullptr;
    TPM2B_PUBLIC* outPublic = nullptr;
    TPM2B_CREATION_DATA* creationData = nullptr;
    TPM2B_DIGEST* creationHash = nullptr;
    TPMT_TK_CREATION* creationTicket = nullptr;
    const TSS2_RC rc = Esys_Create(session.esys(), primary.get(), ESYS_TR_PASSWORD, ESYS_TR_NONE,
                                   ESYS_TR_NONE, &sensitive, &templ, &outsideInfo, &pcrs, &outPrivate,
                                   &outPublic, &creationData, &creationHash, &creationTicket);
    // Takes ownership before the check, so the buffers are freed even if it or the marshalling
    // throws.
    EsysPtr<TPM2B_PRIVATE> priv(outPrivate);
    EsysPtr<TPM2B_PUBLIC> pub(outPublic);
    Esys_Free(creationData);
    Esys_Free(creationHash);
    Esys_Free(creationTicket);
    check(rc, "Esys_Create");
    // Esys_Create returns the key wrapped and does not load it, so there is no handle to flush.
    // The caller must store the blob, as the key cannot be recovered without it.
    return {marshal(*pub, *priv), uncompressedPoint(*pub)};
}

QByteArray TpmKeyStore::publicKeyOnce(const QByteArray& blob) const {
    // Parsed before the TPM is opened, so a malformed blob fails without touching the device.
    const WrappedKey key = unmarshal(blob);
    TpmSession session(m_tctiConfig, m_deviceNodes);
    TransientHandle primary(session.esys());
    createStorageKey(session.esys(), primary);
    TransientHandle loaded(session.esys());
    load(session.esys(), primary, key, loaded);
    // The point comes from the blob's own public area; the load above is what shows that this TPM
    // accepts the blob.
    return uncompressedPoint(key.pub);
}

QByteArray TpmKeyStore::signOnce(const QByteArray& blob, const QByteArray& message) const {
    const WrappedKey key = unmarshal(blob);
    const QByteArray hash = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
    TPM2B_DIGEST digest{};
    digest.size = static_cast<UINT16>(hash.size());
    // A SHA-256 hash is 32 bytes, which fits the digest buffer.
    std::memcpy(digest.buffer, hash.constData(), hash.size());

    TpmSession session(m_tctiConfig, m_deviceNodes);
    TransientHandle primary(session.esys());
    createStorageKey(session.esys(), primary);
    TransientHandle loaded(session.esys());
    load(session.esys(), primary, key, loaded);

    TPMT_SIG_SCHEME scheme{};
    scheme.scheme = TPM2_ALG_ECDSA;
    scheme.details.ecdsa.hashAlg = TPM2_ALG_SHA256;
    // A null ticket: the digest was made outside the TPM, which an unrestricted key may sign.
    TPMT_TK_HASHCHECK validation{};
    validation.tag = TPM2_ST_HASHCHECK;
    validation.hierarchy = TPM2_RH_NULL;
    TPMT_SIGNATURE* signature = nullptr;
    const TSS2_RC rc = Esys_Sign(session.esys(), loaded.get(), ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE,
                                 &digest, &scheme, &validation, &signature);
    EsysPtr<TPMT_SIGNATURE> owned(signature);
    check(rc, "Esys_Sign");
    // The signature is a union too; ecdsa is the member to read because the scheme above asked for
    // ECDSA.
    return derSignature(owned->signature.ecdsa);
}

}  // namespace veltora::host
