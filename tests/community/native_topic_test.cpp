/*
 * Opens the topic page against a scripted server and checks how it shows posts, images, long
 * bodies and failures, and how it leads to the compose page. openTopic() pushes the page and
 * returns once loading has ended either way, so a test can tell success from failure by state().
 * Images arrive after the posts and by a transport of their own, which is why they are waited for
 * separately. Two helpers build PNG data, a real picture and a header that announces a size it
 * never delivers, for the page and for the decoder, which is also tested without a page.
 */
#include "app/community/screens/native_topic.h"

#include "app/community/native_community_client.h"
#include "app/community/screens/community_image_loader.h"
#include "app/community/screens/community_post_list.h"
#include "app/community/screens/native_community_compose.h"
#include "app/design_system/token_title_bar.h"
#include "app/design_system/veltora_theme.h"
#include "app/localization/app_strings.h"
#include "tests/community/community_fixture.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

namespace veltora::test {
namespace {

using namespace std::chrono_literals;

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast matters: where char is signed, a byte such as 0x89 would otherwise widen to
        // 0xFFFFFF89 and upset the upper bits of the sum.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) {
            // 0u minus the low bit is all ones for 1 and zero for 0, so the constant is mixed in,
            // without a branch, when a one is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A PNG whose header announces `width` × `height` pixels and whose pixel data never follows.
QByteArray hugePngHeader(quint32 width, quint32 height) {
    // Starts with the chunk type because PNG's checksum covers type and data but not the length,
    // so the same bytes can be both summed and written.
    QByteArray ihdr("IHDR");
    char dims[8];
    qToBigEndian(width, dims);
    qToBigEndian(height, dims + 4);
    ihdr.append(dims, 8);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    qToBigEndian(quint32(13), length);
    out.append(length, 4);
    out.append(ihdr);
    char crc[4];
    // A correct checksum keeps a decoder from refusing the header as damaged, so the announced
    // size is what it has to judge.
    qToBigEndian(crc32(ihdr), crc);
    out.append(crc, 4);
    out.append(QByteArray(64, '\0'));
    return out;
}

class NativeTopicTest : public CommunityFixture {
protected:
    // The tests here leave the client null, which is enough for reading a topic and for opening
    // the compose page.
    NativeTopic* openTopic(const QString& id, NativeCommunityClient* client = nullptr) {
        m_imageTransport = m_transports.createTransport();
        auto* page = new NativeTopic(
            services(), client, m_imageTransport.get(),
            [this](QString author) -> QCoro::Task<void> {
                m_blocked.append(author);
                co_return;
            },
            id, QStringLiteral("The title"));
        m_shown = std::make_unique<toolkit::ObjectTask<std::any>>(m_pages.push(page));
        // Failure ends the wait too; otherwise a topic answered with 404 would be waited for until
        // the time ran out.
        EXPECT_TRUE(waitFor([page] {
            return page->state() == NativeTopic::State::Loaded || page->state() == NativeTopic::State::Failed;
        }));
        return page;
    }

