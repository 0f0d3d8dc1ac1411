#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace veltora {

// One displayable unit of a guide page. A block has a link, or an image, or neither (a text
// block); never both.
struct MuseumBlock {
    // Normalised text of the element; for an image, its "alt" attribute unchanged.
    QString text;
    // The guide page a link block leads to.
    std::optional<QUrl> link;
    // The absolute https address of an image block.
    std::optional<QString> imageUrl;
    bool heading{false};

    bool operator==(const MuseumBlock&) const = default;
};

}  // namespace veltora
