// Writes a file so that the target is either its old self or the whole new file,
// even after a crash or a power cut: the bytes go to a temporary file beside the
// target, which is flushed to disk, renamed over the target, and the rename itself
// flushed with the folder.
#pragma once

#include <QString>

#include <cstddef>
#include <sys/uio.h>

class AtomicFileWriter {
public:
    // Creates the temporary file in the target's folder (first removing temporary
    // files that crashed saves left there); throws EFCreateError. A target that is a
    // symbolic link to a regular file has that file replaced, the link kept; a target
    // that is no regular file (or a link to none), or that the user may not write,
    // throws EWriteError and nothing is written.
    explicit AtomicFileWriter(const QString& target);
    // Without Commit the temporary file is removed and the target left alone.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes everything or throws EWriteError (short writes are continued).
    void write(const void* data, std::size_t size);
    // Gathered write of many pieces (rows of a picture) without copying them.
    void writeVector(const iovec* pieces, int count);
    // Gives the file its final mode (the old file's, or what the umask leaves),
    // flushes, renames over the target and flushes the folder (a folder that cannot
    // be opened for that is logged, the save stands); throws EWriteError.
    // Called once.
    void commit();

    // The open descriptor, for encoders that write through their own buffers;
    // they report failure through fail().
    int descriptor() const { return fd_; }
    [[noreturn]] void fail(int error) const;

    const QString& target() const { return target_; }

private:
    QString target_;
    // What the rename replaces: the target, or the regular file its link leads to.
    QString finalPath_;
    QString tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// The system calls that make a save durable, replaceable so that tests can see
// their order and make them fail. Both answer 0 or -1 with errno, like the POSIX calls.
struct AtomicFileCalls {
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
// Installs other calls (tests); returns the ones in use before.
AtomicFileCalls setAtomicFileCalls(AtomicFileCalls calls);

// Temporary files of ours older than this, that no save holds open, are left over
// from a crashed save.
inline constexpr int kStaleTemporarySeconds = 60;
