// The Museum's reader on a 6 MB guide page against gumbo's own parse of the same page, and one
// filter keystroke on a page of 50,000 blocks, drawn as the page draws it.
#include "app/design_system/veltora_theme.h"
#include "app/public_content/apple_native_museum.h"
#include "app/public_content/museum_block_delegate.h"
#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_block_view.h"
#include "app/public_content/museum_content.h"
#include "app/public_content/public_museum_parser.h"
#include "bench/event_loop_stall.h"
#include "toolkit/platform/http_transport.h"

#include <httplib.h>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <malloc.h>
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace veltora;

const QUrl kPage(QStringLiteral("https://veltora.net/en/guide/large/"));
const QString kHost = QStringLiteral("veltora.net");

// A guide page as the site writes one: furniture around "main", then sections of a heading, a
// paragraph of lore, a list item, a link to the next section, a picture now and then.
QByteArray guidePage(int entries) {
    std::string html =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bestiary</title>"
        "<link rel=\"stylesheet\" href=\"/static/site.css\"></head><body><header class=\"site-header\">"
        "<a href=\"/en/\">VELTORA</a><nav><a href=\"/en/guide/\">Guide</a><a "
        "href=\"/en/news/\">News</a></nav>"
        "</header><main><h1>The complete bestiary</h1>";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        html += "<section id=\"beast-" + n + "\" class=\"entry\"><h2>Beast " + n +
                "</h2><p class=\"lore\">Beast number " + n +
                " roams the Ember Coast at dusk; its element shifts with the tides and the moon.</p>";
        if (i % 50 == 0) {
            html += "<img src=\"/static/guide/beast.png\" alt=\"Beast " + n + " portrait\">";
        }
        html += "<ul><li>Element: " + std::string(i % 2 ? "fire" : "water") + "</li></ul><a href=\"#beast-" +
                std::to_string(i + 1) + "\">Next: beast " + std::to_string(i + 1) + "</a></section>\n";
    }
    html += "</main><footer><p>&copy; VELTORA</p></footer></body></html>";
    return QByteArray::fromStdString(html);
}

// As close under the cap as the entries allow.
const QByteArray& sixMegabytePage() {
    static const QByteArray page = [] {
        int entries = int(6'000'000 / (guidePage(1000).size() / 1000));
        QByteArray html = guidePage(entries);
        while (html.size() > 6'000'000) {
            html = guidePage(entries -= 100);
        }
        return html;
    }();
    return page;
}

