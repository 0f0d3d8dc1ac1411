/*
 * Decides how this process reaches its TPM: from the environment in a development build, and
 * otherwise from a system file that root alone can change, with the device nodes as fallback. An
 * absent file is passed over silently, while one that is present but refused or unreadable is
 * logged first.
 */
#include "host/security/tpm_choice.h"

#include "build_settings.h"
#include "host/host_log.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace veltora::host {

namespace {

// A line longer than any TCTI configuration is not one.
constexpr qint64 kMaxLineLength = 512;

// Judges the path itself without following a link, and a failed lstat counts as no. Mode 0644
// owned by root passes, 0664 does not.
bool onlyRootCanWrite(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return false;
    }
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<QString> readSystemTcti(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat info {};
    // A symbolic link could lead anywhere a user can write; the file itself must be root's.
    if (::lstat(file.constData(), &info) != 0) {
        return std::nullopt;
    }
    // The folder counts too, since whoever can write there could replace the file.
    if (!S_ISREG(info.st_mode) || !onlyRootCanWrite(file) || !onlyRootCanWrite(folder)) {
        qCWarning(lcHostSecurity) << "ignoring" << path << "as someone other than root can change it";
        return std::nullopt;
    }
    QFile reader(path);
    if (!reader.open(QIODevice::ReadOnly)) {
        qCWarning(lcHostSecurity) << "cannot read" << path << reader.errorString();
        return std::nullopt;
    }
    // Only the first line counts: if it is blank, the result is nothing even when later lines hold
    // text.
    const QString line = QString::fromUtf8(reader.readLine(kMaxLineLength)).trimmed();
    if (line.isEmpty()) {
        return std::nullopt;
    }
    return line;
}

TpmChoice chooseTpm(BuildKind kind, const QString& systemFile) {
    if (kind == BuildKind::development) {
        return {qEnvironmentVariable(kTctiEnvironment), {}};
    }
    if (std::optional<QString> configured = readSystemTcti(systemFile)) {
        return {*configured, {}};
    }
    return {{}, kTpmDeviceNodes};
}

TpmChoice thisBuildsTpm() {
    return chooseTpm(build::kIsDevelopment ? BuildKind::development : BuildKind::shipped);
}

}  // namespace veltora::host
