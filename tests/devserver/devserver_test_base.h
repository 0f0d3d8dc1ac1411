#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <memory>

#include "tests/support/devserver_fixture.h"

namespace veltora::test {

// One server per suite, reset to its seed before every test.
class DevServerTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static DevServerFixture& dev() { return *s_server; }

    struct Tokens {
        QString access;
        QString refresh;
    };
    // Signs in with the password and whatever second factor the account has (the e-mailed code
    // from the outbox, or the seeded device's current code).
    static Tokens signIn(const QString& username, const QString& password);
    static QJsonObject loginBody(const QString& username, const QString& password);
    // A fresh human-check proof for `action`, fetched the way the provider's script does.
    static QString turnstileToken(const QString& action);
    // A new P-256 public key in standard Base64 whose text holds "+", "/" and "=".
    static QString awkwardPublicKey();
    // The CSRF field of a website page.
    static std::string csrfOf(const std::string& html);
    // A website session cookie ("veltora_web_session=…") for the signed-in account.
    static std::string websiteCookie(const QString& accessToken, const QString& targetPath);

protected:
    void SetUp() override;

    static inline std::unique_ptr<DevServerFixture> s_server;
};

}  // namespace veltora::test
