// The last save folder in the per-user registry.
#include "SaveFolder.h"

#include "AppLog.h"

#include "platform/win/registry.h"

#include <QDir>
#include <QFileInfo>

const char SaveFolderKey[] = "software\\vorn\\capture\\Save";
const char SaveFolderValue[] = "LastFolder";

QString lastSaveFolder() {
    const std::optional<QString> folder =
        registry::readString(QLatin1String(SaveFolderKey), QLatin1String(SaveFolderValue));
    // A folder removed since (an unplugged stick) would open the dialog nowhere.
    if (!folder || folder->isEmpty() || !QFileInfo(*folder).isDir())
        return QString();
    return *folder;
}

void keepSaveFolder(const QString& savedFile) {
    const QString folder = QFileInfo(savedFile).absolutePath();
    if (!registry::writeString(QLatin1String(SaveFolderKey), QLatin1String(SaveFolderValue),
                               QDir::toNativeSeparators(folder)))
        qCWarning(lcApp).noquote()
            << "the last save folder could not be kept:" << registry::lastError();
}
