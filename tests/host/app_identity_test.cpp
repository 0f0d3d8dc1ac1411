#include "host/app_identity.h"

#include <gtest/gtest.h>
#include <string>

using veltora::host::AppIdentity;
using veltora::host::kDevelopmentIdentity;
using veltora::host::kInstalledIdentity;

namespace {

struct Field {
    const char* name;
    const char* AppIdentity::*member;
    const char* installed;
};

// The installed app's names are where its users' keyring items, settings and desktop entry are
// found: they stay as they are. A development build's names are each its own.
TEST(AppIdentity, TheInstalledNamesStayAndADevelopmentBuildHasItsOwn) {
    const Field fields[] = {
        {"applicationId", &AppIdentity::applicationId, "net.veltora.token"},
        {"busObjectPath", &AppIdentity::busObjectPath, "/net/veltora/token"},
        {"settingsApplication", &AppIdentity::settingsApplication, "VELTORA Token"},
        {"keyringService", &AppIdentity::keyringService, "net.veltora.token"},
        {"deviceKeyKeyringService", &AppIdentity::deviceKeyKeyringService, "net.veltora.token.device-key"},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(std::string(kInstalledIdentity.*field.member), field.installed) << field.name;
        EXPECT_NE(std::string(kDevelopmentIdentity.*field.member), field.installed) << field.name;
    }
    EXPECT_EQ(std::string(kInstalledIdentity.settingsOrganization), "VELTORA");
    // The two keyring services of one build never meet either.
    EXPECT_NE(std::string(kDevelopmentIdentity.keyringService), kDevelopmentIdentity.deviceKeyKeyringService);
}

}  // namespace
