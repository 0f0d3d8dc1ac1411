/*
 * Tests a parsed HTML element against one simple selector. matches() checks type, class and
 * attribute in turn and stops at the first that is set and does not fit, so a selector with
 * nothing set fits every element. The class check splits the attribute into words and compares
 * whole words.
 */
#include "app/public_content/museum_selector.h"

#include <cstring>
#include <string_view>

namespace veltora {

namespace {

bool isAsciiWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only A to Z are folded ('N' is 78 - 65 + 97 = 110, 'n'), so other bytes, such as those
        // of accented letters in UTF-8, must be equal.
        if (ignoreCase) {
            x = (x >= 'A' && x <= 'Z') ? char(x - 'A' + 'a') : x;
            y = (y >= 'A' && y <= 'Z') ? char(y - 'A' + 'a') : y;
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The class attribute is a set of names separated by ASCII whitespace.
bool hasClass(const GumboElement& element, std::string_view name, bool quirks) {
    const GumboAttribute* classes = gumbo_get_attribute(&element.attributes, "class");
    if (!classes) {
        return false;
    }
    const std::string_view list(classes->value);
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isAsciiWhitespace(list[at])) {
            ++at;
        }
        std::size_t end = at;
        while (end < list.size() && !isAsciiWhitespace(list[end])) {
            ++end;
        }
        // Trailing whitespace leaves at == end, an empty word that is not compared.
        if (end > at && sameName(list.substr(at, end - at), name, quirks)) {
            return true;
        }
        at = end;
    }
    return false;
}

}  // namespace

bool MuseumSelector::matches(const GumboElement& element, bool quirks) const {
    if (type != GUMBO_TAG_UNKNOWN && element.tag != type) {
        return false;
    }
    if (className && !hasClass(element, className, quirks)) {
        return false;
    }
    if (attribute) {
        const GumboAttribute* found = gumbo_get_attribute(&element.attributes, attribute);
        // Without a value, presence is enough; with one, case counts even in quirks mode: "TRUE"
        // does not fit "true".
        if (!found || (value && std::strcmp(found->value, value) != 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace veltora
