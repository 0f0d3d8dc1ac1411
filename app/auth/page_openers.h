#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace veltora {

struct AccountScreenServices;
class RegistrationRepository;

// How a screen builds the pages that belong to another screens library. The root fills these in,
// so no screens library links another; the caller pushes the page and reads its result. A page
// an opener does not know stays unset, and the screen then offers nothing to open.
struct PageOpeners {
    // The sign-in page, closing with true after a sign-in; `username` fills the name field.
    std::function<QWidget*(AccountScreenServices services, QString username)> login;
    // Registration, closing with the new username.
    std::function<QWidget*(AccountScreenServices services,
                           std::shared_ptr<RegistrationRepository> repository)>
        registration;
    // Account management: profile, password change and sign-out.
    std::function<QWidget*(AccountScreenServices services)> accountManagement;
};

}  // namespace veltora
