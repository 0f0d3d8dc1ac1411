#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include <liboath/oath.h>

#include "app/totp/base32.h"
#include "app/totp/totp_service.h"

namespace {

// A 20-byte benchmark secret: no padding, so liboath's strict Base32 decoder reads it as it is.
constexpr char kSecretBase32[] = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
constexpr time_t kSeconds = 1'700'000'000;

const QString& secretText() {
    static const QString text = QString::fromLatin1(kSecretBase32);
    return text;
}

const QByteArray& secretBytes() {
    static const QByteArray bytes = veltora::decodeBase32(secretText());
    return bytes;
}

QString liboathCode(const QByteArray& key) {
    char otp[16] = {};
    const int rc = oath_totp_generate2(key.constData(), size_t(key.size()), kSeconds,
                                       unsigned(veltora::kTotpService.periodSeconds()), 0,
                                       unsigned(veltora::kTotpService.digits()), OATH_TOTP_HMAC_SHA256, otp);
    if (rc != OATH_OK) {
        std::fprintf(stderr, "liboath failed: %s\n", oath_strerror(rc));
        std::exit(EXIT_FAILURE);
    }
    return QString::fromLatin1(otp);
}

// Everything the token tab does each second: decode the stored text, then one HMAC and truncation.
void BM_TotpServiceGenerate(benchmark::State& state) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(kSeconds, Qt::UTC);
    for (auto _ : state) {
        benchmark::DoNotOptimize(veltora::kTotpService.generate(time, secretText(), 0));
    }
}
BENCHMARK(BM_TotpServiceGenerate);

// liboath on the already decoded key: its best case.
void BM_LiboathTotpSha256(benchmark::State& state) {
    const QByteArray& key = secretBytes();
    char otp[16] = {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(oath_totp_generate2(key.constData(), size_t(key.size()), kSeconds, 60, 0, 6,
                                                     OATH_TOTP_HMAC_SHA256, otp));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LiboathTotpSha256);

// liboath doing the same work as generate(): decode the Base32 text, then the code.
void BM_LiboathTotpSha256FromBase32(benchmark::State& state) {
    char otp[16] = {};
    for (auto _ : state) {
        char* key = nullptr;
        size_t keyLength = 0;
        oath_base32_decode(kSecretBase32, sizeof kSecretBase32 - 1, &key, &keyLength);
        benchmark::DoNotOptimize(
            oath_totp_generate2(key, keyLength, kSeconds, 60, 0, 6, OATH_TOTP_HMAC_SHA256, otp));
        benchmark::ClobberMemory();
        std::free(key);
    }
}
BENCHMARK(BM_LiboathTotpSha256FromBase32);

}  // namespace

int main(int argc, char** argv) {
    if (oath_init() != OATH_OK) {
        std::fprintf(stderr, "liboath did not initialise\n");
        return EXIT_FAILURE;
    }
    // Both sides must compute the same code from the same secret and time, or the figures compare
    // different work.
    const QString ours =
        veltora::kTotpService.generate(QDateTime::fromSecsSinceEpoch(kSeconds, Qt::UTC), secretText(), 0)
            .code();
    if (ours != liboathCode(secretBytes())) {
        std::fprintf(stderr, "the generator and liboath disagree on the benchmark code\n");
        return EXIT_FAILURE;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    oath_done();
    return EXIT_SUCCESS;
}
