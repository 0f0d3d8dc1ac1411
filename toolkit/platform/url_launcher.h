#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// Opens an address in the system's default handler (the browser for web pages).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when no handler accepted the address.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

}  // namespace veltora::toolkit