void BM_GumboAlone(benchmark::State& state) {
    const QByteArray& page = sixMegabytePage();
    for (auto _ : state) {
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_GumboAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

// Gumbo with the one option the reader changes (no error list), still on malloc and its own
// tear-down: shows what the arena and the option each save.
void BM_GumboAloneWithoutErrorList(benchmark::State& state) {
    const QByteArray& page = sixMegabytePage();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&options, page.constData(), size_t(page.size()));
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&options, output);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_GumboAloneWithoutErrorList)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ParseAndBlocks(benchmark::State& state) {
    const QByteArray& page = sixMegabytePage();
    qsizetype blocks = 0;
    for (auto _ : state) {
        const QList<MuseumBlock> parsed = parsePublicMuseumBytes(page, kPage, kHost);
        blocks = parsed.size();
        benchmark::DoNotOptimize(parsed.constData());
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["blocks"] = double(blocks);
    state.counters["page_MB"] = double(page.size()) / 1e6;
}
BENCHMARK(BM_ParseAndBlocks)->Unit(benchmark::kMillisecond)->MinTime(3);

// What the worker thread does in all: parse, blocks, and the list's form of them.
void BM_ParseBlocksAndListForm(benchmark::State& state) {
    const QByteArray& page = sixMegabytePage();
    double ratio = 0;
    for (auto _ : state) {
        const MuseumContent content = parsePublicMuseumContent(page, kPage, kHost);
        ratio = double(content.bytesUsed()) / double(page.size());
        benchmark::DoNotOptimize(&content);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["memory_per_page_byte"] = ratio;
}
BENCHMARK(BM_ParseBlocksAndListForm)->Unit(benchmark::kMillisecond)->MinTime(3);

// One keystroke on a 50,000-block page: the filter runs over every block, the view lays out and
// paints what is visible.
void BM_FilterKeystroke50kBlocks(benchmark::State& state) {
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    const QByteArray page = guidePage(12'500);
    auto content = std::make_shared<const MuseumContent>(parsePublicMuseumContent(page, kPage, kHost));
    MuseumBlockModel model;
    model.setContent(content);
    MuseumBlockDelegate delegate(nullptr);
    MuseumBlockView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(1056, 700);
    view.show();
    QApplication::processEvents();
    const QString queries[] = {QStringLiteral("beast 1"), QStringLiteral("beast 12"),
                               QStringLiteral("beast 1"), QStringLiteral("")};
    int next = 0;
    for (auto _ : state) {
        model.setQuery(queries[next++ % 4]);
        // The delayed layout's first batch and the paint of what it placed.
        QApplication::processEvents();
        view.viewport()->repaint();
    }
    state.counters["blocks"] = double(content->size());
    state.counters["memory_per_page_byte"] = double(content->bytesUsed()) / double(page.size());
}
BENCHMARK(BM_FilterKeystroke50kBlocks)->Unit(benchmark::kMillisecond)->MinTime(2);

class PlainTransport final : public toolkit::HttpTransport {
public:
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                        const QByteArray& body) override {
        return m_manager.sendCustomRequest(request, verb, body);
    }

private:
    QNetworkAccessManager m_manager;
};

// One guide page served over plain HTTP on this machine, and the Museum's services that reach it.
class ServedPage final {
public:
    ServedPage(std::string body, const QString& path) : m_body(std::move(body)) {
        // A sized provider is sent as it is: the server would otherwise spend seconds compressing it.
        m_server.Get(path.toStdString(), [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(m_body.size(), "text/html; charset=utf-8",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(m_body.data() + offset, length);
                                     });
        });
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_serving = std::thread([this] { m_server.listen_after_bind(); });
        services.transport = &m_transport;
        services.officialHost = QStringLiteral("127.0.0.1");
        uri = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
    ~ServedPage() {
        m_server.stop();
        m_serving.join();
    }

    std::size_t bytes() const { return m_body.size(); }

    MuseumServices services;
    QUrl uri;

private:
    std::string m_body;
    httplib::Server m_server;
    std::thread m_serving;
    PlainTransport m_transport;
};

// The longest the event loop went without turning, from the page's creation over the fetch of a
// 6 MB page, its parse and blocks, to its first drawn rows.
void BM_EventLoopStallWhileA6MbPageOpens(benchmark::State& state) {
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    ServedPage served(sixMegabytePage().toStdString(), QStringLiteral("/en/guide/large/"));
    double worst = 0;
    double total = 0;
    for (auto _ : state) {
        bench::EventLoopStall stall;
        AppleNativeMuseum museum(served.services, AppLocale{QStringLiteral("en"), {}, {}}, served.uri);
        museum.resize(1056, 760);
        museum.show();
        // The loop sleeps between events as the app's does: spinning here would take the core
        // from a parse that runs below the interface's priority.
        QEventLoop waiting;
        QObject::connect(&museum, &AppleNativeMuseum::stateChanged, &waiting, &QEventLoop::quit);
        QTimer::singleShot(20'000, &waiting, &QEventLoop::quit);
        if (museum.state() == AppleNativeMuseum::State::Loading) {
            waiting.exec();
        }
        const qint64 shown = stall.elapsedMs();
        QEventLoop settling;
        QTimer::singleShot(300, &settling, &QEventLoop::quit);
        settling.exec();
        worst = std::max(worst, double(stall.longestMs()));
        total += double(shown);
        if (museum.state() != AppleNativeMuseum::State::Blocks) {
            state.SkipWithError(museum.state() == AppleNativeMuseum::State::Failed
                                    ? "the page failed"
                                    : "the page did not open in time");
            break;
        }
    }
    state.counters["longest_stall_ms"] = worst;
    state.counters["open_ms"] = total / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_EventLoopStallWhileA6MbPageOpens)->Unit(benchmark::kMillisecond)->Iterations(5);

// Kilobytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Pages of many shapes under the cap: the most elements, the most blocks, the most nesting.
QByteArray hostilePage(int shape) {
    switch (shape) {
        case 0:
            return "<main><ul>" + QByteArray("<li>").repeated(1'000'000) + "</ul></main>";
        case 1:
            return "<main><ul>" + QByteArray("<li>x").repeated(1'190'000) + "</ul></main>";
        case 2:
            return "<main>" + QByteArray("<p>x").repeated(1'490'000) + "</main>";
        case 3:
            // About the most blocks whose tree fits in the parse's memory bound.
            return "<main><ul>" + QByteArray("<li>x").repeated(480'000) + "</ul></main>";
        case 4:
            return "<main>" + QByteArray("<b>").repeated(1'990'000) + "</main>";
        default:
            return "<main><table>" + QByteArray("<td>x").repeated(1'190'000) + "</table></main>";
    }
}

// The most memory the process holds while a page of one of these shapes opens in the Museum,
// above what it held before, and what it still holds once the page is shown. Run it alone
// (--benchmark_filter=PeakMemory): the peak is the process's.
void BM_PeakMemoryWhileAHostilePageOpens(benchmark::State& state) {
    applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
    ServedPage served(hostilePage(int(state.range(0))).toStdString(), QStringLiteral("/en/guide/hostile/"));
    double peak = 0;
    double kept = 0;
    for (auto _ : state) {
        const double before = statusMegabytes("VmRSS:");
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly)) {
            reset.write("5");
            reset.close();
        }
        {
            AppleNativeMuseum museum(served.services, AppLocale{QStringLiteral("en"), {}, {}}, served.uri);
            museum.resize(1056, 760);
            museum.show();
            QEventLoop waiting;
            QObject::connect(&museum, &AppleNativeMuseum::stateChanged, &waiting, &QEventLoop::quit);
            QTimer::singleShot(60'000, &waiting, &QEventLoop::quit);
            if (museum.state() == AppleNativeMuseum::State::Loading) {
                waiting.exec();
            }
            // The view lays its rows out in batches after the page is shown.
            QEventLoop settling;
            QTimer::singleShot(2'000, &settling, &QEventLoop::quit);
            settling.exec();
            kept = std::max(kept, statusMegabytes("VmRSS:") - before);
            const struct mallinfo2 heap = mallinfo2();
            state.counters["heap_in_use_MB"] = double(heap.uordblks + heap.hblkhd) / 1048576.0;
            state.counters["heap_kept_free_MB"] = double(heap.fordblks) / 1048576.0;
            state.counters["blocks"] = double(museum.model()->rowCount());
            state.counters["failed"] = museum.state() == AppleNativeMuseum::State::Failed ? 1 : 0;
        }
        peak = std::max(peak, statusMegabytes("VmHWM:") - before);
        state.counters["process_peak_MB"] = statusMegabytes("VmHWM:");
    }
    state.counters["page_MB"] = double(served.bytes()) / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["shown_MB"] = kept;
}
BENCHMARK(BM_PeakMemoryWhileAHostilePageOpens)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
