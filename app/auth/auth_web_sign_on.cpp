#include "app/auth/auth_web_sign_on.h"

#include "app/auth/auth_repository.h"

namespace veltora {

namespace {

// A free coroutine with its parameters by value: nothing it uses lives in the std::function that
// started it, which may be gone before it resumes.
QCoro::Task<QUrl> signedOnAddress(AuthRepository* auth, QUrl address) {
    auto session = auth->hasSentrelSession();
    const bool signedIn = co_await std::move(session);
    if (!signedIn) {
        co_return address;
    }
    auto link = auth->createWebSsoUri(address);
    co_return co_await std::move(link);
}

}  // namespace

WebSignOn webSignOn(AuthRepository* auth) {
    if (!auth) {
        return {};
    }
    return [auth](QUrl address) { return signedOnAddress(auth, std::move(address)); };
}

}  // namespace veltora
