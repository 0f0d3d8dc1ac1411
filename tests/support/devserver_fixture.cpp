/*
 * Runs the development server as a child process, learns its port from the first line it prints,
 * and talks to it over HTTPS. start() has to succeed before the request methods are of use, since
 * they depend on the port and on the CA file in the state folder. Requests go through send():
 * api() adds the app's headers, devCall() turns a status other than 200 into an exception, and the
 * website helpers carry a cookie and a form token from one request to the next. totpCode() needs
 * no server.
 */
#include "tests/support/devserver_fixture.h"

#include <httplib.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <csignal>
#include <stdexcept>

namespace veltora::test {

namespace {

// Applies to the process start and then to each wait for output separately, so start() can take
// longer than this in total.
constexpr int kStartTimeoutMs = 15000;

std::string lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // The parameter keeps a pointer to this buffer, so the array has to live until EVP_MAC_init
    // has read it. The size 0 makes OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // EVP_MAC_init takes a null key pointer to mean that no key is given, so an empty key is
    // passed as a valid pointer with length 0.
    static const unsigned char empty = 0;
    QByteArray out(32, '\0');
    std::size_t size = 0;
    const bool ok =
        EVP_MAC_init(ctx, key.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(key.constData()),
                     std::size_t(key.size()), params) == 1 &&
        EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.constData()),
                       std::size_t(data.size())) == 1 &&
        EVP_MAC_final(ctx, reinterpret_cast<unsigned char*>(out.data()), &size, std::size_t(out.size())) == 1;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return out;
}

}  // namespace

QJsonObject HttpReply::json() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

std::string HttpReply::header(const std::string& name) const {
    // send() stores the names in lower case, so the lookup has to lower its argument too. With a
    // repeated header this gives the first value; headerValues() gives them all.
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> HttpReply::headerValues(const std::string& name) const {
    std::vector<std::string> values;
    const auto range = headers.equal_range(lower(name));
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
    return values;
}

QString DevServerFixture::binaryPath() {
    return qEnvironmentVariable("VELTORA_DEVSERVER");
}

DevServerFixture::DevServerFixture() : DevServerFixture(Options{}) {}

// Ignoring the signal affects the whole test process and stays in force after the fixture is
// destroyed.
DevServerFixture::DevServerFixture(Options options) : m_options(std::move(options)) {
    // A server that closes a connection on purpose must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

DevServerFixture::~DevServerFixture() {
    // Stopping here, before the members are destroyed, means the server has been shut down by the
    // time QTemporaryDir removes its folder.
    stop();
}

QString DevServerFixture::stateDir() const {
    // A folder given in the options wins; otherwise this is empty until the first start() has
    // created the temporary one, and caPath() is of no use before then.
    return m_options.stateDir.isEmpty() && m_tempDir ? m_tempDir->path() : m_options.stateDir;
}

QString DevServerFixture::caPath() const {
    return stateDir() + "/ca.pem";
}

QString DevServerFixture::backendAddress() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void DevServerFixture::exportEnvironment() const {
    // Call this after a successful start(), and again after a restart, because the port may have
    // changed by then.
    qputenv("VELTORA_DEV_BACKEND", backendAddress().toUtf8());
    qputenv("VELTORA_DEV_CA", QFile::encodeName(caPath()));
}

bool DevServerFixture::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

bool DevServerFixture::start() {
    stop();
    const QString binary = binaryPath();
    if (binary.isEmpty()) {
        m_error = "VELTORA_DEVSERVER is not set";
        return false;
    }
    // The temporary folder is created once and kept across stop() and start(), so a restarted
    // server gets the same folder.
    if (m_options.stateDir.isEmpty() && !m_tempDir) {
        m_tempDir = std::make_unique<QTemporaryDir>();
    }
    // Port 0 lets the system choose a free port, which the server then reports. The last flag ties
    // the server's life to its stdin pipe, which closes even when the test process dies without
    // running the destructor.
    QStringList args{"--state-dir", stateDir(), "--port", "0", "--exit-on-stdin-eof"};
    if (m_options.persist) {
        args << "--persist";
    }
    if (m_options.verbose) {
        args << "--verbose";
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Append mode keeps the output of earlier runs when the server is restarted with the same
    // file.
    m_process->setStandardErrorFile(
        m_options.stderrPath.isEmpty() ? QProcess::nullDevice() : m_options.stderrPath, QIODevice::Append);
    m_process->start(binary, args);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_error = "cannot start " + binary + ": " + m_process->errorString();
        return false;
    }
    QByteArray line;
    // The line may arrive in pieces, so output is gathered until a newline is seen. The wait also
    // fails when the process exits, so an early crash does not use up the whole timeout.
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(kStartTimeoutMs)) {
            m_error = "the devserver did not report LISTENING";
            stop();
            return false;
        }
        line += m_process->readAllStandardOutput();
    }
    const QByteArray first = line.left(line.indexOf('\n')).trimmed();
    if (!first.startsWith("LISTENING ")) {
        m_error = "unexpected first line: " + QString::fromUtf8(first);
        stop();
        return false;
    }
    // "LISTENING " is 10 characters long, so "LISTENING 43817" gives 43817. Text that is not a
    // number gives 0, and start() returns false.
    m_port = first.mid(10).toInt();
    return m_port > 0;
}

