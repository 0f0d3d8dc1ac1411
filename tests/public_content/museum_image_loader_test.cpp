/*
 * Checks picture decoding on bytes held in memory, then checks loading against a scripted local
 * HTTP server. The helpers make a real PNG of a given size, or one whose header claims another
 * size. In the loading tests the first state() call for an address starts its fetch, and a wait
 * lets it settle. Later state() and image() calls read the outcome, and the server's request log
 * shows how often a picture was really fetched.
 */
#include "app/public_content/museum_image_loader.h"
#include "tests/support/platform_http_transport.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QtEndian>

namespace veltora {
namespace {

using namespace std::chrono_literals;
using State = MuseumImageLoader::State;
using test::waitFor;

// The buffer writes straight into bytes, so it has to be open before save() runs, and the encoded
// picture is complete when save() returns.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum that PNG chunks carry, worked out bit by bit: it starts from all ones and is
// inverted at the end.
quint32 crc32(const char* data, int size) {
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        // The cast matters where char is signed: byte 0x89 would otherwise widen to 0xFFFFFF89 and
        // disturb the upper bits.
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the lowest bit is set and zero when it is not,
            // so the polynomial is mixed in only for a set bit.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small PNG whose header claims `width` × `height`: what a hostile picture looks like before
// anything is decoded.
QByteArray claimingPng(quint32 width, quint32 height) {
    QByteArray bytes = png(4, 4);
    // A PNG opens with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type,
    // so the width sits at offset 16 and the height at 20, both big-endian.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // The chunk checksum covers the 4 type bytes and 13 data bytes from offset 12, and is stored
    // at 29. Left stale, it could get the picture refused for damage instead of for its claimed
    // size.
    qToBigEndian(crc32(bytes.constData() + 12, 17), bytes.data() + 29);
    return bytes;
}

TEST(MuseumImageLoader, DecodesToTheShownHeightAndRefusesWhatIsNoPictureOrTooLarge) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize decoded;  // empty: refused
    };
    // With a shown height of 240, 300 x 1200 shrinks by five to 60 x 240. The panorama is limited
    // to 6 x 240 = 1440 wide, which gives 240 x 1440 / 6000 = 57.6, expected as 57. The 96 x 48
    // picture is not enlarged.
    const Case cases[] = {
        {"small stays as it is", png(96, 48), QSize(96, 48)},
        {"tall is scaled to the row", png(300, 1200), QSize(60, 240)},
        {"a panorama is kept to six heights wide", png(6000, 240), QSize(1440, 57)},
        {"text", QByteArray("this is text, not a picture"), QSize()},
        {"a header claiming 40000 x 40000", claimingPng(40000, 40000), QSize()},
        {"a truncated picture", png(400, 400).left(120), QSize()},
    };
    for (const Case& c : cases) {
        const QImage image = MuseumImageLoader::decode(c.bytes, 240, 6'000'000);
        if (c.decoded.isEmpty()) {
            EXPECT_TRUE(image.isNull()) << c.name;
        } else {
            EXPECT_EQ(image.size(), c.decoded) << c.name;
        }
    }
}

TEST(MuseumImageLoader, FetchesOnFirstAskAndEndsSlowOrOversizedPicturesAsFailed) {
    test::ScriptedHttpServer server;
    server.respondAlways("GET", "/ok.png",
                         test::ScriptedResponse::withContentType(200, "image/png", png(96, 48)));
    // The 5 s in this response go far beyond the 400 ms time limit set below.
    server.respondAlways("GET", "/slow.png",
                         test::ScriptedResponse{200, "image/png", {}, png(8, 8), 0ms, 5s});
    server.respondAlways("GET", "/big.png",
                         test::ScriptedResponse::withContentType(200, "image/png", QByteArray(300'000, 'x')));
    // The body is a valid picture, so only the 404 status can make this one fail.
    server.respondAlways("GET", "/gone.png",
                         test::ScriptedResponse::withContentType(404, "image/png", png(8, 8)));
    MuseumImageLoader::Options options;
    options.timeLimit = 400ms;
    options.maxBytes = 200'000;
    MuseumImageLoader loader(test::platformHttpTransports().defaultTransport(), options);
    QStringList settled;
    QObject::connect(&loader, &MuseumImageLoader::changed,
                     [&settled](const QString& url) { settled << url; });

    const QString ok = server.url("/ok.png").toString();
    // An address nobody has asked for yet does not count as failed.
    EXPECT_FALSE(loader.failed(ok));
    EXPECT_EQ(loader.state(ok), State::Loading);
    for (const char* path : {"/slow.png", "/big.png", "/gone.png"}) {
        EXPECT_EQ(loader.state(server.url(QString::fromLatin1(path)).toString()), State::Loading);
    }
    // Each of the four addresses reports once through changed, whether it ended well or badly.
    ASSERT_TRUE(waitFor([&settled] { return settled.size() == 4; }));
    EXPECT_EQ(loader.state(ok), State::Ready);
    EXPECT_EQ(loader.image(ok).size(), QSize(96, 48));
    for (const char* path : {"/slow.png", "/big.png", "/gone.png"}) {
        EXPECT_EQ(loader.state(server.url(QString::fromLatin1(path)).toString()), State::Failed) << path;
    }
    EXPECT_EQ(server.requests("GET", "/ok.png").size(), 1) << "a picture is fetched once while it is kept";
}

TEST(MuseumImageLoader, APictureRedirectedOffItsHostFails) {
    test::ScriptedHttpServer server;
    server.respondAlways("GET", "/ok.png",
                         test::ScriptedResponse::withContentType(200, "image/png", png(96, 48)));
    const QString port = QString::number(server.url("/").port());
    // The same server, port and path under the name localhost, so the picture would arrive if this
    // redirect were followed.
    const QString away = QStringLiteral("http://localhost:%1/ok.png").arg(port);
    server.respondAlways("GET", "/moved-home.png",
                         test::ScriptedResponse{302, "image/png", {{"Location", "/ok.png"}}, ""});
    server.respondAlways("GET", "/moved-away.png",
                         test::ScriptedResponse{302, "image/png", {{"Location", away.toUtf8()}}, ""});
    MuseumImageLoader loader(test::platformHttpTransports().defaultTransport(), MuseumImageLoader::Options{});
    const QString movedHome = server.url("/moved-home.png").toString();
    const QString movedAway = server.url("/moved-away.png").toString();
    // The results are dropped on purpose: these calls only start the two fetches.
    loader.state(movedHome);
    loader.state(movedAway);
    ASSERT_TRUE(waitFor([&] {
        return loader.state(movedHome) != State::Loading && loader.state(movedAway) != State::Loading;
    }));
    EXPECT_EQ(loader.state(movedHome), State::Ready);
    EXPECT_EQ(loader.state(movedAway), State::Failed);
    EXPECT_EQ(server.requests("GET", "/ok.png").size(), 1)
        << "only the redirect on the same host is followed";
}

}  // namespace
}  // namespace veltora
