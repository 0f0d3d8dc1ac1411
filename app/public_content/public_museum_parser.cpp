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
    void text(std::string_view utf8, bool heading) {
        m_blocks.append(MuseumBlock{toText(utf8), std::nullopt, std::nullopt, heading});
    }
    void link(std::string_view utf8, const QUrl& target) {
        m_blocks.append(MuseumBlock{toText(utf8), target, std::nullopt, false});
    }
    void image(std::string_view alt, QString url) {
        m_blocks.append(MuseumBlock{toText(alt), std::nullopt, std::move(url), false});
    }
    QList<MuseumBlock> take() { return std::move(m_blocks); }

private:
    static QString toText(std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

    QList<MuseumBlock> m_blocks;
};

// The blocks straight into the list's form, without a text of their own in between.
class ContentSink final {
public:
    void text(std::string_view utf8, bool heading) {
        m_content.append(utf8, heading ? MuseumContent::Kind::Heading : MuseumContent::Kind::Text);
    }
    void link(std::string_view utf8, const QUrl& target) {
        m_content.append(utf8, MuseumContent::Kind::Link, target);
    }
    void image(std::string_view alt, QString url) {
        m_content.append(alt, MuseumContent::Kind::Image, {}, url);
    }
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
    bool visit(const GumboNode* node) {
        if (!isElement(node)) {
            return false;
        }
        if (removed(node)) {
            return false;
        }
        const GumboElement& element = node->v.element;
        switch (element.tag) {
            case GUMBO_TAG_H1:
            case GUMBO_TAG_H2:
            case GUMBO_TAG_H3:
                addText(node, true);
                return true;
            case GUMBO_TAG_P:
            case GUMBO_TAG_LI:
            case GUMBO_TAG_TABLE:
                addText(node, false);
                return false;
            case GUMBO_TAG_A:
                addLink(node);
                return false;
            case GUMBO_TAG_IMG:
                addImage(element);
                return false;
            default:
                return true;
        }
    }

    void addText(const GumboNode* node, bool heading) {
        const std::string_view text = textOf(node);
        if (!text.empty()) {
            m_sink.text(text, heading);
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
        const QUrl image = resolveMuseumReference(m_pageUri, src ? QString::fromUtf8(src->value) : QString());
        if (!image.isValid() || image.scheme() != QLatin1String("https") ||
            image.host().compare(m_officialHost, Qt::CaseInsensitive) != 0) {
            return;
        }
        const GumboAttribute* alt = gumbo_get_attribute(&element.attributes, "alt");
        m_sink.image(alt ? std::string_view(alt->value) : std::string_view(),
                     image.toString(QUrl::FullyEncoded));
    }

    // All text below `node` (without removed elements), every run of whitespace one space, trimmed.
    // Valid until the next call.
    std::string_view textOf(const GumboNode* node) {
        m_text.clear();
        bool pendingSpace = false;
        walkBelow(node, m_inner, [&](const GumboNode* child) {
            if (isElement(child)) {
                return !removed(child);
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
    std::size_t m_textRead{0};
    std::vector<std::pair<const GumboNode*, unsigned>> m_walk;
    std::vector<std::pair<const GumboNode*, unsigned>> m_inner;
};

bool isInside(const GumboNode* node, const GumboNode* ancestor) {
    for (const GumboNode* up = node; up; up = up->parent) {
        if (up == ancestor) {
            return true;
        }
    }
    return false;
}

// "main", or the element the fragment names when it lies inside "main".
const GumboNode* findRoot(const GumboNode* document, const QByteArray& fragment) {
    const GumboNode* main = nullptr;
    const GumboNode* named = nullptr;
    std::vector<std::pair<const GumboNode*, unsigned>> stack;
    walkBelow(document, stack, [&](const GumboNode* node) {
        if (!isElement(node)) {
            return false;
        }
        if (!main && node->v.element.tag == GUMBO_TAG_MAIN) {
            main = node;
        }
        if (!named && !fragment.isEmpty()) {
            const GumboAttribute* id = gumbo_get_attribute(&node->v.element.attributes, "id");
            if (id && fragment == id->value) {
                named = node;
            }
        }
        return true;
    });
    if (!main) {
        throw MuseumFormatError(MuseumFormatError::kMainContentUnavailable);
    }
    return named && isInside(named, main) ? named : main;
}

template <typename Sink>
auto parseUtf8(const QByteArray& html, const QUrl& pageUri, const QString& officialHost,
               const MuseumParseLimits& limits) {
    GumboArena arena(limits);
    const GumboOutput* output = arena.parse(html.constData(), std::size_t(html.size()));
    if (!output) {
        throw MuseumFormatError(MuseumFormatError::kUnavailable);
    }
    const bool quirks = output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
    const GumboNode* root = findRoot(output->document, pageUri.fragment(QUrl::FullyDecoded).toUtf8());
    Sink sink;
    BlockBuilder<Sink> builder(pageUri, officialHost, quirks, sink);
    builder.build(root);
    return sink.take();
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
