// The Museum's reader on a 6 MB guide page against gumbo's own parse of the same page, and one
// filter keystroke on a page of 50,000 blocks, drawn as the page draws it.
#include "app/design_system/veltora_theme.h"
#include "app/public_content/museum_block_delegate.h"
#include "app/public_content/museum_block_model.h"
#include "app/public_content/museum_block_view.h"
#include "app/public_content/museum_content.h"
#include "app/public_content/public_museum_parser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <QApplication>
#include <QByteArray>
#include <QUrl>
#include <string>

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
        const MuseumContent content(parsePublicMuseumBytes(page, kPage, kHost));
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
    auto content = std::make_shared<const MuseumContent>(parsePublicMuseumBytes(page, kPage, kHost));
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
