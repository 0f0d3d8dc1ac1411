/*
 * Checks and creates P-256 public keys with OpenSSL 3's parameter interface. Both functions deal
 * in the uncompressed point: newP256PublicKeyBase64 returns it in Base64, and isP256PublicKey
 * takes the raw bytes, so a generated key must be decoded before it is checked.
 */
#include "devserver/p256_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <memory>
#include <stdexcept>

namespace veltora::devserver {

bool isP256PublicKey(const QByteArray& x963) {
    // An uncompressed point is 0x04 followed by two 32-byte coordinates, 65 bytes in all.
    // Compressed points of 33 bytes are refused. The size is tested first, so an empty array is
    // never indexed.
    if (x963.size() != 65 || static_cast<unsigned char>(x963[0]) != 0x04) {
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) {
        return false;
    }
    // The parameter builders take non-const pointers, hence the array and the copy of the point.
    // Both must outlive EVP_PKEY_fromdata, since the parameters only point to them. Length 0 lets
    // OpenSSL measure the name itself.
    char group[] = "prime256v1";
    QByteArray point = x963;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                          static_cast<std::size_t>(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1 ||
        !raw) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
    // The right length and prefix do not make a valid key: this checks that the point lies on the
    // curve. A context that could not be created counts as invalid.
    return check && EVP_PKEY_public_check(check.get()) == 1;
}

QString newP256PublicKeyBase64() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    unsigned char buffer[128];
    std::size_t size = 0;
    // A failed key generation leaves the pointer null and is caught before it is used. The point
    // takes 65 of the 128 bytes, and size receives the actual length.
    if (!key || EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, buffer, sizeof buffer,
                                                &size) != 1) {
        throw std::runtime_error("cannot create a P-256 key");
    }
    // The 65 bytes become 88 Base64 characters. The private half is freed with the key on return,
    // so nothing can be signed with the result.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size)).toBase64());
}

}  // namespace veltora::devserver
