// Exception messages of the toolkit; file errors name the file and the reason.
#include "exceptions.h"

#include <cstring>

// Turns errno values into ready-made file exceptions, returned by value, so the caller does the
// throwing.
QString SysErrorMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

EFCreateError cannotCreateFile(const QString& fileName, int error) {
    // One arg call fills both places in a single pass, so a "%2" inside the file name stays plain
    // text.
    return EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, SysErrorMessage(error)));
}

EFOpenError cannotOpenFile(const QString& fileName, int error) {
    return EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorMessage(error)));
}

EWriteError cannotWriteFile(const QString& fileName, int error) {
    return EWriteError(
        QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, SysErrorMessage(error)));
}
