// The Museum's reader held against the browser engine the app ships: generated guide pages are
// read by the reader (gumbo) and by the same reading run as a script over Chromium's DOM in a
// QWebEnginePage, and the blocks compared. Prints the agreement and the first pages that differ.
//   museum_differential [--pages N] [--seed S] [--keep DIR] [--require PERCENT]
// --keep writes each page that differs, with both readings; --require fails the run below that
// agreement. Needs an X server (Xvfb) for QtWebEngine.
#include "app/public_content/museum_content.h"
#include "app/public_content/museum_format_error.h"
#include "app/public_content/public_museum_parser.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace veltora;

// Both readings get this one host: readerBlocks hands it to the parser and browserReading passes
// it to the script as its third argument. It is also the host of the page address that make()
// builds, so relative references resolve to it. With any other value here the script would drop
// every link and picture.
const QString kHost = QStringLiteral("veltora.net");

// The reading of the page's main content as the reader does it, over the browser's tree: the
// same selectors, walk, texts, tables, links, pictures and fragment sections. Its URL
// resolution is the browser's own (the URL Standard).
const char kReading[] = R"JS(
(function (pageUri, fragment, host) {
  const REMOVED = 'script, style, nav, form, header.site-header, footer, [hidden], [aria-hidden="true"]';
  const norm = (s) => s.replace(/\s+/g, ' ').trim();
  const blocks = [];
  const removed = (el) => el.matches(REMOVED);
  function textOf(el) {
    let out = '';
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT | NodeFilter.SHOW_CDATA_SECTION, {
      acceptNode: (n) => (n.nodeType === 1 && n !== el && removed(n)) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
    });
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.nodeType !== 1) out += n.data;
    }
    return norm(out);
  }
  function level(el) {
    return /^h[123]$/.test(el.localName) ? Number(el.localName[1]) : 0;
  }
  function resolve(ref) {
    try { return new URL(ref, pageUri); } catch (e) { return null; }
  }
  function table(el) {
    const parts = [];
    (function walk(node) {
      for (const c of node.children) {
        if (removed(c) || c.localName === 'template') continue;
        if (c.localName === 'td' || c.localName === 'th' || c.localName === 'caption') {
          const t = textOf(c);
          if (t) parts.push(t);
        } else {
          walk(c);
        }
      }
    })(el);
    const t = parts.join(' ');
    if (t) blocks.push({ text: t });
  }
  function classify(el) {
    const tag = el.localName;
    if (tag === 'template') return false;
    if (level(el)) {
      const t = textOf(el);
      if (t) blocks.push({ text: t, level: level(el) });
      return true;
    }
    if (tag === 'p' || tag === 'li') {
      const t = textOf(el);
      if (t) blocks.push({ text: t });
      return false;
    }
    if (tag === 'table') { table(el); return false; }
    if (tag === 'a') {
      if (!el.hasAttribute('href')) return true;
      const u = resolve(el.getAttribute('href'));
      if (u && u.protocol === 'https:' && u.hostname === host && !u.username && !u.password && u.port === '' &&
          /^\/(zh|en|ja)\/guide(?:\/|$)/.test(u.pathname)) {
        const t = textOf(el);
        if (t) blocks.push({ text: t, link: u.href });
      }
      return false;
    }
    if (tag === 'img') {
      const src = (el.getAttribute('src') || '').trim();
      const u = src ? resolve(src) : null;
      if (u && u.protocol === 'https:' && u.hostname === host) {
        blocks.push({ text: el.getAttribute('alt') || '', image: u.href });
      }
      return false;
    }
    return true;
  }
  function walkBelow(top) {
    for (const c of top.children) {
      if (!removed(c) && classify(c)) walkBelow(c);
    }
  }
  const main = document.querySelector('main');
  if (!main) return JSON.stringify({ failure: 'no main' });
  const named = fragment ? document.getElementById(fragment) : null;
  if (named && main.contains(named)) {
    const own = level(named);
    if (classify(named)) walkBelow(named);
    if (own) {
      for (let s = named.nextElementSibling; s; s = s.nextElementSibling) {
        const next = level(s);
        if (next && next <= own) break;
        if (!removed(s) && classify(s)) walkBelow(s);
      }
    }
  }
  if (blocks.length === 0) walkBelow(main);
  return JSON.stringify({ blocks: blocks });
})
)JS";

