#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace veltora {

// Reads a complete answer of the account service: the body as text by its declared charset
// (JSON without one is UTF-8, anything else Latin-1), then as JSON. Returns the object of a
// success (a 2xx status, "ok" not false); raises the service's error for any other object,
// "response-shape" for JSON that is not an object, and "network-unavailable" for a body that is
// not text or not JSON, empty ones included.
QJsonObject readApiAnswer(int status, const QByteArray& contentType, const QByteArray& body);

}  // namespace veltora
