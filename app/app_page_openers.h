#pragma once

#include "app/auth/page_openers.h"

namespace veltora {

// The pages of the app's screens libraries, as the root hands them to every screen. Only the root
// (and a test standing in for it) links the libraries behind these.
PageOpeners appPageOpeners();

}  // namespace veltora
