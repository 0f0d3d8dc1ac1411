#pragma once

#include "app/community/screens/community_screen_services.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace veltora {

// The sign-in gate of the board's writing actions: true when an account is signed in. Otherwise
// the sign-in page opens over `context` and, once it closes, the answer is false whatever
// happened there: the user presses the asking button again.
QCoro::Task<bool> requireNativeCommunityLogin(QWidget* context, CommunityScreenServices services);

}  // namespace veltora
