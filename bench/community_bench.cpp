// The community board drawing one page of 20 topics once its answer is in, and a topic of 200
// posts, each read from the answer's JSON, laid out and painted as one frame; what paging back and
// forth a hundred times leaves in memory; and the longest the event loop stands still while a page
// of huge titles, or a topic of huge posts, is shown and then hovered and scrolled.
#include "app/community/community_topic.h"
#include "app/community/community_topic_list.h"
#include "app/community/screens/apple_native_community.h"
#include "app/community/screens/native_topic.h"
#include "app/core/network/veltora_api_client.h"
#include "app/core/storage/secure_vault.h"
#include "app/design_system/veltora_theme.h"
#include "bench/event_loop_stall.h"
#include "toolkit/platform/http_transport.h"
#include "toolkit/platform/secure_storage.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

using namespace veltora;

// Nothing here talks to a backend: the answers are handed to the screens directly.
class NoTransport final : public toolkit::HttpTransport {
public:
    QNetworkReply* send(const QNetworkRequest&, const QByteArray&, const QByteArray&) override {
        return nullptr;
    }
};

class NoStorage final : public toolkit::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

struct Services {
    NoTransport transport;
    NoStorage storage;
    SecureVault vault{storage};
    VeltoraApiClient api{transport, vault, [] { return QStringLiteral("en"); },
                         [] { return QStringLiteral("OTHER_OVERSEAS"); }, std::chrono::seconds(12)};

    CommunityScreenServices screens() {
        CommunityScreenServices services;
        services.api = &api;
        services.origin = QUrl(QStringLiteral("https://veltora.net"));
        services.officialHost = QStringLiteral("veltora.net");
        services.locale = [] { return AppLocale{QStringLiteral("en"), {}, {}}; };
        return services;
    }
};

QJsonObject topicPage(int first) {
    QJsonArray topics;
    for (int i = first; i < first + 20; ++i) {
        topics.append(QJsonObject{
            {"topic_id", i},
            {"title", QStringLiteral("Route guide %1: the Glass Desert in twenty minutes").arg(i)},
            {"display_name", QStringLiteral("Cartographer %1").arg(i % 7)},
            {"is_seed_content", i % 3 == 0 ? QJsonValue(1) : QJsonValue(true)},
            {"public_character_id", QStringLiteral("pc_%1").arg(i % 17)}});
    }
    return QJsonObject{{"ok", true}, {"topics", topics}, {"total", 400}};
}

QJsonObject longTopic(int posts) {
    QJsonArray list;
    for (int i = 0; i < posts; ++i) {
        list.append(QJsonObject{
            {"display_name", QStringLiteral("Player %1").arg(i)},
            {"is_seed_content", i == 0},
            {"body",
             QStringLiteral("Reply %1. The tide turns at dusk on the Ember Coast; wait by the lighthouse, "
                            "parry twice, then strike while the beast shifts its element. ")
                 .arg(i)
                 .repeated(1 + i % 3)},
            {"attachments", QJsonArray()},
        });
    }
    return QJsonObject{
        {"ok", true}, {"topic", QJsonObject{{"public_character_id", "pc_1"}}}, {"posts", list}};
}

// One frame: what the layout pass and the painter do with the widget as it now stands.
void drawFrame(QWidget& widget) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPixmap frame = widget.grab();
    benchmark::DoNotOptimize(frame);
}

qint64 residentKilobytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The services outlive every screen, as the root's do.
Services& services() {
    static Services shared;
    return shared;
}

void BM_BoardDrawsAPageOfTwentyTopics(benchmark::State& state) {
    Services& services = ::services();
    AppleNativeCommunity board(services.screens(), AppLocale{QStringLiteral("en"), {}, {}});
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.resize(1076, 800);
    board.present(CommunityTopicList::fromAnswer(topicPage(1)));
    board.show();
    drawFrame(board);
    const QJsonObject pages[] = {topicPage(21), topicPage(41)};
    int turn = 0;
    for (auto _ : state) {
        board.present(CommunityTopicList::fromAnswer(pages[turn++ % 2]));
        drawFrame(board);
    }
}
BENCHMARK(BM_BoardDrawsAPageOfTwentyTopics)->Unit(benchmark::kMillisecond);

