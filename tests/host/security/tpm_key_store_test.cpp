/*
 * Checks which TPM errors count as contention, and how signing behaves while another program holds
 * every object slot. A table test classifies bare response codes. The contention tests run on a
 * software TPM: the store creates its key while slots are free, SlotHog then fills the rest over a
 * connection of its own, and sign() meets a full TPM. Slots freed in time must give a signature;
 * slots that stay taken must give a contention error and leave the key usable.
 */
#include "host/security/tpm_key_store.h"

#include "tests/support/needs_service.h"
#include "tests/support/software_tpm.h"

#include <tss2/tss2_esys.h>
#include <tss2/tss2_tctildr.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using veltora::host::TpmError;
using veltora::host::TpmKeyStore;

namespace {

TEST(TpmError, TellsContentionFromFaultsThatStay) {
    struct Case {
        uint32_t code;
        bool contention;
        const char* what;
    };
    // TPM2_RC_HANDLE alone does not settle the answer, because the bits added to it say what the
    // TPM objects to. With TPM2_RC_1 it is 0x18B, the first handle; adding TPM2_RC_P makes 0x1CB,
    // a parameter, and adding TPM2_RC_S makes 0x98B, a session. A test that masks those bits away
    // would retry errors that do not pass.
    const Case cases[] = {
        {TPM2_RC_OBJECT_MEMORY, true, "object slots full"},
        {TPM2_RC_SESSION_MEMORY, true, "session slots full"},
        {TPM2_RC_MEMORY, true, "out of memory"},
        {TPM2_RC_RETRY, true, "the TPM asks to retry"},
        {TPM2_RC_REFERENCE_H0, true, "first handle not loaded"},
        {TPM2_RC_REFERENCE_H6, true, "seventh handle not loaded"},
        {TPM2_RC_HANDLE | TPM2_RC_1, true, "first handle names nothing"},
        {TPM2_RC_HANDLE | TPM2_RC_P | TPM2_RC_1, false, "a parameter, not a handle"},
        {TPM2_RC_HANDLE | TPM2_RC_S | TPM2_RC_1, false, "a session, not a handle"},
        {TPM2_RC_INTEGRITY | TPM2_RC_P | TPM2_RC_1, false, "a blob of another TPM"},
        {TPM2_RC_LOCKOUT, false, "dictionary lockout"},
        {0x000A'000A, false, "no TPM reachable"},
        {TSS2_ESYS_RC_BAD_REFERENCE, false, "the software stack's own error"},
        {TpmError::kMalformedBlob, false, "an unreadable blob"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TpmError(c.code, QStringLiteral("op")).isContention(), c.contention) << c.what;
    }
}

// Another program on the same TPM (no resource manager) holding every object slot with storage
// keys of its own, for as long as it likes.
class SlotHog final {
public:
    // A failed connection returns early with m_full false and no handles, so the tests' ASSERT on
    // holdsEverySlot() stops them before they sign against a TPM that is not full.
    explicit SlotHog(const QString& tcti) {
        const QByteArray config = tcti.toUtf8();
        if (Tss2_TctiLdr_Initialize(config.constData(), &m_tcti) != TSS2_RC_SUCCESS ||
            Esys_Initialize(&m_esys, m_tcti, nullptr) != TSS2_RC_SUCCESS) {
            return;
        }
        TPM2B_PUBLIC templ{};
        templ.publicArea.type = TPM2_ALG_ECC;
        templ.publicArea.nameAlg = TPM2_ALG_SHA256;
        // SENSITIVEDATAORIGIN has the TPM make the private part itself, which is why the sensitive
        // data passed below stays empty.
        templ.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT |
                                            TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH |
                                            TPMA_OBJECT_SIGN_ENCRYPT;
        templ.publicArea.parameters.eccDetail.symmetric.algorithm = TPM2_ALG_NULL;
        templ.publicArea.parameters.eccDetail.scheme.scheme = TPM2_ALG_NULL;
        templ.publicArea.parameters.eccDetail.curveID = TPM2_ECC_NIST_P256;
        templ.publicArea.parameters.eccDetail.kdf.scheme = TPM2_ALG_NULL;
        const TPM2B_SENSITIVE_CREATE sensitive{};
        const TPM2B_DATA outside{};
        const TPML_PCR_SELECTION pcrs{};
        // Equal templates yield the same key, but each success loads another copy into a slot of
        // its own. With three free slots, three passes succeed and the fourth ends the loop.
        for (;;) {
            ESYS_TR handle = ESYS_TR_NONE;
            const TSS2_RC rc = Esys_CreatePrimary(m_esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE,
                                                  ESYS_TR_NONE, &sensitive, &templ, &outside, &pcrs, &handle,
                                                  nullptr, nullptr, nullptr, nullptr);
            if (rc != TSS2_RC_SUCCESS) {
                // Only a refusal for lack of object slots counts, and only after at least one
                // success: a TPM that was full beforehand would have nothing for release() to
                // free.
                m_full = rc == TPM2_RC_OBJECT_MEMORY && !m_handles.empty();
                return;
            }
            m_handles.push_back(handle);
        }
    }
    // The order matters: flushing needs the ESYS context, and that context talks through the TCTI,
    // which Esys_Finalize leaves to the caller that supplied it.
    ~SlotHog() {
        release();
        if (m_esys) {
            Esys_Finalize(&m_esys);
        }
        if (m_tcti) {
            Tss2_TctiLdr_Finalize(&m_tcti);
        }
    }
    SlotHog(const SlotHog&) = delete;
    SlotHog& operator=(const SlotHog&) = delete;

    // Tells what the constructor achieved; release() does not reset it.
    bool holdsEverySlot() const { return m_full; }
    void release() {
        for (const ESYS_TR handle : m_handles) {
            Esys_FlushContext(m_esys, handle);
        }
        // Clearing the list keeps the destructor's second release() from flushing handles that are
        // already gone.
        m_handles.clear();
    }

private:
    TSS2_TCTI_CONTEXT* m_tcti{nullptr};
    ESYS_CONTEXT* m_esys{nullptr};
    std::vector<ESYS_TR> m_handles;
    bool m_full{false};
};

class TpmKeyStoreContention : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_tpm.isRunning()) {
            VELTORA_NEEDS_SERVICE("needs swtpm");
        }
    }
    // GoogleTest builds a new fixture for each test, so slots or keys from one test do not reach
    // the next.
    veltora::test::SoftwareTpm m_tpm;
};

