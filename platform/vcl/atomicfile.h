// Writes a file so that the target is either its old self or the whole new file:
// the bytes go to a temporary file beside the target, which replaces the target
// by rename only after every byte was written and the file closed without error.
#pragma once

#include <QString>

#include <cstddef>
#include <sys/uio.h>

class AtomicFileWriter {
public:
    // Creates the temporary file in the target's folder; throws EFCreateError.
    explicit AtomicFileWriter(const QString& target);
    // Without Commit the temporary file is removed and the target left alone.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes everything or throws EWriteError (short writes are continued).
    void Write(const void* data, std::size_t size);
    // Gathered write of many pieces (rows of a picture) without copying them.
    void WriteVector(const iovec* pieces, int count);
    // Closes and renames over the target; throws EWriteError. Called once.
    void Commit();

    // The open descriptor, for encoders that write through their own buffers;
    // they report failure through Fail().
    int Descriptor() const { return fd_; }
    [[noreturn]] void Fail(int error) const;

    const QString& Target() const { return target_; }

private:
    QString target_;
    QString tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};