    std::unique_ptr<toolkit::HttpTransport> m_imageTransport;
    std::unique_ptr<toolkit::ObjectTask<std::any>> m_shown;
    QStringList m_blocked;
};

TEST_F(NativeTopicTest, PostsShowTheirTextAsPlainTextAndOnlyHttpsImagesThatLoad) {
    m_server.enqueue("GET", "/api/community/topics/a+b", ScriptedResponse::json(200, R"({"ok":true,
        "topic": {"public_character_id": "pc_9"},
        "posts": [
          {"display_name": "Brightwing", "is_seed_content": 1, "body": "<b>not bold</b>", "attachments": [
             {"url": "https://veltora.net/img/ok.png"},
             {"url": "http://veltora.net/img/ok.png"},
             {"url": "https://cdn.example.org/img/broken.png"},
             {"url": "https://veltora.net/img/huge.png"},
             {"url": "https://veltora.net/img/not-an-image.png"},
             {"url": "https://[::1/unparsable.png"}
          ]},
          {"display_name": "Pebble", "body": "again", "attachments": [{"url": "https://veltora.net/img/ok.png"}]},
          "skipped"
        ]})"));
    m_server.respondAlways("GET", "/img/ok.png",
                           ScriptedResponse::withContentType(200, "image/png", png(40, 30)));
    m_server.respondAlways("GET", "/img/broken.png", ScriptedResponse::json(404, "{}"));
    m_server.respondAlways("GET", "/img/huge.png",
                           ScriptedResponse::withContentType(200, "image/png", hugePngHeader(20000, 20000)));
    m_server.respondAlways("GET", "/img/not-an-image.png",
                           ScriptedResponse::withContentType(200, "image/png", "just some text"));

    NativeTopic* page = openTopic(QStringLiteral("a+b"));
    ASSERT_EQ(page->state(), NativeTopic::State::Loaded);
    EXPECT_EQ(page->titleBar()->title(), "The title");
    // The id travels as one encoded path segment.
    ASSERT_FALSE(m_log->sent.isEmpty());
    // The encoded form has to be asked for, because %2B and a bare plus look the same once
    // decoded. The topic is the first request, since the image addresses come with its answer.
    EXPECT_EQ(m_log->sent.first().url().path(QUrl::FullyEncoded), "/api/community/topics/a%2Bb");
    CommunityPostList* posts = page->postList();
    ASSERT_EQ(posts->postCount(), 2);
    // The numeric flag 1 adds the sample label after the name, and the tags in the body are shown
    // as typed. Of the three entries in the list two count as posts, since the bare string is
    // skipped.
    EXPECT_EQ(posts->postText(0),
              QString::fromUtf8("Brightwing · Community sample content\n<b>not bold</b>"));
    EXPECT_EQ(posts->postText(1), "Pebble\nagain");
    EXPECT_TRUE(posts->isReadOnly());
    EXPECT_TRUE(posts->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(posts->toHtml().contains("<b>not bold</b>")) << "the body is text, never markup";

    // These four images must have reached a final state before the document is examined; an image
    // still on its way would be absent as well and make the check below pass for the wrong reason.
    ASSERT_TRUE(waitFor([page] {
        return page->images()->state(QUrl("https://veltora.net/img/not-an-image.png")) ==
                   CommunityImageLoader::State::Failed &&
               page->images()->state(QUrl("https://veltora.net/img/huge.png")) ==
                   CommunityImageLoader::State::Failed &&
               page->images()->state(QUrl("https://cdn.example.org/img/broken.png")) ==
                   CommunityImageLoader::State::Failed &&
               page->images()->state(QUrl("https://veltora.net/img/ok.png")) ==
                   CommunityImageLoader::State::Loaded;
    }));
    ASSERT_TRUE(waitFor([posts] { return !posts->shownImages(1).isEmpty(); }));
    // Only the image that loaded is in the document; http and unparsable addresses were never
    // asked for, the failed ones take no space.
    EXPECT_EQ(posts->shownImages(0), QList<QSize>{QSize(40, 30)});
    EXPECT_EQ(posts->shownImages(1), QList<QSize>{QSize(40, 30)});
    EXPECT_EQ(m_server.requests("GET", "/img/ok.png").size(), 1) << "one image is fetched once per page";
    // Four requests for seven listed addresses: ok.png is shared by two posts, and the http and
    // the unparsable one are not requested.
    EXPECT_EQ(page->images()->requestCount(), 4);
}

TEST(CommunityImageLoaderDecode, ImagesBeyondThePixelCapAreNeverDecoded) {
    // 20000 × 20000 is 400 million pixels against a cap of 12 million. An oversized image,
    // unreadable data and empty input all give a null image.
    EXPECT_TRUE(CommunityImageLoader::decodeBounded(hugePngHeader(20000, 20000), 12'000'000, 1280).isNull());
    EXPECT_TRUE(CommunityImageLoader::decodeBounded("GIF89a but not really", 12'000'000, 1280).isNull());
    EXPECT_TRUE(CommunityImageLoader::decodeBounded({}, 12'000'000, 1280).isNull());
    // 4.5 million pixels are within the cap, but the longer side is too large: 3000 shrinks to
    // 1280, and 1500 to 1500 × 1280 / 3000 = 640. The 64 × 32 image below is not enlarged.
    EXPECT_EQ(CommunityImageLoader::decodeBounded(png(3000, 1500), 12'000'000, 1280).size(),
              QSize(1280, 640));
    EXPECT_EQ(CommunityImageLoader::decodeBounded(png(64, 32), 12'000'000, 1280).size(), QSize(64, 32));
}

// The posts are one control for a reader: named from the string tables in the page's language,
// and wearing the focus ring while the keyboard is in them.
TEST_F(NativeTopicTest, ThePostListIsNamedInThePagesLanguageAndShowsTheKeyboardFocus) {
    m_server.respondAlways("GET", "/api/community/topics/9",
                           ScriptedResponse::json(200, R"({"ok":true,"topic":{},"posts":[{"body":"hi"}]})"));
    NativeTopic* page = openTopic(QStringLiteral("9"));
    ASSERT_EQ(page->state(), NativeTopic::State::Loaded);
    CommunityPostList* posts = page->postList();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(posts);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), "Posts");
    for (const AppLocale& locale : AppStrings::supportedLocales()) {
        m_carrier.setLocale(locale);
        const QString name = AppStrings::text(locale, QStringLiteral("plaza_posts"));
        // A name equal to its key would mean that this language has no entry, and the comparison
        // below would still pass because both sides would show the key.
        EXPECT_NE(name, QStringLiteral("plaza_posts")) << AppStrings::localeTag(locale).toStdString();
        EXPECT_EQ(reader->text(QAccessible::Name), name) << AppStrings::localeTag(locale).toStdString();
    }

