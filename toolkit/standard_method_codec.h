#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace veltora::toolkit {

struct MethodCall {
    QString method;
    EncodableValue arguments;
};

// A reply envelope: 0 then the result, or 1 then code, message (or null) and details.
struct MethodReply {
    bool success{true};
    EncodableValue result;
    QString errorCode;
    std::optional<QString> errorMessage;
    EncodableValue errorDetails;
};

class StandardMethodCodec final {
public:
    static QByteArray encodeMethodCall(const MethodCall& call);
    static MethodCall decodeMethodCall(const QByteArray& bytes);

    static QByteArray encodeSuccess(const EncodableValue& result);
    static QByteArray encodeError(const QString& code, const std::optional<QString>& message,
                                  const EncodableValue& details = {});
    // An empty reply means "not implemented"; the caller checks for that before decoding.
    static MethodReply decodeReply(const QByteArray& bytes);
};

}  // namespace veltora::toolkit
