/*
 * Supplies the functions through which other screens open the login, registration and account
 * management pages without including their headers; each call makes a new page and passes it no
 * parent, so whoever calls has to place it.
 */
#include "app/app_page_openers.h"

#include "app/auth/account_management_screen.h"
#include "app/auth/register_screen.h"
#include "app/player_center/login_screen.h"

namespace veltora {

PageOpeners appPageOpeners() {
    PageOpeners openers;
    openers.login = [](AccountScreenServices services, QString username) -> QWidget* {
        return new LoginScreen(std::move(services), std::move(username));
    };
    openers.registration = [](AccountScreenServices services,
                              std::shared_ptr<RegistrationRepository> repository) -> QWidget* {
        return new RegisterScreen(std::move(services), std::move(repository));
    };
    openers.accountManagement = [](AccountScreenServices services) -> QWidget* {
        return new AccountManagementScreen(std::move(services));
    };
    return openers;
}

}  // namespace veltora