// Guide pages built from the constructs real pages hold and readers get wrong: misnested and
// unclosed markup, anchors without addresses, tables in tables, templates, furniture, every kind
// of reference, whitespace of many scripts, fragments that name headings, cells or nothing.
class PageMaker {
public:
    // The same seed repeats the same pages within one build. The distributions and the order in
    // which operands of + are evaluated differ between toolchains, so a seed need not carry over.
    // Page n also depends on the draws of all pages before it: to see page 37 again, run the same
    // seed with at least 38 pages.
    explicit PageMaker(unsigned seed) : m_random(seed) {}

    // One input for both readings: the UTF-8 bytes, and the page's address with the fragment, if
    // any, that picks a section.
    struct Page {
        QByteArray html;
        QUrl uri;
    };

    // Builds the body before the shell and the address, because the blocks fill m_ids and the
    // fragment is then drawn from it.
    Page make() {
        // Without this a fragment could name an id that only an earlier page had.
        m_ids.clear();
        std::string body;
        const int parts = pick(3, 14);
        for (int i = 0; i < parts; ++i) {
            body += block(0);
        }
        std::string html;
        if (chance(10)) {
            html += "\xEF\xBB\xBF";
        }
        // A page without a doctype puts the browser in quirks mode, which changes the tree and the
        // selectors: a table start tag no longer closes an open paragraph, and class names match
        // whatever their case.
        if (!chance(15)) {
            html += "<!doctype html>";
        }
        html += "<html><head><title>Guide</title></head><body>";
        if (chance(30)) {
            html += "<header class=\"site-header\"><a href=\"/en/guide/\">Top</a></header>";
        }
        // The content of a template is not part of the document, so querySelector('main') in the
        // script passes over this one. A reading that took it for the main content would show "not
        // the page".
        if (chance(10)) {
            html += "<template><main><p>not the page</p></main></template>";
        }
        // About 3 pages in 100 have no main element. The script then returns a failure, and the
        // page counts as agreed only if the reader fails too.
        html += chance(3) ? body : "<main>" + body + "</main>";
        if (chance(30)) {
            html += "<footer><p>footer</p></footer>";
        }
        // Gives the fragment "outside" a target that is written after main. The script ignores a
        // named element that main does not contain and reads the whole of main instead.
        if (chance(20)) {
            html += "<div id=\"outside\"><p>outside</p></div>";
        }
        html += "</body></html>";

        QString uri = QStringLiteral("https://veltora.net/en/guide/beasts/page");
        if (chance(35)) {
            // With ids on the page, 80 % of the fragments name one of them; the rest, and all
            // fragments of a page without ids, are "outside" or "nothing" in equal parts. Testing
            // for an empty list first also keeps pick from being called with the range 0 to -1,
            // which the distribution does not allow.
            const std::string id = !m_ids.empty() && !chance(20)
                                       ? m_ids[pick(0, int(m_ids.size()) - 1)]
                                       : std::string(chance(50) ? "outside" : "nothing");
            uri += QLatin1Char('#') + QString::fromStdString(id);
        }
        return {QByteArray::fromStdString(html), QUrl(uri)};
    }

private:
    // Both ends are included, and low must not be above high.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // chance(30) holds for the draws 1 to 30 out of 1 to 100, so 0 never holds and 100 always
    // does.
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // Taking the array by reference lets the compiler deduce N, so a list can grow without a count
    // to keep in step: 25 entries give the indexes 0 to 24.
    template <typename T, std::size_t N>
    const T& oneOf(const T (&items)[N]) {
        return items[pick(0, int(N) - 1)];
    }

