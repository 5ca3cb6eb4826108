// The toolkit's exception types below the base Exception (exception.h): every
// failure that a person must see carries a Message, which the application's
// default handler shows in an error box.
#pragma once

#include "exception.h"

#include <QString>

// Files and streams.
class EStreamError : public Exception {
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
// Pictures that cannot be read or encoded.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EOutOfResources : public Exception {
    using Exception::Exception;
};

// strerror's text for an errno value, as shown after a file name.
QString SysErrorMessage(int error);

// "Cannot create file "%s". %s" and its siblings, with the operating system's reason.
EFCreateError cannotCreateFile(const QString& fileName, int error);
EFOpenError cannotOpenFile(const QString& fileName, int error);
EWriteError cannotWriteFile(const QString& fileName, int error);
