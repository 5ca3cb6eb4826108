// The file and folder dialogs behind the browse buttons of the file-name and folder
// edits. They go through a host: the default shows Qt's dialogs; tests install a
// script that records every request and answers it at once.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

struct OpenFileRequest {
    QString Title;
    QString InitialDir;
    QString FileName;    // the name shown at first (no folder)
    QString Filter;      // "Description|pattern;pattern|Description|pattern"
    int FilterIndex = 1; // 1-based
};

struct DirectoryRequest {
    QString Title;
    QString InitialDir;
};

class BrowseDialogHost {
public:
    virtual ~BrowseDialogHost() = default;
    // The chosen file's full path, or nothing when the person cancelled.
    virtual std::optional<QString> openFile(QWidget* owner, const OpenFileRequest& request) = 0;
    // The chosen folder, or nothing when the person cancelled.
    virtual std::optional<QString> selectDirectory(QWidget* owner,
                                                   const DirectoryRequest& request) = 0;
};

// Installs a host (null restores the Qt default); returns the previous one. GUI thread.
BrowseDialogHost* setBrowseDialogHost(BrowseDialogHost* host);
BrowseDialogHost& currentBrowseDialogHost();

// "AVI files (*.avi)|*.avi|All files (*.*)|*.*" in Qt's form
// ("AVI files (*.avi) (*.avi);;All files (*.*) (*)"). Patterns separated by ';' become
// space separated, and "*.*" matches every file, also those without an extension.
QStringList qtNameFilters(const QString& filter);

// A host for tests: answers each request with the next scripted answer (nothing, a
// cancel, when the script has run out) and keeps every request.
class BrowseDialogScript : public BrowseDialogHost {
public:
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> directoryAnswers;
    std::vector<OpenFileRequest> fileRequests;
    std::vector<DirectoryRequest> directoryRequests;
    std::vector<QWidget*> owners;

    // Installs itself for its lifetime.
    BrowseDialogScript();
    ~BrowseDialogScript() override;
    std::optional<QString> openFile(QWidget* owner, const OpenFileRequest& request) override;
    std::optional<QString> selectDirectory(QWidget* owner,
                                           const DirectoryRequest& request) override;

private:
    BrowseDialogHost* previous_;
};
