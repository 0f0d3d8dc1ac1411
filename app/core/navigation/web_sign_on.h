#pragma once

#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace veltora {

// The single-sign-on step before an official page opens in the app: yields the address to load
// (the signed-on link, or `address` itself when no account is signed in) and throws when the
// sign-on fails. The session repository makes one (`webSignOn`); the navigator knows no session.
using WebSignOn = std::function<QCoro::Task<QUrl>(QUrl address)>;

}  // namespace veltora
