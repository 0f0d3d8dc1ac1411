/*
 * Runs a CommunityImageLoader against a scripted HTTP server over a platform transport and checks
 * which images end as loaded, which as failed, and which requests reach the server. A test scripts
 * the answer for a path before it asks the loader for that address, then waits in settled() before
 * reading the result, since loading goes on while the event loop runs. Both tests start from the
 * same small limits.
 */
#include "app/community/screens/community_image_loader.h"

#include "tests/community/community_fixture.h"
#include "tests/support/platform_http_transport.h"

#include <QBuffer>
#include <QImage>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;
using State = CommunityImageLoader::State;

// Encodes a genuine PNG in memory, so that a failure in a test comes from the size, the delay or
// the status and not from the picture data.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class CommunityImageLoaderTest : public ::testing::Test {
protected:
    CommunityImageLoader::Limits limits() const {
        CommunityImageLoader::Limits l;
        l.head = 10s;
        l.body = 10s;
        l.maxBytes = 50'000;
        l.maxImages = 4;
        return l;
    }
    // An address without a state counts as unsettled, as does one still loading, so the
    // dereference is reached only when a state exists. The wait of 15 s outlasts the 10 s head or
    // body limit taken alone.
    bool settled(const CommunityImageLoader& loader, const QUrl& url) {
        return waitFor([&] { return loader.state(url) && *loader.state(url) != State::Loading; }, 15s);
    }

    ScriptedHttpServer m_server;
    std::unique_ptr<toolkit::HttpTransport> m_transport = platformHttpTransports().createTransport();
};

TEST_F(CommunityImageLoaderTest, WhatIsTooBigTooSlowOrNoImageNeverShows) {
    struct Case {
        const char* name;
        ScriptedResponse answer;
        std::chrono::milliseconds bodyLimit;
        State expected;
    };
    ScriptedResponse slow = ScriptedResponse::withContentType(200, "image/png", png(8, 8));
    // The 3 s pause exceeds the 300 ms body limit of its case but not the usual 10 s, so the
    // shortened limit decides the outcome.
    slow.delayBeforeBody = 3s;
    const Case cases[] = {
        {"a small image", ScriptedResponse::withContentType(200, "image/png", png(30, 20)), 10s,
         State::Loaded},
        {"a body over the byte cap",
         ScriptedResponse::withContentType(200, "image/png", QByteArray(200'000, 'x')), 10s, State::Failed},
        {"a body that takes too long", slow, 300ms, State::Failed},
        {"not an image", ScriptedResponse::withContentType(200, "image/png", "<html>moved</html>"), 10s,
         State::Failed},
        {"an error status with an image", ScriptedResponse::withContentType(404, "image/png", png(8, 8)), 10s,
         State::Failed},
    };
    for (const Case& c : cases) {
        m_server.enqueue("GET", "/img.png", c.answer);
        CommunityImageLoader::Limits l = limits();
        l.body = c.bodyLimit;
        // A new loader for each case, because all cases share one address and a loader asks for an
        // address once.
        CommunityImageLoader loader(*m_transport, l);
        const QUrl url = m_server.url("/img.png");
        loader.request(url);
        ASSERT_TRUE(settled(loader, url)) << c.name;
        EXPECT_EQ(*loader.state(url), c.expected) << c.name;
        EXPECT_EQ(loader.image(url).isNull(), c.expected == State::Failed) << c.name;
    }
}

TEST_F(CommunityImageLoaderTest, EachAddressLoadsOnceAndAPageLoadsAFewAtMost) {
    m_server.respondAlways("GET", "/a.png", ScriptedResponse::withContentType(200, "image/png", png(8, 8)));
    for (const char* path : {"/b.png", "/c.png", "/d.png", "/e.png"}) {
        m_server.respondAlways("GET", path, ScriptedResponse::withContentType(200, "image/png", png(8, 8)));
    }
    CommunityImageLoader loader(*m_transport, limits());
    int ready = 0;
    QObject::connect(&loader, &CommunityImageLoader::ready, [&ready] { ++ready; });
    for (int i = 0; i < 3; ++i) {
        loader.request(m_server.url("/a.png"));
    }
    ASSERT_TRUE(settled(loader, m_server.url("/a.png")));
    for (const char* path : {"/b.png", "/c.png", "/d.png", "/e.png"}) {
        loader.request(m_server.url(path));
    }
    for (const char* path : {"/b.png", "/c.png", "/d.png"}) {
        ASSERT_TRUE(settled(loader, m_server.url(path))) << path;
    }
    // Read without a wait of its own: /a.png to /d.png have used up the four places of maxImages,
    // so the fifth address fails with no request sent.
    EXPECT_EQ(*loader.state(m_server.url("/e.png")), State::Failed)
        << "the fifth image of a page is not loaded";
    EXPECT_EQ(m_server.requests("GET", "/a.png").size(), 1);
    EXPECT_TRUE(m_server.requests("GET", "/e.png").isEmpty());
    EXPECT_EQ(ready, 4);
}

}  // namespace
}  // namespace veltora::test
