#include "app/public_content/public_museum_parser.h"
#include "app/public_content/museum_format_error.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringDecoder>
#include <atomic>
#include <memory>
#include <string>

namespace veltora {

void PrintTo(const MuseumBlock& block, std::ostream* out) {
    *out << "{text=\"" << block.text.toStdString() << "\"";
    if (block.link) {
        *out << " link=" << block.link->toString().toStdString();
    }
    if (block.imageUrl) {
        *out << " image=" << block.imageUrl->toStdString();
    }
    *out << (block.heading ? " heading" : "") << "}";
}

namespace {

const QString kHost = QStringLiteral("veltora.net");
const QUrl kIndex(QStringLiteral("https://veltora.net/en/guide/"));

MuseumBlock text(const char* t) {
    return {QString::fromUtf8(t), std::nullopt, std::nullopt, false};
}
MuseumBlock heading(const char* t) {
    return {QString::fromUtf8(t), std::nullopt, std::nullopt, true};
}
MuseumBlock link(const char* t, const char* to) {
    return {QString::fromUtf8(t), QUrl(to), std::nullopt, false};
}
MuseumBlock image(const char* alt, const char* src) {
    // An alt text is kept as it is, a leading U+FEFF too, which QString::fromUtf8 would drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return {utf8.decode(alt), std::nullopt, QString::fromLatin1(src), false};
}

QString page(const char* inMain, const char* outside = "") {
    return QStringLiteral(
               "<!doctype html><html><head><title>Guide</title></head><body>%1<main>%2</main></body></html>")
        .arg(QString::fromUtf8(outside), QString::fromUtf8(inMain));
}

struct Case {
    const char* name;
    const char* main;
    const char* outside;
    const char* pageUri;
    QList<MuseumBlock> expected;
};

class ParseCase : public testing::TestWithParam<Case> {};

TEST_P(ParseCase, GivesTheBlocksInDocumentOrder) {
    const Case& c = GetParam();
    const QUrl uri(QString::fromLatin1(c.pageUri ? c.pageUri : "https://veltora.net/en/guide/"));
    const QString html = page(c.main, c.outside ? c.outside : "");
    EXPECT_EQ(parsePublicMuseum(html, uri, kHost), c.expected);
    // The list's form, built without the blocks in between, holds the same blocks.
    const MuseumContent content = parsePublicMuseumContent(html.toUtf8(), uri, kHost);
    QList<MuseumBlock> listed;
    for (qsizetype i = 0; i < content.size(); ++i) {
        listed.append(content.block(i));
    }
    EXPECT_EQ(listed, c.expected);
}

const Case kCases[] = {
    {"ParagraphHoldingALinkIsOneTextBlock",
     "<p>Read about <a href=\"beasts/\">the beasts</a> first.</p>",
     nullptr,
     nullptr,
     {text("Read about the beasts first.")}},
    {"ListItemHoldingOnlyAGuideLinkIsText",
     "<ul><li><a href=\"world/\">The world</a></li></ul>",
     nullptr,
     nullptr,
     {text("The world")}},
    {"BareLinkUnderMainIsALink",
     "<a href=\"beasts/\">Phantom beasts</a>",
     nullptr,
     nullptr,
     {link("Phantom beasts", "https://veltora.net/en/guide/beasts/")}},
    {"LinkKeepsQueryAndFragmentAndMayChangeLanguage",
     "<div><a href=\"/ja/guide/world/?page=2#regions\">World</a><a href=\"/zh/guide\">Index</a></div>",
     nullptr,
     nullptr,
     {link("World", "https://veltora.net/ja/guide/world/?page=2#regions"),
      link("Index", "https://veltora.net/zh/guide")}},
    {"LinksOutsideTheGuideGiveNothing",
     "<a href=\"https://example.org/en/guide/\">elsewhere</a><a "
     "href=\"http://veltora.net/en/guide/\">http</a>"
     "<a href=\"/en/news/\">news</a><a href=\"https://veltora.net:8443/en/guide/\">port</a>"
     "<a href=\"https://veltora.net:443/en/guide/\">default port</a>"
     "<a href=\"https://user@veltora.net/en/guide/\">user</a><a href=\"/en/guidebook/\">book</a>"
     "<a href=\"/de/guide/\">german</a><a>no address</a><a href=\"mailto:a@veltora.net\">mail</a>",
     nullptr,
     nullptr,
     {}},
    {"GuideLinkWithoutTextGivesNothing",
     "<a href=\"beasts/\"> <img src=\"/x.png\"> </a>",
     nullptr,
     nullptr,
     {}},
    {"ImageOnTheOfficialHostKeepsItsAltUnchanged",
     "<img src=\"../../static/guide/banner.png\" alt=\"  Guide  banner \"><img src=\"/static/a.png\">",
     nullptr,
     nullptr,
     {image("  Guide  banner ", "https://veltora.net/static/guide/banner.png"),
      image("", "https://veltora.net/static/a.png")}},
    {"AnAltTextIsKeptWhole",
     "<img src=\"/a.png\" alt=\"\xEF\xBB\xBF \tBanner\n\">",
     nullptr,
     nullptr,
     {image("\xEF\xBB\xBF \tBanner\n", "https://veltora.net/a.png")}},
    {"ImagesElsewhereGiveNothing",
     "<img src=\"https://cdn.example.org/banner.png\" alt=\"cdn\"><img src=\"http://veltora.net/a.png\" "
     "alt=\"http\"><img src=\"data:image/png;base64,AAAA\" alt=\"data\">",
     nullptr,
     nullptr,
     {}},
    {"ImagesAndLinksInsideParagraphsListsAndTablesGiveNothingOfTheirOwn",
     "<p><img src=\"/a.png\" alt=\"a\">Caption</p><table><tr><td><a href=\"beasts/\">Beasts</a> <img "
     "src=\"/b.png\"></td></tr></table>",
     nullptr,
     nullptr,
     {text("Caption"), text("Beasts")}},
    {"FurnitureGivesNothing",
     "<nav><p>nav</p></nav><footer><p>footer</p></footer><form><p>form</p></form>"
     "<header class=\"top site-header\"><h1>site</h1></header><div hidden><p>hidden</p></div>"
     "<div aria-hidden=\"true\"><p>aria</p></div><script>var p = '<p>x</p>';</script><style>p{}</style>"
     "<p>kept</p>",
     nullptr,
     nullptr,
     {text("kept")}},
    {"OtherHeadersAndAriaValuesStay",
     "<header class=\"section-header\"><h2>Tips</h2></header><div aria-hidden=\"false\"><p>shown</p></div>"
     "<div aria-hidden=\"TRUE\"><p>upper</p></div>",
     nullptr,
     nullptr,
     {heading("Tips"), text("shown"), text("upper")}},
    {"RemovedPartsLeaveTheTextAroundThem",
     "<p>Shown <span hidden>secret</span>text</p>",
     nullptr,
     nullptr,
     {text("Shown text")}},
    {"HeadingsOneToThreeAreHeadingsAndHoldTheirInnerBlocks",
     "<h1>Title</h1><h2>Sub <img src=\"/h.png\" alt=\"icon\"></h2><h3>Third</h3><h4>Fourth</h4>"
     "<div><span>loose text</span></div>",
     nullptr,
     nullptr,
     {heading("Title"), heading("Sub"), image("icon", "https://veltora.net/h.png"), heading("Third")}},
    {"WhitespaceRunsBecomeOneSpace",
     "<p>\n  Fire \t beasts\u00a0\u00a0attack\u3000first  </p><p> \u2003 </p><table>\n<tr><th>Beast</th> "
     "<th>Element</th></tr><tr><td>Emberfox</td><td>Fire</td></tr></table>",
     nullptr,
     nullptr,
     {text("Fire beasts attack first"), text("Beast Element Emberfox Fire")}},
    {"FragmentInsideMainShowsOnlyThatSection",
     "<h1>Beasts</h1><section id=\"fire\"><h2>Fire</h2><p>Hot.</p></section><section "
     "id=\"water\"><h2>Water</h2>"
     "</section>",
     nullptr,
     "https://veltora.net/en/guide/beasts/#fire",
     {heading("Fire"), text("Hot.")}},
    {"FragmentNamingNothingShowsAllOfMain",
     "<h1>Beasts</h1><section id=\"fire\"><p>Hot.</p></section>",
     nullptr,
     "https://veltora.net/en/guide/beasts/#ice",
     {heading("Beasts"), text("Hot.")}},
    {"FragmentOutsideMainShowsAllOfMain",
     "<h1>Beasts</h1>",
     "<div id=\"top\"><p>outside</p></div>",
     "https://veltora.net/en/guide/beasts/#top",
     {heading("Beasts")}},
    {"TheNamedSectionIsNotRemovedItself",
     "<p>all</p><div id=\"secret\" hidden><p>inner</p></div>",
     nullptr,
     "https://veltora.net/en/guide/#secret",
     {text("inner")}},
    {"AnAnchorWithoutAddressIsNoLinkAndHidesNothing",
     "<h1><a id=\"x\"/>Title</h1><div><p>One</p><p>Two</p></div><a "
     "name=\"top\"><p>Inside</p><h2>Held</h2></a>"
     "<p>Text <a id=\"y\">anchor</a> more</p>",
     nullptr,
     nullptr,
     {heading("Title"), text("One"), text("Two"), text("Inside"), heading("Held"), text("Text anchor more")}},
    {"AnEmptyAddressIsStillALink",
     "<a href=\"\">This page</a>",
     nullptr,
     "https://veltora.net/en/guide/beasts/",
     {link("This page", "https://veltora.net/en/guide/beasts/")}},
    {"AnImageWithoutAddressGivesNothing",
     "<img alt=\"none\"><img src=\"\" alt=\"empty\"><img src=\" \" alt=\"blank\">",
     nullptr,
     nullptr,
     {}},
    {"AHeadingFragmentShowsItsSectionUpToTheNextHeadingOfItsLevel",
     "<h1>Beasts</h1><h2 id=\"fire\">Fire</h2><p>Hot.</p><h3 id=\"embers\">Embers</h3><p>Warm.</p>"
     "<h2>Water</h2><p>Wet.</p>",
     nullptr,
     "https://veltora.net/en/guide/beasts/#fire",
     {heading("Fire"), text("Hot."), heading("Embers"), text("Warm.")}},
    {"ALowerHeadingFragmentEndsAtAHigherHeading",
     "<h2 id=\"fire\">Fire</h2><h3 id=\"embers\">Embers</h3><p>Warm.</p><div hidden><p>gone</p></div>"
     "<h2>Water</h2><p>Wet.</p>",
     nullptr,
     "https://veltora.net/en/guide/beasts/#embers",
     {heading("Embers"), text("Warm.")}},
    {"AParagraphFragmentShowsThatParagraph",
     "<p>First</p><p id=\"second\">Second <a href=\"x/\">x</a></p><p>Third</p>",
     nullptr,
     "https://veltora.net/en/guide/#second",
     {text("Second x")}},
    {"ACellFragmentShowsWhatTheCellHolds",
     "<table><tr><td>a</td><td id=\"c\"><p>In cell</p><a href=\"x/\">Go</a></td></tr></table>",
     nullptr,
     "https://veltora.net/en/guide/#c",
     {text("In cell"), link("Go", "https://veltora.net/en/guide/x/")}},
    {"ASectionWithoutBlocksShowsAllOfMain",
     "<h2><a id=\"x\"></a>Title</h2><p>Body</p><table><tr><td id=\"plain\">cell</td></tr></table>",
     nullptr,
     "https://veltora.net/en/guide/#plain",
     {heading("Title"), text("Body"), text("cell")}},
    {"TemplateContentIsNotPartOfThePage",
     "<template><p>template text</p><main><p>fake</p></main></template><p>Real <template>not "
     "this</template>text</p>",
     "<template><main><p>fake main</p></main></template>",
     nullptr,
     {text("Real text")}},
    {"AnIdInsideATemplateNamesNothing",
     "<template><h2 id=\"t\">Hidden</h2></template><p>real</p>",
     nullptr,
     "https://veltora.net/en/guide/#t",
     {text("real")}},
    {"ReferencesResolveAsABrowserResolvesThem",
     "<a href=\"/en/gu\nide/nl\">newline</a><a href=\"\t/en/guide/tab\t\">tab</a>"
     "<a href=\"https:\\\\veltora.net\\en\\guide\\back\">backslashes</a>"
     "<a href=\"https:/en/guide/path\">same scheme, path</a><a "
     "href=\"\\\\veltora.net/en/guide/host\">host</a>"
     "<a href=\"https:///veltora.net/en/guide/slashes\">slashes</a>"
     "<img src=\"https:a.png\" alt=\"relative\"><img src=\"\\static\\b.png\" alt=\"backslash\">"
     "<a href=\"https:ftp.example.org/x\">relative path</a>",
     nullptr,
     nullptr,
     {link("newline", "https://veltora.net/en/guide/nl"), link("tab", "https://veltora.net/en/guide/tab"),
      link("backslashes", "https://veltora.net/en/guide/back"),
      link("same scheme, path", "https://veltora.net/en/guide/path"),
      link("host", "https://veltora.net/en/guide/host"),
      link("slashes", "https://veltora.net/en/guide/slashes"),
      image("relative", "https://veltora.net/en/guide/a.png"),
      image("backslash", "https://veltora.net/static/b.png"),
      link("relative path", "https://veltora.net/en/guide/ftp.example.org/x")}},
    {"ATableReadsAsItsCaptionAndOwnCells",
     "<table><caption> Beasts </caption><tr><th>Beast</th><th>Element</th><td></td></tr><tr><td>Emberfox</td>"
     "<td>Fire <table><tr><td>inner</td><td>cell</td></tr></table></td></tr></table>",
     nullptr,
     nullptr,
     {text("Beasts Beast Element Emberfox Fire innercell")}},
    {"MalformedMarkupIsReadLikeABrowserDoes",
     "<p>one<p>two</li></a><table><td>cell<p>in cell</table><<p>>three",
     nullptr,
     nullptr,
     {text("one"), text("two"), text("cellin cell"), text(">three")}},
};

INSTANTIATE_TEST_SUITE_P(Museum, ParseCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const MuseumFormatError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

TEST(PublicMuseumParser, PagesThatCannotBeReadFailWithTheirMessage) {
    EXPECT_EQ(
        failureOf([] { parsePublicMuseum(QStringLiteral("<body><p>no main</p></body>"), kIndex, kHost); }),
        MuseumFormatError::kMainContentUnavailable);
    EXPECT_EQ(
        failureOf([] { parsePublicMuseumBytes(QByteArray("<main><p>caf\xe9</p></main>"), kIndex, kHost); }),
        MuseumFormatError::kUnavailable);
    // An encoded surrogate and an overlong form are not strict UTF-8 either.
    EXPECT_EQ(
        failureOf([] { parsePublicMuseumBytes(QByteArray("<main>\xed\xa0\x80</main>"), kIndex, kHost); }),
        MuseumFormatError::kUnavailable);
    EXPECT_EQ(failureOf([] { parsePublicMuseumBytes(QByteArray("<main>\xc0\xaf</main>"), kIndex, kHost); }),
              MuseumFormatError::kUnavailable);
    EXPECT_EQ(parsePublicMuseumBytes(QByteArray("<main><p>caf\xc3\xa9</p></main>"), kIndex, kHost),
              QList<MuseumBlock>{text("café")});
}

TEST(PublicMuseumParser, QuirksModeClassNamesIgnoreCase) {
    const QString quirks = QStringLiteral(
        "<html><body><main><header class=\"Site-Header\"><p>x</p></header>"
        "<p>kept</p></main></body></html>");
    EXPECT_EQ(parsePublicMuseum(quirks, kIndex, kHost), QList<MuseumBlock>{text("kept")});
    EXPECT_EQ(parsePublicMuseum(QStringLiteral("<!doctype html>") + quirks, kIndex, kHost),
              (QList<MuseumBlock>{text("x"), text("kept")}));
}

TEST(PublicMuseumParser, ALeadingByteOrderMarkKeepsTheDoctype) {
    // In quirks mode the table would stay inside the open paragraph.
    const QByteArray body = "<!doctype html><main><p>One<table><tr><td>Cell</td></tr></table></main>";
    const QList<MuseumBlock> standard{text("One"), text("Cell")};
    EXPECT_EQ(parsePublicMuseumBytes("\xEF\xBB\xBF" + body, kIndex, kHost), standard);
    EXPECT_EQ(parsePublicMuseum(QChar(0xFEFF) + QString::fromUtf8(body), kIndex, kHost), standard);
    EXPECT_EQ(parsePublicMuseumBytes(body.mid(15), kIndex, kHost), QList<MuseumBlock>{text("OneCell")});
}

TEST(PublicMuseumParser, ATableKeepsItsRowsAndCellsForTheGrid) {
    const QByteArray html =
        "<main><table><caption>Beasts</caption><tr><th>Beast</th><th>Element</th></tr>"
        "<tr><td>Emberfox</td><td></td></tr><tr><td>Tidecat <table><tr><td>in</td></tr></table></td>"
        "<td>Water</td></tr></table></main>";
    const MuseumContent content = parsePublicMuseumContent(html, kIndex, kHost);
    ASSERT_EQ(content.size(), 1);
    EXPECT_TRUE(content.isTable(0));
    EXPECT_EQ(content.text(0), "Beasts Beast Element Emberfox Tidecat in Water");
    const QList<QStringList> rows{
        {"Beasts"}, {"Beast", "Element"}, {"Emberfox", ""}, {"Tidecat in", "Water"}};
    EXPECT_EQ(content.tableRows(0), rows);
}

// Hostile pages: each ends with a result or a clean failure, on the thread's ordinary stack.
TEST(PublicMuseumParser, DeepNestingIsWalkedWithoutRecursion) {
    const int depth = 100'000;
    QByteArray html = "<main>";
    html += QByteArray("<span>").repeated(depth);
    html += "<p>deep</p>";
    html += QByteArray("</span>").repeated(depth);
    html += "</main>";
    EXPECT_EQ(parsePublicMuseumBytes(html, kIndex, kHost), QList<MuseumBlock>{text("deep")});
}

TEST(PublicMuseumParser, AMillionSiblingsAndOneHugeTextNode) {
    QByteArray siblings = "<main>" + QByteArray("<br>").repeated(1'000'000) + "<p>end</p></main>";
    EXPECT_EQ(parsePublicMuseumBytes(siblings, kIndex, kHost), QList<MuseumBlock>{text("end")});

    const QByteArray huge = "<main><p>" + QByteArray(5'900'000, 'a') + "</p></main>";
    const QList<MuseumBlock> blocks = parsePublicMuseumBytes(huge, kIndex, kHost);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].text.size(), 5'900'000);
}

TEST(PublicMuseumParser, ThePageTreeStaysWithinItsMemoryBound) {
    // A million list items fit; a page under the byte cap whose tree would pass the bound fails
    // instead of taking the memory.
    const QByteArray items = "<main><ul>" + QByteArray("<li>").repeated(1'000'000) + "<li>last</ul></main>";
    EXPECT_EQ(parsePublicMuseumBytes(items, kIndex, kHost), QList<MuseumBlock>{text("last")});
    const QByteArray dense = "<main><ul>" + QByteArray("<li>x").repeated(1'190'000) + "</ul></main>";
    ASSERT_LT(dense.size(), 6'000'000);
    EXPECT_EQ(failureOf([&] { parsePublicMuseumBytes(dense, kIndex, kHost); }),
              MuseumFormatError::kUnavailable);
}

TEST(PublicMuseumParser, NestedHeadingsCannotMultiplyTheTextWithoutBound) {
    // Each heading repeats all text below it: these 6 MB would make 3 GB of block text.
    QByteArray html = "<main>";
    for (int i = 0; i < 1'000; ++i) {
        html += "<h1><span>" + QByteArray(2'950, 'x') + "<h2><div>" + QByteArray(2'950, 'y');
    }
    html += "</main>";
    EXPECT_EQ(failureOf([&] { parsePublicMuseumBytes(html, kIndex, kHost); }),
              MuseumFormatError::kUnavailable);
}

TEST(PublicMuseumParser, AParsePastItsDeadlineOrCancelledGivesUp) {
    // Gumbo's scope checks make deep block nesting quadratic: minutes for this page.
    QByteArray html = "<main>" + QByteArray("<div>").repeated(200'000) + "</main>";
    MuseumParseLimits soon;
    soon.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { parsePublicMuseumBytes(html, kIndex, kHost, soon); }),
              MuseumFormatError::kUnavailable);

    MuseumParseLimits cancelled;
    cancelled.cancelled = std::make_shared<std::atomic_bool>(true);
    EXPECT_EQ(failureOf([&] { parsePublicMuseumBytes(html, kIndex, kHost, cancelled); }),
              MuseumFormatError::kUnavailable);

    QByteArray flood = "<main><p";
    for (int i = 0; i < 300'000; ++i) {
        flood += " a" + QByteArray::number(i);
    }
    flood += ">x</p></main>";
    soon.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    EXPECT_EQ(failureOf([&] { parsePublicMuseumBytes(flood, kIndex, kHost, soon); }),
              MuseumFormatError::kUnavailable);
}

}  // namespace
}  // namespace veltora
