#pragma once

#include <QString>
#include <QStringList>

namespace veltora::devserver {

// The development certificate authority and the server certificate it signs, kept in the state
// folder: ca.pem/ca.key and server.pem/server.key (keys 0600). Created on first start, reused
// afterwards; the server certificate alone is renewed when it nears its end or its names changed.
class TlsMaterial final {
public:
    explicit TlsMaterial(QString stateDir);

    // Throws std::runtime_error with a readable reason when the files cannot be made or read.
    void ensure();

    QString caCertPath() const;
    QString caKeyPath() const;
    QString serverCertPath() const;
    QString serverKeyPath() const;

    // The names the server certificate must carry: the official hosts with their wildcards, the
    // human-check provider, and loopback.
    static QStringList serverNames();

private:
    QString m_dir;
};

}  // namespace veltora::devserver
