#pragma once

#include "app/core/network/veltora_api_exception.h"

#include <gtest/gtest.h>
#include <QString>
#include <optional>
#include <ostream>
#include <string>

namespace veltora::test {

// The three fields a service error is told apart by, so that a case compares them in one step.
struct ApiFailure {
    QString errorReference;
    QString code;
    std::optional<int> httpStatus;
    friend bool operator==(const ApiFailure&, const ApiFailure&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ApiFailure& f) {
        return out << f.errorReference.toStdString() << " / " << f.code.toStdString() << " / "
                   << (f.httpStatus ? std::to_string(*f.httpStatus) : "none");
    }
};

// The VeltoraApiException that `call` must end in; any other exception reaches the test as it is.
template <typename Call>
ApiFailure failureOf(Call call) {
    try {
        call();
    } catch (const VeltoraApiException& error) {
        return {error.errorReference(), error.code(), error.httpStatus()};
    }
    ADD_FAILURE() << "the call succeeded";
    return {};
}

}  // namespace veltora::test
