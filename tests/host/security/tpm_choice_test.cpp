/*
 * Checks how the TPM to use is chosen and how unusable device nodes are reported. A system file
 * may name a TCTI, but it is honoured only while root alone can change the file and its folder;
 * otherwise a shipped build falls back to the device nodes, and a development build takes the
 * environment variable. SystemFile builds such a file with a given owner and mode, and
 * failureCodeAs() runs the key store in a child process, possibly as another user, and returns the
 * outcome as an exit status. Cases that need files of other owners run only as root.
 */
#include "host/security/tpm_choice.h"
#include "host/security/tpm_key_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using veltora::host::BuildKind;
using veltora::host::chooseTpm;
using veltora::host::readSystemTcti;
using veltora::host::TpmError;
using veltora::host::TpmKeyStore;

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kLine[] = "swtpm:host=127.0.0.1,port=2321";

// A system folder with a TCTI file in it, both made as the case says.
struct SystemFile {
    // These three are initialised in order, each from the one before, so they must not be
    // rearranged.
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/veltora-token");
    QString file = folder + QStringLiteral("/tpm-tcti");

    SystemFile(const QByteArray& content, mode_t fileMode, uid_t fileOwner, mode_t folderMode,
               uid_t folderOwner) {
        QDir().mkpath(folder);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(content);
        }
        out.close();
        const QByteArray f = QFile::encodeName(file);
        const QByteArray d = QFile::encodeName(folder);
        // chmod sets the exact bits whatever the umask, and the folder comes last so that its new
        // mode cannot get in the way of preparing the file. Giving files away needs root, so ok
        // stays false if any step is refused.
        ok = ::chmod(f.constData(), fileMode) == 0 && ::chown(f.constData(), fileOwner, 0) == 0 &&
             ::chmod(d.constData(), folderMode) == 0 && ::chown(d.constData(), folderOwner, 0) == 0;
    }
    // Runs before the members are destroyed and gives the owner full access again, so that
    // QTemporaryDir can empty the folder.
    ~SystemFile() { ::chmod(QFile::encodeName(folder).constData(), 0700); }
    bool ok{false};
};

TEST(SystemTctiFile, IsReadOnlyWhileRootAloneCanChangeItAndItsFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making root's and another user's files needs root (CI runs as root)";
    }
    struct Case {
        const char* what;
        QByteArray content;
        mode_t fileMode;
        uid_t fileOwner;
        mode_t folderMode;
        uid_t folderOwner;
        std::optional<QString> expected;
    };
    const QString line = QString::fromLatin1(kLine);
    // Each refused owner or mode differs from the accepted first case in one point. For example
    // 0664 adds group write to 0644, and 0646 adds write for others. The sticky bit in 01777 stops
    // users from removing each other's files, but the folder still counts as writable by anyone.
    // An empty first line gives no value rather than an empty string.
    const Case cases[] = {
        {"root's file in root's folder", QByteArray(kLine) + "\n", 0644, 0, 0755, 0, line},
        {"only the first line, trimmed", "  tabrmd:  \nswtpm:\n", 0600, 0, 0755, 0,
         QStringLiteral("tabrmd:")},
        {"an empty file", "\n", 0644, 0, 0755, 0, std::nullopt},
        {"another user owns the file", kLine, 0644, kNobody, 0755, 0, std::nullopt},
        {"the group may write the file", kLine, 0664, 0, 0755, 0, std::nullopt},
        {"anyone may write the file", kLine, 0646, 0, 0755, 0, std::nullopt},
        {"another user owns the folder", kLine, 0644, 0, 0755, kNobody, std::nullopt},
        {"the group may write the folder", kLine, 0644, 0, 0775, 0, std::nullopt},
        {"anyone may write the folder", kLine, 0644, 0, 0777, 0, std::nullopt},
        {"a sticky folder anyone may write", kLine, 0644, 0, 01777, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SystemFile system(c.content, c.fileMode, c.fileOwner, c.folderMode, c.folderOwner);
        ASSERT_TRUE(system.ok) << c.what;
        EXPECT_EQ(readSystemTcti(system.file), c.expected) << c.what;
    }
}

