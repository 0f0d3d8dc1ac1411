#pragma once

#include <QString>

namespace veltora {

class VeltoraApiException;

// The setup card's message for a failed device setup, by the service's error code.
QString sentrelSetupMessageKey(const VeltoraApiException& error);

}  // namespace veltora