TEST_F(TpmKeyStoreContention, SigningWaitsOutAnotherProgramsObjects) {
    const TpmKeyStore store(m_tpm.tcti());
    const TpmKeyStore::CreatedKey key = store.createKey();
    SlotHog other(m_tpm.tcti());
    ASSERT_TRUE(other.holdsEverySlot());
    // The other program finishes well within the pause before the second try.
    std::thread finishing([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.release();
    });
    QByteArray signature;
    // EXPECT rather than ASSERT, since returning here would destroy a thread not yet joined, which
    // ends the whole program.
    EXPECT_NO_THROW(signature = store.sign(key.blob, "challenge"));
    finishing.join();
    EXPECT_FALSE(signature.isEmpty());
}

TEST_F(TpmKeyStoreContention, SlotsThatStayTakenFailAfterOneMoreTry) {
    const TpmKeyStore store(m_tpm.tcti());
    const TpmKeyStore::CreatedKey key = store.createKey();
    SlotHog other(m_tpm.tcti());
    ASSERT_TRUE(other.holdsEverySlot());
    try {
        store.sign(key.blob, "challenge");
        FAIL() << "signed without a free slot";
    } catch (const TpmError& error) {
        EXPECT_TRUE(error.isContention()) << error.what();
        // Contention must not pass for a lost key: the blob is still good, as the last signature
        // below shows with the same blob.
        EXPECT_FALSE(error.isLostKey());
    }
    other.release();
    EXPECT_FALSE(store.sign(key.blob, "challenge").isEmpty());
}

}  // namespace
