#include "app/public_content/public_museum_parser.h"

#include "app/public_content/museum_format_error.h"
#include "app/public_content/museum_selector.h"
#include "app/public_content/public_museum_link.h"

#include <gumbo.h>
#include <QByteArrayView>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace veltora {

namespace {

// Removed from the root with everything inside them.
constexpr std::array kRemoved{
    MuseumSelector{GUMBO_TAG_SCRIPT},
    MuseumSelector{GUMBO_TAG_STYLE},
    MuseumSelector{GUMBO_TAG_NAV},
    MuseumSelector{GUMBO_TAG_FORM},
    MuseumSelector{GUMBO_TAG_HEADER, "site-header"},
    MuseumSelector{GUMBO_TAG_FOOTER},
    MuseumSelector{GUMBO_TAG_UNKNOWN, nullptr, "hidden"},
    MuseumSelector{GUMBO_TAG_UNKNOWN, nullptr, "aria-hidden", "true"},
};

// Nested headings repeat their inner text; past this many characters of text read for blocks a
// page is taken as hostile rather than filling memory.
constexpr std::size_t kTextBudget = 24'000'000;

bool hasChildren(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE ||
           node->type == GUMBO_NODE_DOCUMENT;
}

const GumboVector& childrenOf(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

bool isElement(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// A template's content is a fragment of its own, not part of the page: no text, no block, no id.
bool holdsPageContent(const GumboNode* node) {
    return node->type != GUMBO_NODE_TEMPLATE;
}

int headingLevel(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) {
        return 0;
    }
    switch (node->v.element.tag) {
        case GUMBO_TAG_H1:
            return 1;
        case GUMBO_TAG_H2:
            return 2;
        case GUMBO_TAG_H3:
            return 3;
        default:
            return 0;
    }
}

bool hasAttribute(const GumboElement& element, const char* name) {
    return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

// Visits the nodes below `top` in document order without recursion. `visit` returns false to
// leave a node's children out.
template <typename Visit>
void walkBelow(const GumboNode* top, std::vector<std::pair<const GumboNode*, unsigned>>& stack, Visit visit) {
    stack.clear();
    stack.emplace_back(top, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = childrenOf(node);
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        if (visit(child) && hasChildren(child)) {
            stack.emplace_back(child, 0);
        }
    }
}

// The whitespace of JavaScript's \s, the rule the page texts are normalised by; its length in
// bytes at `at`, or 0.
std::size_t whitespaceAt(const unsigned char* at, const unsigned char* end) {
    const unsigned char c = *at;
    if (c < 0x80) {
        return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
    }
    const std::size_t left = std::size_t(end - at);
    if (c == 0xC2 && left >= 2 && at[1] == 0xA0) {
        return 2;
    }
    if (left < 3) {
        return 0;
    }
    const unsigned b = at[1];
    const unsigned d = at[2];
    switch (c) {
        case 0xE1:
            return (b == 0x9A && d == 0x80) ? 3 : 0;
        case 0xE2:
            if (b == 0x80 && (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF)) {
                return 3;
            }
            return (b == 0x81 && d == 0x9F) ? 3 : 0;
        case 0xE3:
            return (b == 0x80 && d == 0x80) ? 3 : 0;
        case 0xEF:
            return (b == 0xBB && d == 0xBF) ? 3 : 0;
        default:
            return 0;
    }
}

// The blocks of a page, in the order a reader meets them.
class BlockListSink final {
public:
    void text(std::string_view utf8, int headingLevel) {
        m_blocks.append(MuseumBlock{toText(utf8), std::nullopt, std::nullopt, headingLevel > 0});
    }
    void link(std::string_view utf8, const QUrl& target) {
        m_blocks.append(MuseumBlock{toText(utf8), target, std::nullopt, false});
    }
    void table(std::string_view utf8, std::vector<std::pair<std::uint32_t, std::uint32_t>>,
               std::vector<std::uint32_t>) {
        text(utf8, 0);
    }
    void image(std::string_view alt, QString url) {
        m_blocks.append(MuseumBlock{toText(alt), std::nullopt, std::move(url), false});
    }
    bool empty() const { return m_blocks.isEmpty(); }
    QList<MuseumBlock> take() { return std::move(m_blocks); }

private:
    static QString toText(std::string_view utf8) {
        return museumText(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }

    QList<MuseumBlock> m_blocks;
};

// The blocks straight into the list's form, without a text of their own in between.
class ContentSink final {
public:
    void text(std::string_view utf8, int headingLevel) {
        m_content.append(utf8, headingLevel > 0 ? MuseumContent::Kind::Heading : MuseumContent::Kind::Text,
                         {}, {}, headingLevel);
    }
    void link(std::string_view utf8, const QUrl& target) {
        m_content.append(utf8, MuseumContent::Kind::Link, target);
    }
    void table(std::string_view utf8, std::vector<std::pair<std::uint32_t, std::uint32_t>> cells,
               std::vector<std::uint32_t> rowEnds) {
        m_content.appendTable(utf8, std::move(cells), std::move(rowEnds));
    }
    void image(std::string_view alt, QString url) {
        m_content.append(alt, MuseumContent::Kind::Image, {}, url);
    }
    bool empty() const { return m_content.size() == 0; }
    MuseumContent take() {
        m_content.squeeze();
        return std::move(m_content);
    }

private:
    MuseumContent m_content;
};

template <typename Sink>
class BlockBuilder final {
public:
    BlockBuilder(const QUrl& pageUri, const QString& officialHost, bool quirks, Sink& sink)
        : m_pageUri(pageUri), m_officialHost(officialHost), m_quirks(quirks), m_sink(sink) {}

    void build(const GumboNode* root) {
        walkBelow(root, m_walk, [this](const GumboNode* node) { return visit(node); });
    }

    // The section a fragment names: a heading with what follows it up to the next heading of
    // its level or above; any other element itself with what it holds. The named element is
    // shown even when it would be removed below "main".
    void buildSection(const GumboNode* named) {
        const int level = headingLevel(named);
        walkFrom(named, false);
        if (level == 0 || !named->parent) {
            return;
        }
        const GumboVector& siblings = childrenOf(named->parent);
        for (unsigned i = named->index_within_parent + 1; i < siblings.length; ++i) {
            const auto* sibling = static_cast<const GumboNode*>(siblings.data[i]);
            const int next = headingLevel(sibling);
            if (next != 0 && next <= level) {
                return;
            }
            walkFrom(sibling, true);
        }
    }

private:
    bool removed(const GumboNode* node) const {
        for (const MuseumSelector& selector : kRemoved) {
            if (selector.matches(node->v.element, m_quirks)) {
                return true;
            }
        }
        return false;
    }

    // Paragraphs, list items, tables and links hold their text whole: nothing below one of them
    // becomes a block of its own, so the walk does not go inside.
    void walkFrom(const GumboNode* node, bool mayBeRemoved) {
        if (!isElement(node) || (mayBeRemoved && removed(node))) {
            return;
        }
        if (classify(node) && hasChildren(node)) {
            build(node);
        }
    }

    bool visit(const GumboNode* node) {
        if (!isElement(node) || removed(node)) {
            return false;
        }
        return classify(node);
    }

    // Adds the element's block, if any; whether the walk goes on inside it.
    bool classify(const GumboNode* node) {
        if (!holdsPageContent(node)) {
            return false;
        }
        const GumboElement& element = node->v.element;
        switch (element.tag) {
            case GUMBO_TAG_H1:
            case GUMBO_TAG_H2:
            case GUMBO_TAG_H3:
                addText(node, headingLevel(node));
                return true;
            case GUMBO_TAG_P:
            case GUMBO_TAG_LI:
                addText(node, 0);
                return false;
            case GUMBO_TAG_TABLE:
                addTable(node);
                return false;
            case GUMBO_TAG_A:
                // Without an address an "a" is a placeholder, not a link: it hides nothing.
                if (!hasAttribute(element, "href")) {
                    return true;
                }
                addLink(node);
                return false;
            case GUMBO_TAG_IMG:
                addImage(element);
                return false;
            default:
                return true;
        }
    }

    void addText(const GumboNode* node, int headingLevel) {
        const std::string_view text = textOf(node);
        if (!text.empty()) {
            m_sink.text(text, headingLevel);
        }
    }

    void addLink(const GumboNode* node) {
        const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
        const std::optional<QUrl> link =
            publicMuseumLink(m_pageUri, href ? QString::fromUtf8(href->value) : QString(), m_officialHost);
        if (!link) {
            return;
        }
        const std::string_view text = textOf(node);
        if (!text.empty()) {
            m_sink.link(text, *link);
        }
    }

    void addImage(const GumboElement& element) {
        const GumboAttribute* src = gumbo_get_attribute(&element.attributes, "src");
        const QString reference = src ? QString::fromUtf8(src->value).trimmed() : QString();
        // An image without an address shows nothing; resolved, it would name the page itself.
        if (reference.isEmpty()) {
            return;
        }
        const QUrl image = resolveMuseumReference(m_pageUri, reference);
        if (!image.isValid() || image.scheme() != QLatin1String("https") ||
            image.host().compare(m_officialHost, Qt::CaseInsensitive) != 0) {
            return;
        }
        const GumboAttribute* alt = gumbo_get_attribute(&element.attributes, "alt");
        m_sink.image(alt ? std::string_view(alt->value) : std::string_view(),
                     image.toString(QUrl::FullyEncoded));
    }

    // A table reads as its caption and its own cells, each normalised, one space between them;
    // a table inside a cell is part of that cell's text.
    void addTable(const GumboNode* table) {
        m_table.clear();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
        std::vector<std::uint32_t> rowEnds;
        const auto endRow = [&] {
            if (!cells.empty() && (rowEnds.empty() || rowEnds.back() != cells.size())) {
                rowEnds.push_back(std::uint32_t(cells.size()));
            }
        };
        walkBelow(table, m_cells, [&](const GumboNode* child) {
            if (!isElement(child) || removed(child) || !holdsPageContent(child)) {
                return false;
            }
            const GumboTag tag = child->v.element.tag;
            if (tag == GUMBO_TAG_TR) {
                endRow();
                return true;
            }
            if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH && tag != GUMBO_TAG_CAPTION) {
                return true;
            }
            if (tag == GUMBO_TAG_CAPTION) {
                endRow();
            }
            const std::string_view cell = textOf(child);
            if (!cell.empty() && !m_table.empty()) {
                m_table.push_back(' ');
            }
            const auto begin = std::uint32_t(m_table.size());
            m_table.append(cell);
            cells.emplace_back(begin, std::uint32_t(m_table.size()));
            // The caption is a row of its own.
            if (tag == GUMBO_TAG_CAPTION) {
                endRow();
            }
            return false;
        });
        endRow();
        if (!m_table.empty()) {
            m_sink.table(m_table, std::move(cells), std::move(rowEnds));
        }
    }

    // All text below `node` (without removed elements), every run of whitespace one space, trimmed.
    // Valid until the next call.
    std::string_view textOf(const GumboNode* node) {
        m_text.clear();
        bool pendingSpace = false;
        walkBelow(node, m_inner, [&](const GumboNode* child) {
            if (isElement(child)) {
                return !removed(child) && holdsPageContent(child);
            }
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                child->type == GUMBO_NODE_CDATA) {
                append(child->v.text.text, pendingSpace);
            }
            return false;
        });
        return m_text;
    }

    void append(const char* text, bool& pendingSpace) {
        const auto* at = reinterpret_cast<const unsigned char*>(text);
        const auto* end = at + std::strlen(text);
        m_textRead += std::size_t(end - at);
        if (m_textRead > kTextBudget) {
            throw MuseumFormatError(MuseumFormatError::kUnavailable);
        }
        while (at < end) {
            if (const std::size_t blank = whitespaceAt(at, end)) {
                pendingSpace = !m_text.empty();
                at += blank;
                continue;
            }
            if (pendingSpace) {
                m_text.push_back(' ');
                pendingSpace = false;
            }
            m_text.push_back(char(*at++));
        }
    }

    const QUrl& m_pageUri;
    const QString& m_officialHost;
    const bool m_quirks;
    Sink& m_sink;
    std::string m_text;
    std::string m_table;
    std::size_t m_textRead{0};
    std::vector<std::pair<const GumboNode*, unsigned>> m_walk;
    std::vector<std::pair<const GumboNode*, unsigned>> m_inner;
    std::vector<std::pair<const GumboNode*, unsigned>> m_cells;
};

bool isInside(const GumboNode* node, const GumboNode* ancestor) {
    for (const GumboNode* up = node; up; up = up->parent) {
        if (up == ancestor) {
            return true;
        }
    }
    return false;
}

struct PageRoots {
    const GumboNode* main{nullptr};
    // The element the fragment names, when it lies inside "main".
    const GumboNode* named{nullptr};
};

PageRoots findRoots(const GumboNode* document, const QByteArray& fragment) {
    PageRoots roots;
    const GumboNode* named = nullptr;
    std::vector<std::pair<const GumboNode*, unsigned>> stack;
    walkBelow(document, stack, [&](const GumboNode* node) {
        if (!isElement(node)) {
            return false;
        }
        if (!roots.main && node->v.element.tag == GUMBO_TAG_MAIN) {
            roots.main = node;
        }
        if (!named && !fragment.isEmpty()) {
            const GumboAttribute* id = gumbo_get_attribute(&node->v.element.attributes, "id");
            if (id && fragment == id->value) {
                named = node;
            }
        }
        return holdsPageContent(node);
    });
    if (!roots.main) {
        throw MuseumFormatError(MuseumFormatError::kMainContentUnavailable);
    }
    if (named && isInside(named, roots.main)) {
        roots.named = named;
    }
    return roots;
}

// A page may begin with a byte-order mark; left in, it hides the doctype and the page is read in
// quirks mode.
std::pair<const char*, std::size_t> withoutByteOrderMark(const QByteArray& html) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const std::string_view text(html.constData(), std::size_t(html.size()));
    if (text.starts_with(kMark)) {
        return {text.data() + kMark.size(), text.size() - kMark.size()};
    }
    return {text.data(), text.size()};
}

template <typename Sink>
auto parseUtf8(const QByteArray& html, const QUrl& pageUri, const QString& officialHost,
               const MuseumParseLimits& limits) {
    GumboArena arena(limits);
    const auto [text, size] = withoutByteOrderMark(html);
    const GumboOutput* output = arena.parse(text, size);
    if (!output) {
        throw MuseumFormatError(MuseumFormatError::kUnavailable);
    }
    const bool quirks = output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    const PageRoots roots = findRoots(output->document, pageUri.fragment(QUrl::FullyDecoded).toUtf8());
    Sink sink;
    BlockBuilder<Sink> builder(pageUri, officialHost, quirks, sink);
    if (roots.named) {
        builder.buildSection(roots.named);
        if (!sink.empty()) {
            return sink.take();
        }
    }
    // No fragment, one that names nothing inside "main", or a section without a block.
    Sink whole;
    BlockBuilder<Sink> wholeBuilder(pageUri, officialHost, quirks, whole);
    wholeBuilder.build(roots.main);
    return whole.take();
}

void requireUtf8(const QByteArray& bytes) {
    if (!QByteArrayView(bytes).isValidUtf8()) {
        throw MuseumFormatError(MuseumFormatError::kUnavailable);
    }
}

}  // namespace

QList<MuseumBlock> parsePublicMuseumBytes(const QByteArray& bytes, const QUrl& pageUri,
                                          const QString& officialHost, const MuseumParseLimits& limits) {
    requireUtf8(bytes);
    return parseUtf8<BlockListSink>(bytes, pageUri, officialHost, limits);
}

MuseumContent parsePublicMuseumContent(const QByteArray& bytes, const QUrl& pageUri,
                                       const QString& officialHost, const MuseumParseLimits& limits) {
    requireUtf8(bytes);
    return parseUtf8<ContentSink>(bytes, pageUri, officialHost, limits);
}

QList<MuseumBlock> parsePublicMuseum(const QString& html, const QUrl& pageUri, const QString& officialHost,
                                     const MuseumParseLimits& limits) {
    return parseUtf8<BlockListSink>(html.toUtf8(), pageUri, officialHost, limits);
}

}  // namespace veltora
