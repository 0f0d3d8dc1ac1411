#pragma once

#include "app/public_content/museum_image_loader.h"
#include "app/public_content/museum_page_loader.h"

#include <QString>
#include <QUrl>

namespace veltora::toolkit {
class HttpTransport;
}

namespace veltora {

class PageNavigator;

// What a Museum page needs from the root: the HTTP transport the guide is read over, the
// navigator nested pages are pushed on, and the official site they are read from.
struct MuseumServices {
    toolkit::HttpTransport* transport{nullptr};
    PageNavigator* pages{nullptr};
    QUrl webOrigin;
    QString officialHost;
    MuseumPageLoader::Options loading;
    MuseumImageLoader::Options images;
};

}  // namespace veltora