    // Gives nothing in 75 % of the calls. Otherwise the text starts with a space, so callers put
    // it straight after the tag name, and the name is noted for make() to use as a fragment. Only
    // 41 names exist, so one page can hold the same id twice; getElementById then takes the first
    // in tree order.
    std::string id() {
        if (!chance(25)) {
            return {};
        }
        const std::string name = "s" + std::to_string(pick(0, 40));
        m_ids.push_back(name);
        return " id=\"" + name + "\"";
    }

    // Up to six pieces, possibly none, so empty and all-blank elements occur, for which the script
    // makes no text block. The no-break, ideographic and em spaces and U+FEFF all count as \s in
    // JavaScript, so the script folds them into one plain space, and the reader has to do the same
    // to agree. "&lt;b&gt;" becomes the visible text <b>, not an element.
    std::string words() {
        static const char* const kWords[] = {
            "Emberfox",
            "fire",
            "water",
            "the",
            "beasts",
            "guide",
            "幻獣",
            "職業",
            "世界",
            "游戏百科",
            "&amp;",
            "&nbsp;",
            "&lt;b&gt;",
            " ",
            "\t",
            "\n",
            "\xC2\xA0",
            "\xE3\x80\x80",
            "\xE2\x80\x83",
            "\xEF\xBB\xBF",
            "caf\xC3\xA9",
            "x",
            "<!-- note -->",
            "<br>",
            "Ω",
        };
        std::string out;
        const int count = pick(0, 6);
        for (int i = 0; i < count; ++i) {
            out += oneOf(kWords);
            if (chance(60)) {
                out += ' ';
            }
        }
        return out;
    }

    // Without U+FEFF: the engine keeps one that starts an alt text on some pages and drops it on
    // others, where the reader keeps the text unchanged.
    std::string altText() {
        // The pieces hold no double quote, so the result can stand in a quoted attribute as it is.
        // Inside one, <br> and the comment are plain text, while entities are still decoded. The
        // script neither trims nor folds an alt text, so its whitespace has to match exactly.
        std::string text = words();
        for (std::size_t at = text.find("\xEF\xBB\xBF"); at != std::string::npos;
             at = text.find("\xEF\xBB\xBF")) {
            // Three bytes are the UTF-8 form of U+FEFF.
            text.erase(at, 3);
        }
        return text;
    }

    // Many of these resolve differently under the URL Standard than under a plain reading of the
    // generic syntax. Against the base /en/guide/beasts/page, "https:a" is relative and gives
    // /en/guide/beasts/a, backslashes count as slashes, and the line break in "/en/gu\nide/nl" is
    // dropped, giving /en/guide/nl. Others test the script's filter: "/en/guidebook/" fails
    // because "guide" must be followed by a slash or the end of the path, and the port, user and
    // http forms fail on their own checks.
    std::string reference() {
        static const char* const kReferences[] = {
            "beasts/",
            "../classes/",
            "/en/guide/world/",
            "/ja/guide/",
            "/zh/guide",
            "/en/guidebook/",
            "/en/news/",
            "https://veltora.net/en/guide/x",
            "http://veltora.net/en/guide/x",
            "https://example.org/en/guide/",
            "https://veltora.net:8443/en/guide/",
            "https://user@veltora.net/en/guide/",
            "#s1",
            "#s2",
            "?page=2",
            "",
            " beasts/ ",
            "/en/gu\nide/nl",
            "\t/en/guide/tab",
            "\\en\\guide\\back",
            "https:\\\\veltora.net\\en\\guide\\y",
            "https:/en/guide/path",
            "https:a",
            "//veltora.net/en/guide/h",
            "HTTPS://VELTORA.NET/en/guide/UP",
            "/en/guide/%7Efox",
            "/en/guide/caf\xC3\xA9",
            "/en/guide/a b",
            "javascript:void(0)",
            "mailto:a@veltora.net",
            "/static/a.png",
            "img/b.png",
            "data:image/png;base64,AA",
        };
        return oneOf(kReferences);
    }