    // A widget reports hasFocus() only in an active window, so the ring cannot be tested before
    // this.
    m_host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    // A loaded topic puts the keyboard on its posts, not on the page's unnamed frame.
    EXPECT_EQ(page->focusWidget(), posts);
    // A point in the middle of the top edge, one pixel down and away from the corners. The focus
    // goes to the reply button first, to obtain a picture without the ring to compare with.
    const QPoint ring(posts->width() / 2, 1);
    page->replyButton()->setFocus(Qt::TabFocusReason);
    const QColor unfocused = posts->grab().toImage().pixelColor(ring);
    posts->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(posts->hasFocus());
    const QColor focused = posts->grab().toImage().pixelColor(ring);
    EXPECT_EQ(focused.rgb(), currentVeltoraTheme().focusRing.rgb());
    EXPECT_NE(unfocused, focused);
}

// A post a card would have to lay out at great length shows its beginning; its "Load more" link,
// by pointer or by Tab and Return, shows the rest. Posts of an ordinary length show whole.
TEST_F(NativeTopicTest, ALongPostShowsItsBeginningUntilTheReaderAsksForTheRest) {
    // The bodies try different limits: this one has 48000 characters on a single line, the tall
    // one 40 short lines with 199 characters in all, and the ordinary one 1575 characters in six
    // lines, which stays below both limits.
    const QString endless = QStringLiteral("The tide turns at dusk. ").repeated(2000);
    const QString tall = QStringLiteral("line\n").repeated(40).chopped(1);
    const QString ordinary = QStringLiteral("A short reply.\n").repeated(5) + QString(1500, QLatin1Char('x'));
    QJsonArray list;
    for (const QString& body : {endless, ordinary, tall}) {
        list.append(QJsonObject{{"display_name", "Author"}, {"body", body}});
    }
    m_server.respondAlways(
        "GET", "/api/community/topics/7",
        ScriptedResponse::json(
            200, QJsonDocument(QJsonObject{{"ok", true}, {"topic", QJsonObject{}}, {"posts", list}})
                     .toJson(QJsonDocument::Compact)));
    NativeTopic* page = openTopic(QStringLiteral("7"));
    ASSERT_EQ(page->state(), NativeTopic::State::Loaded);
    CommunityPostList* posts = page->postList();
    ASSERT_EQ(posts->postCount(), 3);

    struct Expected {
        bool shortened;
        QString text;
    };
    const QString more = QStringLiteral("…\nLoad more");
    // The endless body is cut by characters, the tall one after 30 of its 40 lines, at just 149
    // characters.
    const Expected before[] = {
        {true, QStringLiteral("Author\n") + endless.left(CommunityPostList::kShortenedCharacters) + more},
        {false, QStringLiteral("Author\n") + ordinary},
        {true, QStringLiteral("Author\n") + QStringLiteral("line\n").repeated(30).chopped(1) + more},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posts->isShortened(i), before[i].shortened) << i;
        EXPECT_EQ(posts->postText(i), before[i].text) << i;
    }

