// The folder of the last save, kept per user in the registry, so the save dialog
// opens where the operator saved last rather than in the program's working folder.
// GUI thread only.
#pragma once

#include <QString>

// HKEY_CURRENT_USER key and value of the folder.
extern const char SaveFolderKey[];
extern const char SaveFolderValue[];

// The folder of the last save while it still exists; empty otherwise.
QString lastSaveFolder();
// Keeps the folder of `savedFile` (a failure to store it is logged, nothing more).
void keepSaveFolder(const QString& savedFile);
