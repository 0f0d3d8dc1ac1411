#pragma once

#include <gumbo.h>

namespace veltora {

// One simple selector of the kinds the guide reader needs: a type ("nav"), a type with a class
// ("header.site-header"), an attribute's presence ("[hidden]") or its exact value
// ("[aria-hidden=\"true\"]"). Fields left empty match anything.
struct MuseumSelector {
    GumboTag type{GUMBO_TAG_UNKNOWN};
    const char* className{nullptr};
    const char* attribute{nullptr};
    const char* value{nullptr};

    // Class names compare ASCII case-insensitively in a quirks-mode document, as in browsers.
    bool matches(const GumboElement& element, bool quirks) const;
};

}  // namespace veltora
