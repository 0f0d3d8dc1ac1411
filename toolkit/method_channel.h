#pragma once

#include "binary_messenger.h"
#include "encodable_value.h"
#include "standard_method_codec.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace veltora::toolkit {

// An error envelope from the other side of a channel.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, std::optional<QString> message, EncodableValue details = {});
    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const EncodableValue& details() const { return m_details; }

private:
    QString m_code;
    std::optional<QString> m_message;
    EncodableValue m_details;
};

// The other side answered empty: nobody handles this channel or method.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& channel, const QString& method);
};

// The answer to one incoming call; answer at most once, now or later.
class MethodResult final {
public:
    explicit MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}
    void success(const EncodableValue& result = {});
    void error(const QString& code, const std::optional<QString>& message = std::nullopt,
               const EncodableValue& details = {});
    void notImplemented();

private:
    void send(const QByteArray& bytes);
    BinaryReply m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::shared_ptr<MethodResult> result)>;

// A named channel speaking the standard method codec over one side of the messenger.
class MethodChannel final {
public:
    MethodChannel(BinaryMessenger* messenger, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return m_name; }

    // Throws PlatformException for an error envelope, MissingPluginException for an empty reply
    // and CodecError for a reply that does not decode.
    QCoro::Task<EncodableValue> invokeMethod(QString method, EncodableValue arguments = {});
    // Fire and forget: the answer is not awaited.
    void sendMethod(const QString& method, const EncodableValue& arguments = {});

    // Installs (or, with an empty handler, removes) the handler of incoming calls.
    void setMethodCallHandler(MethodCallHandler handler);

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
    bool m_handlerInstalled{false};
};

}  // namespace veltora::toolkit
