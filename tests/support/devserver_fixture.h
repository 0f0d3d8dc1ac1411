#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QProcess;

namespace veltora::test {

struct HttpReply {
    // 0 when no answer came (connection refused or closed).
    int status{0};
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    QJsonObject json() const;
    std::string header(const std::string& name) const;
    std::vector<std::string> headerValues(const std::string& name) const;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Starts the real veltora-devserver (path in $VELTORA_DEVSERVER) on a free loopback port with a
// private state folder, and speaks to it over HTTPS, trusting its development CA. Stops it when
// destroyed. Suites that need a backend use this rather than a mock.
class DevServerFixture final {
public:
    struct Options {
        bool persist{false};
        QString stateDir;  // empty: a fresh temporary folder
        bool verbose{false};
        QString stderrPath;  // empty: the server's standard error is dropped
    };

    static QString binaryPath();
    static constexpr char kOfficialHost[] = "veltora.net";

    DevServerFixture();
    explicit DevServerFixture(Options options);
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture&) = delete;
    DevServerFixture& operator=(const DevServerFixture&) = delete;

    // Waits for "LISTENING <port>"; false with error() when the server does not come up.
    bool start();
    void stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    int port() const { return m_port; }
    QString stateDir() const;
    QString caPath() const;
    // "127.0.0.1:<port>", the form the development build reads from VELTORA_DEV_BACKEND.
    QString backendAddress() const;
    // Sets VELTORA_DEV_BACKEND and VELTORA_DEV_CA for this process (and the ones it starts).
    void exportEnvironment() const;

    // One HTTPS request to 127.0.0.1:<port> with the given Host; the certificate is checked.
    HttpReply send(const std::string& method, const std::string& path, const std::string& body = {},
                   const HttpHeaders& headers = {}, const std::string& host = kOfficialHost) const;
    // A request of the account service as the app sends it: the five headers, a JSON body on POST,
    // and the bearer token when one is given.
    HttpReply api(const std::string& method, const std::string& path, const QJsonObject& body = {},
                  const QString& bearer = {}) const;

    // The dev endpoints; each throws std::runtime_error when the server refuses.
    QJsonArray outbox(const QString& to = {}) const;
    // The code of the newest e-mail to `to`, or empty.
    QString latestCode(const QString& to) const;
    void reset() const;
    QJsonObject setSwitches(const QJsonObject& switches) const;
    void addFault(const QJsonObject& fault) const;
    void clearFaults() const;
    // Moves the service's clock forward; returns its new "now" in seconds.
    qint64 advanceClock(qint64 seconds) const;
    qint64 serverNow() const;

    // A signed-in page of the website, entered with a single-sign-on ticket of the session that
    // `accessToken` belongs to: its cookie and the form token of the page at `pagePath`.
    struct WebsiteForm {
        std::string cookie;
        std::string csrf;
    };
    WebsiteForm openWebsiteForm(const QString& accessToken, const QString& pagePath) const;
    // `fields` follow the form token, each as "&name=value", already encoded.
    HttpReply postWebsiteForm(const WebsiteForm& form, const std::string& path,
                              const std::string& fields = {}) const;
    // The owner binds the device with this binding code on the website's security-devices page.
    void bindOnTheWebsite(const QString& accessToken, const QString& bindingCode) const;

    // The seeded demo data (accounts and the bound device with its secret) from the state folder.
    QJsonObject seed() const;

    // The 60-second, 6-digit HMAC-SHA-256 code, computed here independently of both sides.
    static QString totpCode(const QString& secretBase32, qint64 unixSeconds);

private:
    QJsonObject devCall(const std::string& method, const std::string& path, const QJsonObject& body) const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<QProcess> m_process;
    int m_port{0};
    QString m_error;
};

}  // namespace veltora::test
