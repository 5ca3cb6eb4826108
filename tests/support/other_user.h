// Running a test's helper program as another user without rights of its own here:
// the tests run as root in CI, where permissions would not be checked at all.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace testsupport {

// A numeric user and group no account uses (taken through setpriv when the tests
// run as root), or the current user when they do not. Nothing when setpriv is
// missing; *whyNot says so, for the test's skip message.
struct OtherUser {
    uid_t uid;
    gid_t gid;
    bool switched; // false: the current, unprivileged user
};
std::optional<OtherUser> otherUser(QString* whyNot);

// Runs `program` as that user; its exit code (-1 when it did not run) and, in
// *output, what it wrote to stdout and stderr.
int runAs(const OtherUser& user, const QString& program, const QStringList& args, QString* output);

// A folder (mode 0755) in the temporary folder, which another user can reach where
// the tests' own private root is closed to it; removed with removeReachableTree.
QString reachableTempDir(const QString& name);
void removeReachableTree(const QString& path);

} // namespace testsupport