    // The leading space lets the result follow a tag name or an id directly. A double quote is the
    // one character that would end the value early, so it alone is escaped.
    std::string attribute(const char* name) {
        std::string value = reference();
        std::string escaped;
        for (const char c : value) {
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        }
        return std::string(" ") + name + "=\"" + escaped + "\"";
    }

    std::string furniture() {
        // kOpen and kClose are paired by index, so an entry added to one needs its partner at the
        // same place in the other. Not all of these are removed by the script: aria-hidden="false"
        // and the bare header stay, and "Site-Header" matches the lower-case class selector only
        // on pages in quirks mode.
        static const char* const kOpen[] = {"<nav>",
                                            "<form>",
                                            "<footer>",
                                            "<div hidden>",
                                            "<div aria-hidden=\"true\">",
                                            "<div aria-hidden=\"false\">",
                                            "<header class=\"site-header\">",
                                            "<header class=\"Site-Header\">",
                                            "<header>",
                                            "<script>",
                                            "<style>"};
        static const char* const kClose[] = {"</nav>",    "</form>",   "</footer>", "</div>",
                                             "</div>",    "</div>",    "</header>", "</header>",
                                             "</header>", "</script>", "</style>"};
        const int which = pick(0, int(std::size(kOpen)) - 1);
        return std::string(kOpen[which]) + "<p>" + words() + "</p>" + kClose[which];
    }

    // Kinds 10 and up are the ones that nest. Past depth 3 the draw stops at 9, which ends the
    // recursion: a section at depth 3 can still hold blocks at depth 4, but those hold no further
    // blocks.
    std::string block(int depth) {
        const int kind = pick(0, depth > 3 ? 9 : 17);
        // Drawn even for kinds that do not use it. Moving it into the cases would shift all later
        // draws and so change the pages a seed gives.
        const std::string text = words();
        switch (kind) {
            case 0:
                return "<p" + id() + ">" + text + (chance(30) ? "" : "</p>");
            // The two levels are drawn apart because an HTML parser lets any heading end tag close
            // an open heading: <h2>..</h4> is a complete h2. For the script h4 and h5 are no
            // headings; their own text gives no block, but links and pictures inside them still
            // do.
            case 1:
                return "<h" + std::to_string(pick(1, 5)) + id() + ">" + text + inline_() + "</h" +
                       std::to_string(pick(1, 5)) + ">";
            // An anchor left open runs on into what follows until another anchor starts or the
            // parser closes it. Without an href the script makes no block for it and walks on into
            // its children.
            case 2:
                return "<a" + id() + (chance(70) ? attribute("href") : std::string()) + ">" + text +
                       inline_() + (chance(25) ? "" : "</a>");
            case 3:
                return "<img" + (chance(85) ? attribute("src") : std::string()) +
                       (chance(70) ? " alt=\"" + altText() + "\"" : std::string()) + ">";
            case 4:
                return furniture();
            // HTML ignores the slash on an anchor, so the element stays open and takes in the text
            // after it. These ids are not added to m_ids, so no fragment is drawn from them.
            case 5:
                return "<a id=\"a" + std::to_string(pick(0, 9)) + "\"/>" + text;
            case 6:
                return text;
            // The id may equal one that id() gave out. getElementById does not look inside a
            // template, so a fragment such as #s7 has to lead to the element outside it.
            case 7:
                return "<template><p id=\"s" + std::to_string(pick(0, 40)) + "\">" + text + "</p></template>";
            // The b ends inside the paragraph that it opened before. The parser repairs this by
            // splitting the b, and the words after </b> still belong to the paragraph.
            case 8:
                return "<b>" + text + "<p>" + words() + "</b>" + words() + "</p>";
            case 9:
                return "<span" + id() + ">" + text + inline_() + "</span>";
            case 10:
            case 11:
                return list(depth);
            case 12:
            case 13:
                return tableOf(depth);
            // With a doctype the table start tag closes the paragraph and the table gives a block
            // of its own. In quirks mode the table stays inside the paragraph, and the cell's
            // words become part of the paragraph's text.
            case 14:
                return "<p>" + text + "<table><tr><td>" + words() + "</td></tr></table>" + words();
            default: {
                std::string out = "<section" + id() + ">";
                const int children = pick(1, 4);
                for (int i = 0; i < children; ++i) {
                    out += block(depth + 1);
                }
                // A section left open takes in the blocks written after it. That changes which
                // elements are siblings, and so how far the section of a heading named by the
                // fragment reaches.
                return out + (chance(80) ? "</section>" : "");
            }
        }
    }

