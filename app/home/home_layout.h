#pragma once

#include <QSize>

#include <algorithm>
#include <optional>

namespace veltora {

enum class HomeWidth { Wide, Narrow };

// The measures of the Home page for the width it has.
struct HomeLayout {
    static constexpr int kWideFrom = 700;
    static constexpr int kCardGap = 12;

    HomeWidth width{HomeWidth::Wide};
    int sideMargin{28};
    int maxColumnWidth{940};
    int logoSize{92};
    int cardHeight{182};
    // The account card's least height; none in the narrow layout.
    int heroMinimumHeight{190};

    static constexpr HomeLayout forAvailableWidth(int available) {
        if (available >= kWideFrom) {
            return HomeLayout{};
        }
        return HomeLayout{HomeWidth::Narrow, 18, 600, 78, 164, 0};
    }

    // The centred column: the width less both margins, capped.
    constexpr int columnWidth(int available) const {
        return std::clamp(available - 2 * sideMargin, 0, maxColumnWidth);
    }

    // Two cards a row with the gap between them; none when the grid has no room.
    constexpr std::optional<QSize> cardSize(int gridWidth) const {
        if (gridWidth <= kCardGap) {
            return std::nullopt;
        }
        return QSize((gridWidth - kCardGap) / 2, cardHeight);
    }
};

}  // namespace veltora