void DevServerFixture::stop() {
    if (!m_process) {
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        // Asks the server to end first and kills it only after 5 seconds. With no process this
        // method does nothing, so start() and the destructor can call it freely.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}

HttpReply DevServerFixture::send(const std::string& method, const std::string& path, const std::string& body,
                                 const HttpHeaders& headers, const std::string& host) const {
    // Each call opens its own connection, so no cookie or session carries over between requests.
    // The connection goes to the loopback address while the Host header names the site the server
    // is to answer as.
    httplib::SSLClient client("127.0.0.1", m_port);
    client.set_ca_cert_path(QFile::encodeName(caPath()).constData());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    req.set_header("Host", host);
    std::string contentType;
    for (const auto& [name, value] : headers) {
        if (lower(name) == "content-type") {
            contentType = value;
        }
        req.set_header(name, value);
    }
    // JSON is only the default for a body without a content type; postWebsiteForm() names its own.
    if (!body.empty() && contentType.empty()) {
        req.set_header("Content-Type", "application/json; charset=utf-8");
    }
    HttpReply reply;
    httplib::Result result = client.send(req);
    if (!result) {
        // A failed connection, a rejected certificate and a timeout all end here with status 0
        // rather than an exception.
        return reply;
    }
    reply.status = result->status;
    reply.body = result->body;
    for (const auto& [name, value] : result->headers) {
        reply.headers.emplace(lower(name), value);
    }
    return reply;
}

HttpReply DevServerFixture::api(const std::string& method, const std::string& path, const QJsonObject& body,
                                const QString& bearer) const {
    HttpHeaders headers{
        {"accept", "application/json"}, {"content-type", "application/json; charset=utf-8"},
        {"Accept-Language", "en"},      {"X-VELTORA-Legal-Region", "OTHER_OVERSEAS"},
        {"X-VELTORA-API-Version", "1"},
    };
    if (!bearer.isEmpty()) {
        headers.emplace_back("authorization", "Bearer " + bearer.toStdString());
    }
    // A GET drops the body argument, while any other method with an empty object still sends "{}".
    const std::string text =
        method == "GET" ? std::string() : QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return send(method, path, text, headers);
}

QJsonObject DevServerFixture::devCall(const std::string& method, const std::string& path,
                                      const QJsonObject& body) const {
    const std::string text = method == "GET" ? std::string() : QJsonDocument(body).toJson().toStdString();
    const HttpReply reply = send(method, path, text, {{"Content-Type", "application/json"}});
    // Status 0 from send() fails this test as well, so an unreachable server also throws.
    if (reply.status != 200) {
        throw std::runtime_error("devserver " + path + " answered " + std::to_string(reply.status) + ": " +
                                 reply.body);
    }
    return reply.json();
}

QJsonArray DevServerFixture::outbox(const QString& to) const {
    std::string path = "/__dev/outbox";
    if (!to.isEmpty()) {
        // Without encoding, a plus sign in the address could be read as a space: "a+b" is sent as
        // "a%2Bb".
        path += "?to=" + QUrl::toPercentEncoding(to).toStdString();
    }
    return devCall("GET", path, {}).value("messages").toArray();
}

QString DevServerFixture::latestCode(const QString& to) const {
    const QJsonArray messages = outbox(to);
    // Relies on the outbox listing the newest message last.
    return messages.isEmpty() ? QString() : messages.last().toObject().value("code").toString();
}

void DevServerFixture::reset() const {
    devCall("POST", "/__dev/reset", {});
}

QJsonObject DevServerFixture::setSwitches(const QJsonObject& switches) const {
    return devCall("POST", "/__dev/switches", switches).value("switches").toObject();
}

void DevServerFixture::addFault(const QJsonObject& fault) const {
    devCall("POST", "/__dev/faults", fault);
}

void DevServerFixture::clearFaults() const {
    devCall("POST", "/__dev/faults/clear", {});
}

qint64 DevServerFixture::advanceClock(qint64 seconds) const {
    return devCall("POST", "/__dev/clock", {{"advance_seconds", seconds}}).value("now").toInteger();
}

qint64 DevServerFixture::serverNow() const {
    return devCall("GET", "/__dev/clock", {}).value("now").toInteger();
}

DevServerFixture::WebsiteForm DevServerFixture::openWebsiteForm(const QString& accessToken,
                                                                const QString& pagePath) const {
    // The steps build on each other: the token buys a ticket, the ticket's URL yields the session
    // cookie, and the cookie opens the page holding the form token.
    const HttpReply ticket =
        api("POST", "/api/account/sentrel/web-sso/ticket", {{"target_path", pagePath}}, accessToken);
    const QUrl exchange(ticket.json().value("exchange_url").toString());
    if (!exchange.isValid() || exchange.isEmpty()) {
        throw std::runtime_error("no single-sign-on ticket: " + std::to_string(ticket.status));
    }
    // Only the path and query of the exchange URL are used, because send() picks the host and port
    // itself. The client does not follow redirects by default, so the cookie is read from the
    // landing answer itself.
    const HttpReply landing =
        send("GET", (exchange.path() + "?" + exchange.query(QUrl::FullyEncoded)).toStdString());
    WebsiteForm form;
    // Keeps the name and value without the attributes: "sid=abc; Path=/" becomes "sid=abc". A
    // missing header leaves the cookie empty, which is caught next.
    form.cookie = landing.header("set-cookie").substr(0, landing.header("set-cookie").find(';'));
    if (form.cookie.empty()) {
        throw std::runtime_error("the single-sign-on landing set no cookie: " +
                                 std::to_string(landing.status));
    }
    const HttpReply page = send("GET", pagePath.toStdString(), {}, {{"Cookie", form.cookie}});
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote, which would otherwise end it.
    const QRegularExpressionMatch csrf =
        QRegularExpression(R"re(name="csrf" value="([^"]+)")re").match(QString::fromStdString(page.body));
    if (!csrf.hasMatch()) {
        throw std::runtime_error("no form on " + pagePath.toStdString() + ": " + std::to_string(page.status));
    }
    // Encoded here, once, so that postWebsiteForm() can put it straight into the body.
    form.csrf = QUrl::toPercentEncoding(csrf.captured(1)).toStdString();
    return form;
}

HttpReply DevServerFixture::postWebsiteForm(const WebsiteForm& form, const std::string& path,
                                            const std::string& fields) const {
    return send("POST", path, "csrf=" + form.csrf + fields,
                {{"Cookie", form.cookie}, {"Content-Type", "application/x-www-form-urlencoded"}});
}

void DevServerFixture::bindOnTheWebsite(const QString& accessToken, const QString& bindingCode) const {
    const WebsiteForm form = openWebsiteForm(accessToken, "/en/support/account/?view=security-devices");
    const HttpReply bound =
        postWebsiteForm(form, "/en/support/account/bind",
                        "&binding_code=" + QUrl::toPercentEncoding(bindingCode).toStdString());
    if (bound.status != 200) {
        throw std::runtime_error("the website refused the binding: " + std::to_string(bound.status));
    }
}

QJsonObject DevServerFixture::seed() const {
    QFile file(stateDir() + "/dev-seed.json");
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable seed file gives an empty object, not an exception.
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString DevServerFixture::totpCode(const QString& secretBase32, qint64 unixSeconds) {
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray key;
    unsigned buffer = 0;
    int bits = 0;
    for (QChar c : secretBase32.toUpper()) {
        const qsizetype value = alphabet.indexOf(char(c.toLatin1()));
        // Characters outside the Base32 alphabet, such as spaces and "=" padding, are skipped.
        if (value < 0) {
            continue;
        }
        // At most 7 bits are left over from before, so 12 bits are enough once 5 more arrive. For
        // "MY", 12 and 24 make 408 in 10 bits; shifting right by 2 gives the byte 0x66, and the
        // last 2 bits never fill a byte.
        buffer = ((buffer << 5) | unsigned(value)) & 0xFFF;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            key.append(char((buffer >> bits) & 0xFF));
        }
    }
    QByteArray message(8, '\0');
    // Seconds 60 to 119 share counter 1, and 120 starts counter 2. The loop writes the counter
    // with its highest byte first, so 258 ends in the bytes 1 and 2.
    quint64 counter = quint64(unixSeconds / 60);
    for (int i = 7; i >= 0; --i) {
        message[i] = char(counter & 0xFF);
        counter >>= 8;
    }
    const QByteArray mac = hmacSha256(key, message);
    // The low 4 bits of the last byte give an offset from 0 to 15, so the four bytes read end at
    // index 18 at most, within the 32 of the digest. Masking the first byte with 0x7F clears the
    // sign bit.
    const int offset = mac[31] & 0x0F;
    const quint32 number = (quint32(uchar(mac[offset]) & 0x7F) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) | (quint32(uchar(mac[offset + 2])) << 8) |
                           quint32(uchar(mac[offset + 3]));
    // Keeps the last six digits with leading zeros: 5000042 becomes "000042".
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

}  // namespace veltora::test
