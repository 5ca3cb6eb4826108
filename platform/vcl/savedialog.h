// TSaveDialog: the file choice for saving. Filter is "text|pattern|text|pattern"
// (a name, then its pattern), FilterIndex is 1-based, DefaultExt is added to a name
// typed without an extension. Execute goes through a host: the real Qt file
// dialog by default; tests install ScriptedSaveDialog. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner = nullptr, const QString& name = QString());

    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    QString DefaultExt;
    QString InitialDir;
    QString Title;
    // Ask before replacing an existing file (off by default; the program's saves overwrite
    // silently).
    bool OverwritePrompt = false;

    // Shows the dialog; true with FileName and FilterIndex set when the person
    // chose a file, false (nothing changed) when they cancelled.
    bool Execute();

    // The filter's (text, pattern) pairs.
    struct FilterEntry {
        QString text;
        QString pattern;
    };
    std::vector<FilterEntry> filterEntries() const;
};

// What answers Execute.
class SaveDialogHost {
public:
    struct Answer {
        QString fileName;
        int filterIndex = 1;
    };
    virtual ~SaveDialogHost() = default;
    // The person's choice, or nothing when cancelled.
    virtual std::optional<Answer> execute(QWidget* owner, const TSaveDialog& dialog) = 0;
};

// Installs a host (null restores the Qt dialog); returns the previous one.
SaveDialogHost* setSaveDialogHost(SaveDialogHost* host);

// A host for tests: answers from a queue of scripted choices (cancel when the
// queue is empty) and records what each dialog looked like.
class ScriptedSaveDialog : public SaveDialogHost {
public:
    struct Shown {
        QString filter;
        int filterIndex;
        QString fileName;
        QString defaultExt;
        QString initialDir;
    };
    std::vector<Shown> shown;

    // Installs itself for its lifetime.
    ScriptedSaveDialog();
    ~ScriptedSaveDialog() override;
    void choose(const QString& fileName, int filterIndex);
    void cancel();
    std::optional<Answer> execute(QWidget* owner, const TSaveDialog& dialog) override;

private:
    std::deque<std::optional<Answer>> answers_;
    SaveDialogHost* previous_;
};
