#pragma once

#include "app/app_page_openers.h"
#include "app/core/storage/storage_keys.h"
#include "app/design_system/page_navigator.h"
#include "app/design_system/veltora_theme.h"
#include "tests/support/account_screens_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QWidget>

#include <chrono>

namespace veltora::test {

// The two tabs over the account pages' wiring, with the root's page openers and the light theme.
class HomeFixture : public AccountScreensFixture {
protected:
    HomeFixture() {
        applyVeltoraTheme(buildVeltoraTheme(PlatformFamily::Apple, Brightness::Light));
        host.resize(1000, 760);
        // The registration page asks for its regions as soon as it shows.
        server.respondAlways("GET", "/api/account/region-city-registry",
                             ScriptedResponse::json(200, R"({"countries":[]})"));
    }

    // What a tab is built with: the account pages' services and the pages of other libraries.
    AccountScreenServices tabServices() {
        AccountScreenServices s = services();
        s.openers = appPageOpeners();
        return s;
    }

    // A request still under way would come back to a client that is gone: close every page and
    // let the answers land first.
    void TearDown() override {
        while (QWidget* page = pages.topPage()) {
            PageNavigator::close(page);
            QCoreApplication::processEvents();
        }
        spinEventLoop(std::chrono::milliseconds(50));
    }

    // Through the vault, as the login page saves a session.
    void signIn(const QString& accessToken = QStringLiteral("s1"),
                const QString& account = QStringLiteral("demo")) {
        runTask(vault.saveSession(accessToken, QStringLiteral("r1")));
        runTask(vault.saveSessionAccount(account));
    }
    // A token issued to `owner` on this computer.
    void storeSecret(const QString& secret, const QString& owner = QStringLiteral("demo")) {
        storage.set(vault_keys::kTotpSecret, secret);
        storage.set(vault_keys::kBoundAccount, owner);
    }

    // Keyring reads of `key` so far.
    int readsOf(const char* key) const {
        int count = 0;
        for (const StorageCall& call : storage.calls()) {
            count += call.operation == StorageOperation::Read && call.key == QLatin1String(key) ? 1 : 0;
        }
        return count;
    }

    template <typename Page>
    Page* topPage() const {
        return qobject_cast<Page*>(pages.topPage());
    }
};

}  // namespace veltora::test