    // The pointer on the first post's link.
    const int link = posts->toPlainText().indexOf(QStringLiteral("Load more"));
    ASSERT_GE(link, 0);
    QTextCursor at(posts->document());
    // Two characters in, the position lies inside the link and not on its edge.
    at.setPosition(link + 2);
    posts->setTextCursor(at);
    posts->ensureCursorVisible();
    // cursorRect() is in viewport coordinates, so it is read after the scrolling, and the click
    // goes to the viewport.
    const QPoint onLink = posts->cursorRect(at).center();
    QTest::mouseClick(posts->viewport(), Qt::LeftButton, {}, onLink);
    ASSERT_TRUE(waitFor([posts] { return !posts->isShortened(0); }));
    EXPECT_EQ(posts->postText(0), QStringLiteral("Author\n") + endless);

    // The keyboard reaches the other link with Tab and follows it with Return.
    m_host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    posts->setFocus(Qt::TabFocusReason);
    // Tab looks for the next link from the cursor on. Post 0 no longer has one, so from the start
    // the first link found is that of post 2.
    posts->moveCursor(QTextCursor::Start);
    QTest::keyClick(posts, Qt::Key_Tab);
    QTest::keyClick(posts, Qt::Key_Return);
    ASSERT_TRUE(waitFor([posts] { return !posts->isShortened(2); }));
    EXPECT_EQ(posts->postText(2), QStringLiteral("Author\n") + tall);
    EXPECT_EQ(posts->postText(1), QStringLiteral("Author\n") + ordinary);
}

TEST_F(NativeTopicTest, AFailedTopicSaysItIsLoadingAndOffersNoRetry) {
    m_server.respondAlways("GET", "/api/community/topics/7",
                           ScriptedResponse::json(404, R"({"ok":false,"error":"topic_not_found"})"));
    NativeTopic* page = openTopic(QStringLiteral("7"));
    ASSERT_EQ(page->state(), NativeTopic::State::Failed);
    EXPECT_TRUE(page->failureText()->isVisible());
    EXPECT_EQ(page->failureText()->text(), QString::fromUtf8("Loading official VELTORA content…"));
    // Shown whole: on one line where the page is wide enough, never cut to a sliver of two.
    const QLabel* failure = page->failureText();
    spinEventLoop(20ms);
    EXPECT_GE(failure->width(), failure->fontMetrics().horizontalAdvance(failure->text()));
    EXPECT_GE(failure->height(), failure->heightForWidth(failure->width()));
    // Reply and report are buttons of this page too, so they have to be hidden along with anything
    // that could retry.
    for (const QPushButton* button : page->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString();
    }
}

TEST_F(NativeTopicTest, ReplyAndReportOpenTheComposePageOnlyWhenSignedIn) {
    m_server.respondAlways("GET", "/api/community/topics/12",
                           ScriptedResponse::json(200, R"({"ok":true,"topic":{},"posts":[]})"));
    NativeTopic* page = openTopic(QStringLiteral("12"));

    QTest::mouseClick(page->replyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 2; }));
    EXPECT_EQ(m_pages.topPage()->objectName(), "standInLoginPage");
    // Closed with true although nobody has signed in: the topic page just returns to the top and
    // does not go on to the compose page.
    PageNavigator::close(m_pages.topPage(), true);
    ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 1; }));

    signIn();
    struct Case {
        QPushButton* button;
        NativeCommunityCompose::Mode mode;
    };
    for (const Case& c : {Case{page->replyButton(), NativeCommunityCompose::Mode::Reply},
                          Case{page->reportButton(), NativeCommunityCompose::Mode::Report}}) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_TRUE(
            waitFor([this] { return qobject_cast<NativeCommunityCompose*>(m_pages.topPage()) != nullptr; }));
        auto* compose = qobject_cast<NativeCommunityCompose*>(m_pages.topPage());
        EXPECT_EQ(compose->mode(), c.mode);
        PageNavigator::close(compose);
        ASSERT_TRUE(waitFor([this] { return m_pages.depth() == 1; }));
    }
    EXPECT_EQ(m_pages.topPage(), page) << "the topic stays open and does not reload";
    EXPECT_EQ(m_server.requests("GET", "/api/community/topics/12").size(), 1);
}

}  // namespace
}  // namespace veltora::test
