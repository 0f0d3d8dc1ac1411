#pragma once

#include <QString>

namespace veltora {

// What the security service says about this device. "PENDING_BIND" and "ACTIVE" are the statuses
// the app acts on; any other is kept as it comes and counts as not bound.
struct DeviceBindingState {
    static constexpr const char* kPendingBind = "PENDING_BIND";
    static constexpr const char* kActive = "ACTIVE";
    // Never sent by the service: what the token screen shows when nothing is stored.
    static constexpr const char* kSignedOut = "SIGNED_OUT";

    QString deviceId;
    QString bindingCode;
    QString status;

    bool isActive() const { return status == QLatin1String(kActive); }
    friend bool operator==(const DeviceBindingState&, const DeviceBindingState&) = default;
};

}  // namespace veltora