void BM_TopicDrawsTwoHundredPosts(benchmark::State& state) {
    Services& services = ::services();
    const QJsonObject answer = longTopic(200);
    for (auto _ : state) {
        // Opening the page is not part of it: the frame counts from the answer on. A page that
        // has its answer before it shows asks for nothing.
        state.PauseTiming();
        auto page =
            std::make_unique<NativeTopic>(services.screens(), nullptr, nullptr, NativeTopic::BlockAuthor{},
                                          QStringLiteral("1"), QStringLiteral("Long topic"));
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->resize(1280, 800);
        state.ResumeTiming();
        page->present(CommunityTopic::fromAnswer(answer));
        page->show();
        drawFrame(*page);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TopicDrawsTwoHundredPosts)->Unit(benchmark::kMillisecond);

// Not a timing: the resident memory after a hundred trips between two pages, against the memory
// after the first ten (which settle the allocator and the font caches).
void BM_PagingBackAndForthKeepsMemoryFlat(benchmark::State& state) {
    Services& services = ::services();
    AppleNativeCommunity board(services.screens(), AppLocale{QStringLiteral("en"), {}, {}});
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.resize(1076, 800);
    board.present(CommunityTopicList::fromAnswer(topicPage(1)));
    board.show();
    const QJsonObject pages[] = {topicPage(21), topicPage(41)};
    auto trips = [&](int count) {
        for (int i = 0; i < 2 * count; ++i) {
            board.present(CommunityTopicList::fromAnswer(pages[i % 2]));
            drawFrame(board);
            QCoreApplication::processEvents();
        }
    };
    for (auto _ : state) {
        trips(10);
        const qint64 settled = residentKilobytes();
        trips(100);
        state.counters["rss_growth_kB"] = double(residentKilobytes() - settled);
        state.counters["rss_kB"] = double(residentKilobytes());
    }
}
BENCHMARK(BM_PagingBackAndForthKeepsMemoryFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

QJsonObject pageWithHugeTitles(int huge, qsizetype characters) {
    QJsonObject page = topicPage(1);
    QJsonArray topics = page.value(QStringLiteral("topics")).toArray();
    for (int i = 0; i < huge; ++i) {
        QJsonObject topic = topics.at(i).toObject();
        topic.insert(QStringLiteral("title"),
                     QStringLiteral("Glass Desert ").repeated(characters / 13 + 1).left(characters));
        topics.replace(i, topic);
    }
    page.insert(QStringLiteral("topics"), topics);
    return page;
}

QJsonObject topicOfHugePosts(int posts, qsizetype characters) {
    QJsonArray list;
    for (int i = 0; i < posts; ++i) {
        list.append(QJsonObject{
            {"display_name", QStringLiteral("Player %1").arg(i)},
            {"body", QStringLiteral("The tide turns at dusk on the Ember Coast. ")
                         .repeated(characters / 43 + 1)
                         .left(characters)},
        });
    }
    return QJsonObject{
        {"ok", true}, {"topic", QJsonObject{{"public_character_id", "pc_1"}}}, {"posts", list}};
}

// The longest the event loop went without turning while `show` ran and `use` played on the shown
// screen, and for a moment after (layout that continues in the background counts too).
template <typename Show, typename Use>
double longestStallMs(Show show, Use use) {
    bench::EventLoopStall stall;
    const auto settle = [&stall](int ms) {
        const qint64 until = stall.elapsedMs() + ms;
        while (stall.elapsedMs() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    settle(50);
    stall.restart();
    show();
    settle(200);
    use(settle);
    settle(300);
    return double(stall.longestMs());
}

void BM_StallWhileThreeOneMegabyteTitlesShow(benchmark::State& state) {
    Services& services = ::services();
    const QJsonObject page = pageWithHugeTitles(3, 1'000'000);
    double worst = 0;
    for (auto _ : state) {
        AppleNativeCommunity board(services.screens(), AppLocale{QStringLiteral("en"), {}, {}});
        board.resize(1076, 800);
        worst = std::max(worst, longestStallMs(
                                    [&] {
                                        // With its answer before it shows, the screen asks for nothing.
                                        board.present(CommunityTopicList::fromAnswer(page));
                                        board.show();
                                        board.repaint();
                                    },
                                    [&](const auto& settle) {
                                        // The pointer passes over each card; a card repaints when hovered.
                                        for (int y = 150; y < 500; y += 30) {
                                            QTest::mouseMove(&board, QPoint(400, y));
                                            settle(10);
                                        }
                                        board.resize(900, 800);
                                        settle(20);
                                    }));
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_StallWhileThreeOneMegabyteTitlesShow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StallWhileEightyPostsOfFiftyThousandCharactersShow(benchmark::State& state) {
    Services& services = ::services();
    const QJsonObject answer = topicOfHugePosts(80, 50'000);
    double worst = 0;
    for (auto _ : state) {
        NativeTopic page(services.screens(), nullptr, nullptr, NativeTopic::BlockAuthor{},
                         QStringLiteral("1"), QStringLiteral("Long topic"));
        page.resize(1280, 800);
        page.show();
        worst = std::max(
            worst,
            longestStallMs(
                [&] {
                    page.present(CommunityTopic::fromAnswer(answer));
                    page.repaint();
                },
                [&](const auto& settle) {
                    // Down the topic a screen at a time, then to its end and a new width.
                    auto* scroll = page.findChild<QAbstractScrollArea*>(QStringLiteral("communityPostList"));
                    for (int step = 0; scroll && step < 10; ++step) {
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 800);
                        settle(10);
                    }
                    if (scroll) {
                        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    }
                    settle(20);
                    page.resize(1000, 800);
                    settle(20);
                }));
    }
    state.counters["longest_stall_ms"] = worst;
}
BENCHMARK(BM_StallWhileEightyPostsOfFiftyThousandCharactersShow)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    QApplication app(argc, argv);
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