TEST(SystemTctiFile, NeitherALinkNorAFolderNorNothingNamesATpm) {
    QTemporaryDir root;
    const QString good = root.path() + QStringLiteral("/good");
    QFile out(good);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kLine);
    out.close();
    const QString link = root.path() + QStringLiteral("/link");
    // The link points to a regular file with a valid line, so it is the link itself that has to be
    // refused, not what it leads to.
    ASSERT_TRUE(QFile::link(good, link));
    EXPECT_EQ(readSystemTcti(link), std::nullopt) << "a symbolic link";
    EXPECT_EQ(readSystemTcti(root.path()), std::nullopt) << "a folder";
    EXPECT_EQ(readSystemTcti(root.path() + QStringLiteral("/missing")), std::nullopt) << "no file";
}

TEST(TpmChoice, AShippedBuildOpensTheDeviceNodesUnlessRootNamesAnotherTctiAndNeverReadsTheVariable) {
    // The variable is set before the shipped build is asked, so the empty result below shows that
    // it was ignored and not merely absent.
    qputenv(veltora::host::kTctiEnvironment, "swtpm:host=127.0.0.1,port=2321");
    QTemporaryDir root;
    const veltora::host::TpmChoice withoutFile =
        chooseTpm(BuildKind::shipped, root.path() + QStringLiteral("/none"));
    EXPECT_EQ(withoutFile.tctiConfig, QString());
    // The order is part of the expectation: the kernel's resource manager node, which lets several
    // processes share the TPM, comes before the raw device.
    EXPECT_EQ(withoutFile.deviceNodes,
              (QStringList{QStringLiteral("/dev/tpmrm0"), QStringLiteral("/dev/tpm0")}));

    // The same variable now decides, and the device nodes are left empty, so a build is given one
    // kind of source and not both.
    const veltora::host::TpmChoice development = chooseTpm(BuildKind::development, root.path() + "/none");
    EXPECT_EQ(development.tctiConfig, QString::fromLatin1(kLine));
    EXPECT_TRUE(development.deviceNodes.isEmpty());

    // Only root can make a file that the reader accepts. Its TCTI takes the place of the device
    // nodes and wins over the variable, which is still set.
    if (::geteuid() == 0) {
        SystemFile system("tabrmd:\n", 0644, 0, 0755, 0);
        ASSERT_TRUE(system.ok);
        const veltora::host::TpmChoice configured = chooseTpm(BuildKind::shipped, system.file);
        EXPECT_EQ(configured.tctiConfig, QStringLiteral("tabrmd:"));
        EXPECT_TRUE(configured.deviceNodes.isEmpty());
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    qunsetenv(veltora::host::kTctiEnvironment);
}

// The response code the key store fails with, found in a child process (which may drop to another
// user without touching this one).
int failureCodeAs(uid_t user, const QStringList& nodes) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups are dropped before the user, because after setuid the process no longer has the
        // right to change them. A failed drop exits with 1, which no test expects.
        if (user != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) {
            ::_exit(1);
        }
        // The exit status carries the result: 10 for no device, 11 for a node that may not be
        // opened, 12 for another TpmError, 13 for any other exception and 14 if a key was made.
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // returns into the test and deletes its temporary folder.
        try {
            TpmKeyStore(QString(), nodes).createKey();
        } catch (const TpmError& error) {
            ::_exit(error.responseCode() == TpmError::kNoDevice             ? 10
                    : error.responseCode() == TpmError::kDeviceNotPermitted ? 11
                                                                            : 12);
        } catch (...) {
            ::_exit(13);  // any other failure is this test's finding, not a pass
        }
        ::_exit(14);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so a crash gives -1 and matches no expected
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TpmDeviceNodes, ANodeThisUserMayNotOpenIsToldApartFromNoTpm) {
    QTemporaryDir root;
    // QTemporaryDir makes its folder for the owner alone; without this the other user could not
    // even look up the nodes inside.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString missing = root.path() + QStringLiteral("/tpmrm0");
    const QString closed = root.path() + QStringLiteral("/tpm0");
    // A plain file is enough in place of a device, since the permission check refuses the open
    // before anything is read.
    QFile node(closed);
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0600), 0);

    EXPECT_EQ(failureCodeAs(::geteuid(), {missing}), 10) << "no node at all";
    // An ordinary user owns the file and could open it with mode 0600, so all bits are removed.
    // Root is not held back by mode bits, so for root the child runs as nobody instead.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
        EXPECT_EQ(failureCodeAs(::geteuid(), {missing, closed}), 11) << "a node this user may not open";
        return;
    }
    ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), 0, 0), 0);
    // The missing node is listed first and the closed one second; the result must be 11, so a node
    // that exists but is closed outweighs one that is absent.
    EXPECT_EQ(failureCodeAs(kNobody, {missing, closed}), 11) << "a root-only node, as nobody";
}

}  // namespace