    // Where a picture or link lands decides whether it counts. In a heading the script goes on
    // into the children, so the icon gives a block besides the heading; in an anchor with an href
    // it does not. The hidden span's text must be missing from either reading.
    std::string inline_() {
        if (!chance(40)) {
            return {};
        }
        static const char* const kInline[] = {"<b>bold</b>",
                                              "<em> stress </em>",
                                              "<img src=\"/i.png\" alt=\"icon\">",
                                              "<a href=\"x/\">inner</a>",
                                              "<span hidden>secret</span>",
                                              "<br>"};
        return oneOf(kInline);
    }

    // An item left open is closed by the next <li>. The script does not walk into items, so a
    // block nested in one adds to the item's text instead of giving its own block.
    std::string list(int depth) {
        std::string out = chance(50) ? "<ul>" : "<ol>";
        const int items = pick(1, 4);
        for (int i = 0; i < items; ++i) {
            out += "<li" + id() + ">" + words() + (chance(30) ? block(depth + 1) : std::string()) +
                   (chance(40) ? "" : "</li>");
        }
        return out + (chance(85) ? "</ul>" : "");
    }

    // Cells are never closed here: the next cell, row or end of the table does that. A table
    // nested in a cell gives no block of its own, since the script takes the cell's whole text,
    // inner table included.
    std::string tableOf(int depth) {
        std::string out = "<table>";
        if (chance(40)) {
            out += "<caption>" + words() + "</caption>";
        }
        const int rows = pick(1, 3);
        for (int r = 0; r < rows; ++r) {
            // Without <tr> the parser adds the new cells to the row still open, or makes a row if
            // there is none.
            out += chance(80) ? "<tr>" : "";
            const int cells = pick(0, 3);
            for (int c = 0; c < cells; ++c) {
                out += std::string(chance(30) ? "<th" : "<td") + id() + ">" + words();
                // Tables call themselves without going through block(), so they need this depth
                // limit of their own.
                if (chance(15) && depth < 3) {
                    out += tableOf(depth + 1);
                }
                if (chance(15)) {
                    out += block(depth + 1);
                }
            }
            if (chance(10)) {
                // After a cell this text falls into that cell, which is still open. Straight after
                // a <tr> with no cells, the parser moves it in front of the table.
                out += "stray " + words();
            }
        }
        return out + (chance(85) ? "</table>" : "");
    }

    // The one source of chance for the whole run. Each draw moves it on, so an added or removed
    // call changes everything generated after it.
    std::mt19937 m_random;
    // The ids id() wrote into the page being made. Repeats are kept, which makes a name used twice
    // likelier to become the fragment.
    std::vector<std::string> m_ids;
};

