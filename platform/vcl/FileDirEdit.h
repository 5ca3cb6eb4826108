// TFilenameEdit and TDirectoryEdit: one-line edits for a file name or a folder with a
// small browse button at their right end (also Alt+Down) that opens a file or folder
// dialog through the browse host and puts the choice into the edit.
#pragma once

#include <QLineEdit>

class QToolButton;

// What both edits share: the button, its placement and the keyboard shortcut.
class TFileDirEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TFileDirEdit(QWidget* parent = nullptr);

    QToolButton* Button() const { return button_; }
    // Opens the dialog now, as the button does. True when something was chosen.
    virtual bool DoClick() = 0;

Q_SIGNALS:
    // After a choice went into the edit.
    void AfterDialog(const QString& chosen);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void placeButton();

private:
    QToolButton* button_; // a Qt child
};

class TFilenameEdit : public TFileDirEdit {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(int FilterIndex MEMBER FilterIndex)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(QString DialogTitle MEMBER DialogTitle)
public:
    explicit TFilenameEdit(QWidget* parent = nullptr);

    // The edit's text; a name wrapped in double quotes (as pasted from a shell or a
    // file manager) is given without them.
    QString FileName() const;
    void SetFileName(const QString& name);

    QString Filter = QStringLiteral("All files (*.*)|*.*");
    int FilterIndex = 1;
    // Where the dialog starts when the edit names no existing folder.
    QString InitialDir;
    QString DialogTitle = QStringLiteral("Browse");

    bool DoClick() override;
};

class TDirectoryEdit : public TFileDirEdit {
    Q_OBJECT
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(QString DialogText MEMBER DialogText)
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    // Where the dialog starts when the edit is empty.
    QString InitialDir;
    QString DialogText = QStringLiteral("Select a folder");

    bool DoClick() override;
};
