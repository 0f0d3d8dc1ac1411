#pragma once

#include "app/core/navigation/web_sign_on.h"

namespace veltora {

class AuthRepository;

// The website navigator's sign-on through `auth`: the services' one-time link while an account is
// signed in, the address itself otherwise. Empty for no repository: pages then open signed out.
WebSignOn webSignOn(AuthRepository* auth);

}  // namespace veltora