QJsonArray readerBlocks(const QByteArray& html, const QUrl& uri, QString* failure) {
    // Builds the form the script returns: "text" in each block and at most one of "level", "link"
    // and "image". A key added on one side only would make pages differ that were read alike.
    QJsonArray out;
    try {
        const MuseumContent content = parsePublicMuseumContent(html, uri, kHost);
        for (qsizetype i = 0; i < content.size(); ++i) {
            QJsonObject block{{"text", content.text(i)}};
            switch (content.kind(i)) {
                case MuseumContent::Kind::Heading:
                    block["level"] = content.headingLevel(i);
                    break;
                case MuseumContent::Kind::Link:
                    block["link"] = content.link(i).toString(QUrl::FullyEncoded);
                    break;
                case MuseumContent::Kind::Image:
                    block["image"] = QUrl(content.imageUrl(i)).toString(QUrl::FullyEncoded);
                    break;
                case MuseumContent::Kind::Text:
                    break;
            }
            // Reached for plain text too, which carries no further key, as in the script.
            out.append(block);
        }
    } catch (const MuseumFormatError& error) {
        *failure = QString::fromUtf8(error.what());
    }
    return out;
}

// The browser's addresses in the form QUrl gives the reader's: the same text for the same URL.
QJsonArray inQUrlForm(QJsonArray blocks) {
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        // toObject() gives a copy, so the changed block has to be stored back into the array
        // below.
        QJsonObject block = blocks[i].toObject();
        for (const char* field : {"link", "image"}) {
            if (block.contains(QLatin1String(field))) {
                block[QLatin1String(field)] = QUrl(block[QLatin1String(field)].toString(), QUrl::TolerantMode)
                                                  .toString(QUrl::FullyEncoded);
            }
        }
        blocks[i] = block;
    }
    return blocks;
}

