#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltora::host {

// Where the system's administrator names a TPM other than the device nodes (a TPM behind the
// access broker daemon, a software TPM): one line, a TCTI configuration such as "tabrmd:" or
// "swtpm:host=127.0.0.1,port=2321". Read only while root alone can change it.
inline constexpr char kSystemTctiFile[] = "/etc/veltora-token/tpm-tcti";
// Names the TPM of a development run; a shipped build never reads it.
inline constexpr char kTctiEnvironment[] = "VELTORA_TPM_TCTI";
// The kernel's TPM devices, the resource manager first: what a shipped build opens by default.
inline const QStringList kTpmDeviceNodes{QStringLiteral("/dev/tpmrm0"), QStringLiteral("/dev/tpm0")};

// How the key store reaches the TPM: the TCTI configuration when it is set, else the first device
// node that exists; with neither, the TPM stack's own search (which ends at a TCP port on this
// machine, so only a development build may get there).
struct TpmChoice {
    QString tctiConfig;
    QStringList deviceNodes;
};

enum class BuildKind { development, shipped };

// The file's one line, or nothing when it is missing, empty, not a regular file, or when it or its
// folder is not owned by root or can be written by anyone else.
std::optional<QString> readSystemTcti(const QString& path);

// A shipped build: the system file's TCTI, else the device nodes. A development build: the
// environment's TCTI, else the stack's own search (the software TPM of a development set-up).
TpmChoice chooseTpm(BuildKind kind, const QString& systemFile = QString::fromLatin1(kSystemTctiFile));
TpmChoice thisBuildsTpm();

}  // namespace veltora::host
