// TFormStorage: keeps chosen properties of a form's components, the form's
// placement and named values under one per-user registry key, restoring them when
// the form is shown and saving them when it is hidden or the storage is destroyed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <functional>

// A named value a storage keeps beside the form's properties. It is restored as
// the text stored under its name (a missing value keeps what Value holds) and saved
// as text like a property.
struct TStoredValue {
    QString Name;
    QVariant Value;
};

// Where the storage sends a failure of an automatic restore or save: the
// application's default exception box. Replaceable (tests); an empty function
// restores the default.
void setFormStorageErrorHandler(std::function<void(const std::exception&)> handler);
// A refused registry file is reported once per cause (file and reason) in a run;
// this forgets which were (tests run many "runs" in one process).
void forgetFormStorageErrors();

// Property values are stored as text: Booleans as "True"/"False" (reading also
// accepts "1"/"0", in any letter case), numbers in C-locale notation, strings as
// they are. A stored property "jr50.Checked" is the value "jr50_Checked" under
// key(). A value that is not stored leaves the design value of its property.
//
// Placement (when StorePlacement is set): "Left", "Top", "Width", "Height" of the
// form in pixels and "WindowState" (0 normal, 1 minimised, 2 maximised).
// "Version" holds Version; when a stored version differs from Version nothing is
// restored, so a changed form ignores what an older one stored.
//
// The storage watches its form: the first show after a save restores, a hide saves,
// and destroying a storage that restored but has not saved since saves then.
// Destroy it before the form's components go (a member of the form, not a Qt
// child). GUI thread only.
class TFormStorage : public QObject {
    Q_OBJECT
public:
    explicit TFormStorage(QWidget* form, const QString& name = QString());
    ~TFormStorage() override;

    // Registry key below HKEY_CURRENT_USER, e.g. "software\vorn\capture".
    QString Root;
    // Path below Root, e.g. "Fm_showStretch\"; empty stores directly under Root.
    QString Path;
    // "Component.Property" entries; a component name equal to the form's object
    // name (or empty) means the form itself.
    QStringList StoredProps;
    bool StorePlacement = false;
    int Version = 0;
    // Restore on show and save on hide automatically.
    bool Active = true;

    // Named values saved and restored with the properties, under their own names.
    QList<TStoredValue> StoredValues;
    void AddStoredValue(const QString& name, const QVariant& value);
    // The value of that name; an invalid QVariant when there is none.
    QVariant StoredValue(const QString& name) const;
    // Sets the value of that name, adding it when there is none.
    void SetStoredValue(const QString& name, const QVariant& value);

    // Raised after every restore, also when restoring failed.
    std::function<void(QObject* Sender)> OnRestorePlacement;

    // Root and Path joined with one backslash.
    QString key() const;
    // "jr50.Checked" -> "jr50_Checked".
    static QString valueName(const QString& storedProp);

    // Restore or save at once; a failure goes to the error handler above, and a
    // failed restore changes nothing. The form carries on either way.
    void RestoreFormPlacement();
    void SaveFormPlacement();

    // Named values beside the properties. Reading gives `def` when nothing is
    // stored (or the text is no number); writing throws Exception when the
    // registry cannot be written.
    QString ReadString(const QString& name, const QString& def = QString()) const;
    void WriteString(const QString& name, const QString& value);
    int ReadInteger(const QString& name, int def) const;
    void WriteInteger(const QString& name, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void save();

    QPointer<QWidget> form_;
    bool restored_ = false;
};
