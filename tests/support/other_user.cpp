// A throwaway numeric user for permission tests: no account, no groups, no
// capabilities, so the kernel's permission checks apply as to any user.
#include "other_user.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

std::optional<OtherUser> otherUser(QString* whyNot) {
    if (::geteuid() != 0)
        return OtherUser{::geteuid(), ::getegid(), false};
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) {
        *whyNot = "running as root without setpriv (util-linux): no other user to test as";
        return std::nullopt;
    }
    // An id that belongs to no account, so that nothing of the machine's is its own.
    for (uid_t id = 47000 + uid_t(::getpid() % 1000);; ++id)
        if (!::getpwuid(id))
            return OtherUser{id, gid_t(id), true};
}

int runAs(const OtherUser& user, const QString& program, const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (user.switched)
        p.start("setpriv", QStringList{"--reuid=" + QString::number(user.uid),
                                       "--regid=" + QString::number(user.gid), "--clear-groups",
                                       "--inh-caps=-all", "--", program} +
                               args);
    else
        p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        *output = QString::fromLocal8Bit(p.readAll());
        return -1;
    }
    *output = QString::fromLocal8Bit(p.readAll());
    return p.exitCode();
}

QString reachableTempDir(const QString& name) {
    QByteArray path = QFile::encodeName(QDir::tempPath() + "/capture-" + name + "-XXXXXX");
    if (!::mkdtemp(path.data()))
        return {};
    ::chmod(path.constData(), 0755);
    return QFile::decodeName(path);
}

void removeReachableTree(const QString& path) {
    if (path.isEmpty())
        return;
    // Folders the test took rights from are given them back first.
    QProcess::execute("chmod", {"-R", "u+rwx", path});
    QDir(path).removeRecursively();
}

} // namespace testsupport
