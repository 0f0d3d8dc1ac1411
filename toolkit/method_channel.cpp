/*
 * Turns method calls into bytes and back over one side of the messenger. invokeMethod() encodes a
 * call, awaits the reply and gives its result or throws; on the other side, the installed handler
 * decodes the call and answers through a MethodResult. An empty reply stands for "not implemented"
 * in both directions.
 */
#include "method_channel.h"

#include "standard_message_codec.h"

namespace veltora::toolkit {

// The base is built first, so its text is composed while code and message still hold their values;
// the moves come after.
PlatformException::PlatformException(QString code, std::optional<QString> message, EncodableValue details)
    : std::runtime_error(
          ("PlatformException(" + code + ", " + message.value_or(QString()) + ")").toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details)) {}

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : std::runtime_error(
          ("No implementation found for method " + method + " on channel " + channel).toStdString()) {}

void MethodResult::success(const EncodableValue& result) {
    send(StandardMethodCodec::encodeSuccess(result));
}

void MethodResult::error(const QString& code, const std::optional<QString>& message,
                         const EncodableValue& details) {
    send(StandardMethodCodec::encodeError(code, message, details));
}

void MethodResult::notImplemented() {
    send({});
}

void MethodResult::send(const QByteArray& bytes) {
    if (!m_reply) {
        return;
    }
    // Emptied before the call, so a second answer, even one made from inside the reply, finds
    // nothing to send.
    auto reply = std::move(m_reply);
    m_reply = {};
    reply(bytes);
}

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // Handlers are kept by name, so a channel that only made calls must not remove one that
    // another channel installed under the same name.
    if (m_handlerInstalled && m_messenger) {
        m_messenger->setMessageHandler(m_name, {});
    }
}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(QString method, EncodableValue arguments) {
    if (!m_messenger) {
        throw MissingPluginException(m_name, method);
    }
    // A copy, because the channel may be destroyed during the await; nothing after it touches a
    // member.
    const QString channel = m_name;
    // Built before the co_await: g++ 12 mishandles temporaries inside an awaited expression.
    MethodCall call{method, std::move(arguments)};
    QByteArray encoded = StandardMethodCodec::encodeMethodCall(call);
    auto pending = m_messenger->send(channel, std::move(encoded));
    const QByteArray reply = co_await std::move(pending);
    if (reply.isEmpty()) {
        throw MissingPluginException(channel, method);
    }
    MethodReply decoded = StandardMethodCodec::decodeReply(reply);
    if (!decoded.success) {
        throw PlatformException(decoded.errorCode, decoded.errorMessage, decoded.errorDetails);
    }
    co_return decoded.result;
}

void MethodChannel::sendMethod(const QString& method, const EncodableValue& arguments) {
    if (m_messenger) {
        // With no reply callback, an error envelope or a missing handler goes unnoticed.
        m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall({method, arguments}), {});
    }
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!m_messenger) {
        return;
    }
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        m_handlerInstalled = false;
        return;
    }
    m_handlerInstalled = true;
    // The lambda holds the handler and not the channel, so it stays valid if the channel goes away
    // during a call.
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError&) {
                // A call we cannot read is one we do not implement.
                reply({});
                return;
            }
            // The handler may keep the result and answer later. If it drops the last reference
            // unanswered, the messenger replies empty and the caller's invokeMethod() throws
            // MissingPluginException.
            handler(call, std::make_shared<MethodResult>(std::move(reply)));
        });
}

}  // namespace veltora::toolkit