// The browser's reading of one page, or a failure text.
QJsonObject browserReading(QWebEnginePage& page, const QByteArray& html, const QUrl& uri) {
    // Turns two asynchronous steps, loading and running the script, into one blocking call by
    // waiting in a local event loop for each. A load that times out leaves loaded false and so
    // ends as a failure.
    QEventLoop loop;
    bool loaded = false;
    const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
    // The generated pages name no charset, so it is given here; otherwise the browser would have
    // to guess how to decode the bytes. The fragment is left out of the base address and reaches
    // the script as an argument.
    page.setContent(html, QStringLiteral("text/html;charset=utf-8"), uri.adjusted(QUrl::RemoveFragment));
    loop.exec();
    // The page object outlives this call, while the lambda refers to locals of it.
    QObject::disconnect(connection);
    if (!loaded) {
        return {{"failure", "the page did not load"}};
    }
    // Each argument becomes a JavaScript string literal by way of JSON: a one-element array is
    // written as ["x"] and its brackets are cut off, leaving "x" with quotes and backslashes
    // escaped. One arg call with three strings fills all places in a single pass, so a percent
    // sequence inside an address is not taken for a placeholder. The fragment is passed decoded
    // because getElementById compares it with the id itself.
    const QString call =
        QString::fromLatin1(kReading) +
        QStringLiteral("(%1, %2, %3)")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{uri.toString(QUrl::FullyEncoded)})
                                       .toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 QString::fromUtf8(QJsonDocument(QJsonArray{uri.fragment(QUrl::FullyDecoded)})
                                       .toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 QString::fromUtf8(QJsonDocument(QJsonArray{kHost}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    QString result;
    QEventLoop running;
    page.runJavaScript(call, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value.toString();
        running.quit();
    });
    QTimer::singleShot(20'000, &running, &QEventLoop::quit);
    running.exec();
    const QJsonObject reading = QJsonDocument::fromJson(result.toUtf8()).object();
    // A script that ran returns "failure" or "blocks", and a page without any blocks still gives
    // {"blocks":[]}. An empty object therefore means a timeout or no usable result.
    return reading.isEmpty() ? QJsonObject{{"failure", "the script gave nothing"}} : reading;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to happen before the engine starts, as Chromium reads the variable then. A value set
    // from outside is kept.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        // Chromium refuses to start its sandbox as root (CI and the build machine run as root).
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QApplication application(argc, argv);
    int pages = 2000;
    unsigned seed = 1;
    double required = 0;
    QString keep;
    const QStringList arguments = application.arguments();
    // Options are read in pairs of name and value. An unknown name is skipped together with its
    // value, and a last name without a value is ignored.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--pages")) {
            pages = arguments[i + 1].toInt();
        } else if (arguments[i] == QLatin1String("--seed")) {
            seed = arguments[i + 1].toUInt();
        } else if (arguments[i] == QLatin1String("--keep")) {
            keep = arguments[i + 1];
        } else if (arguments[i] == QLatin1String("--require")) {
            required = arguments[i + 1].toDouble();
        }
    }
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
    }

    // One page object serves the whole run; each setContent replaces the document before it.
    QWebEnginePage page;
    // The page's own scripts stay off (they could change the tree under the reading, which runs in
    // a world of its own), and pictures are not fetched.
    page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page.settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    PageMaker maker(seed);
    int agreed = 0;
    int shown = 0;
    for (int n = 0; n < pages; ++n) {
        const PageMaker::Page made = maker.make();
        QString failure;
        const QJsonArray ours = readerBlocks(made.html, made.uri, &failure);
        const QJsonObject theirs = browserReading(page, made.html, made.uri);
        // Two failures count as agreement whatever their texts say, since the reader and the
        // script word them differently.
        const bool bothFail = !failure.isEmpty() && theirs.contains("failure");
        const QJsonArray browser = inQUrlForm(theirs["blocks"].toArray());
        // Compared as canonical text: QJsonValue's own comparison reports some equal strings unequal.
        const auto canonical = [](const QJsonArray& blocks) {
            // QJsonObject keeps its keys sorted, so the order in which either side set them does
            // not show in this text.
            return QJsonDocument(blocks).toJson(QJsonDocument::Compact);
        };
        const bool same = bothFail || (failure.isEmpty() && !theirs.contains("failure") &&
                                       canonical(browser) == canonical(ours));
        if (same) {
            ++agreed;
            continue;
        }
        QByteArray where;
        // Stops at the shorter list. If one reading has 7 blocks and the other the same 7 and one
        // more, or if one side failed, no block is named and the report starts with the page
        // number.
        for (qsizetype i = 0; i < std::min(ours.size(), browser.size()); ++i) {
            if (canonical(QJsonArray{ours[i]}) != canonical(QJsonArray{browser[i]})) {
                where = "first difference at block " + QByteArray::number(i) + "\n";
                break;
            }
        }
        // The browser's reading is printed as the script gave it, before inQUrlForm. Its addresses
        // can therefore look different from the reader's where the compared forms were equal.
        const QByteArray report =
            where + "page " + QByteArray::number(n) + " " + made.uri.toEncoded() + "\nreader:  " +
            (failure.isEmpty() ? QJsonDocument(ours).toJson(QJsonDocument::Compact) : failure.toUtf8()) +
            "\nbrowser: " + QJsonDocument(theirs).toJson(QJsonDocument::Compact) + "\n";
        // The counter goes up for each page that differs, but only the first five are printed.
        // They go to stderr, which leaves the summary line alone on stdout.
        if (shown++ < 5) {
            std::fprintf(stderr, "%s%s\n\n", report.constData(), made.html.constData());
        }
        if (!keep.isEmpty()) {
            QFile file(QStringLiteral("%1/page-%2.txt").arg(keep).arg(n));
            // Opening for writing empties a file already there, so another run into the same
            // directory replaces reports with the same page number and leaves the others.
            if (file.open(QIODevice::WriteOnly)) {
                file.write(report + "\n" + made.html + "\n");
            }
        }
    }
    // 1999 of 2000 pages give 99.95. The test for zero pages avoids a division by zero.
    const double agreement = pages > 0 ? 100.0 * agreed / pages : 100.0;
    std::printf("museum differential: %d of %d pages read alike (%.2f %%), seed %u\n", agreed, pages,
                agreement, seed);
    // The small allowance keeps rounding in the division from failing a run that meets the limit
    // exactly, such as 999 of 1000 pages against 99.9. The default of 0 never fails.
    return agreement + 1e-9 < required ? 1 : 0;
}
