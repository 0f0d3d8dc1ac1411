/*
 * Turns requests into named calls on the host's security channel and checks the signing key answer
 * before handing it on. The coroutines wait for the host's reply, while sendSensitiveScreen posts
 * its message and returns.
 */
#include "app/security/platform_security.h"

#include "toolkit/method_channel.h"

namespace veltora {

namespace {

using namespace security_protocol;

QString requireText(const toolkit::EncodableValue& answer, const char* field) {
    // An absent field and one of another type end the same way; the error names the field but
    // never carries the value found.
    const toolkit::EncodableValue* value = answer.find(QString::fromLatin1(field));
    if (!value || !value->is<QString>()) {
        throw PlatformSecurityAnswerError(
            QStringLiteral("security channel answer without text \"%1\"").arg(QString::fromLatin1(field)));
    }
    return value->get<QString>();
}

}  // namespace

PlatformSecurity::PlatformSecurity(toolkit::BinaryMessenger* messenger)
    : m_channel(std::make_shared<toolkit::MethodChannel>(messenger, QString::fromLatin1(kChannel))) {}

QCoro::Task<SigningKeyDescription> PlatformSecurity::ensureSigningKey(KeyCreation creation) const {
    // This copy lives in the coroutine frame and keeps the channel alive across the wait, so the
    // handle may be destroyed once the call has started. Nothing after the co_await reads a
    // member.
    const std::shared_ptr<toolkit::MethodChannel> channel = m_channel;
    // Without an argument the host makes a key when it has none, as it always did.
    toolkit::EncodableValue argument;
    // Refused sends a map with kCreate set to false, while Allowed leaves the argument
    // default-constructed.
    if (creation == KeyCreation::Refused) {
        argument = toolkit::EncodableValue(toolkit::EncodableMap{
            {toolkit::EncodableValue(kCreate), toolkit::EncodableValue(false)},
        });
    }
    auto calling = channel->invokeMethod(QString::fromLatin1(kEnsureSigningKey), std::move(argument));
    const toolkit::EncodableValue answer = co_await std::move(calling);
    if (!answer.is<toolkit::EncodableMap>()) {
        throw PlatformSecurityAnswerError(QStringLiteral("security channel answer is not a map"));
    }
    // Braced initialisers run left to right, so an answer lacking both texts is reported as
    // lacking kAlgorithm.
    co_return SigningKeyDescription{requireText(answer, kAlgorithm), requireText(answer, kPublicKey)};
}

QCoro::Task<void> PlatformSecurity::deleteSigningKey() const {
    const std::shared_ptr<toolkit::MethodChannel> channel = m_channel;
    auto calling = channel->invokeMethod(QString::fromLatin1(kDeleteSigningKey));
    co_await std::move(calling);
}

QCoro::Task<void> PlatformSecurity::setSensitiveScreen(bool enabled) const {
    const std::shared_ptr<toolkit::MethodChannel> channel = m_channel;
    toolkit::EncodableValue argument(toolkit::EncodableMap{
        {toolkit::EncodableValue(kEnabled), toolkit::EncodableValue(enabled)},
    });
    auto calling = channel->invokeMethod(QString::fromLatin1(kSetSensitiveScreen), std::move(argument));
    co_await std::move(calling);
}

void PlatformSecurity::sendSensitiveScreen(bool enabled) const {
    m_channel->sendMethod(QString::fromLatin1(kSetSensitiveScreen),
                          toolkit::EncodableValue(toolkit::EncodableMap{
                              {toolkit::EncodableValue(kEnabled), toolkit::EncodableValue(enabled)},
                          }));
}

}  // namespace veltora
