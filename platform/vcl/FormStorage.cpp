// Registry-backed form storage: properties named "Component.Property" are read
// and written through Qt's meta-object system, as text values under one key.
#include "FormStorage.h"

#include "application.h"
#include "exceptions.h"
#include "platform/win/registry.h"

#include <QEvent>
#include <QLocale>
#include <QMetaProperty>
#include <QSet>

#include <mutex>
#include <optional>
#include <vector>

namespace {

std::mutex g_handlerMutex; // guards g_errorHandler
std::function<void(const std::exception&)> g_errorHandler;
QSet<QString> g_shownCauses;

// A refused registry file, with its cause (the file and the reason): a file that
// stays refused would give the same box at start, at every view opened and at exit.
class RegistryError : public Exception {
public:
    RegistryError(const QString& message, const QString& cause)
        : Exception(message), cause_(cause) {}
    const QString& cause() const { return cause_; }

private:
    QString cause_;
};

// Called inside the catch block: the application's handler takes the exception
// being handled (its OnException, or the default exception box), once per cause
// of a registry refusal in a run.
void reportError(QObject* sender, const std::exception& e) {
    std::function<void(const std::exception&)> handler;
    {
        std::lock_guard lock(g_handlerMutex);
        if (const auto* refused = dynamic_cast<const RegistryError*>(&e);
            refused && !refused->cause().isEmpty()) {
            if (g_shownCauses.contains(refused->cause()))
                return;
            g_shownCauses.insert(refused->cause());
        }
        handler = g_errorHandler;
    }
    if (handler)
        handler(e);
    else
        Application->HandleException(sender);
}

// One stored property resolved to its object and Qt property name.
struct PropRef {
    QObject* object = nullptr;
    QByteArray property;
    QMetaType type;
    QString valueName;
};

QString lowerFirst(const QString& s) {
    return s.isEmpty() ? s : s.left(1).toLower() + s.mid(1);
}

PropRef resolve(QWidget* form, const QString& storedProp) {
    const qsizetype dot = storedProp.lastIndexOf('.');
    const QString component = dot < 0 ? QString() : storedProp.left(dot);
    const QString property = storedProp.mid(dot + 1);
    QObject* object = form;
    if (!component.isEmpty() && component != form->objectName())
        object = form->findChild<QObject*>(component);
    if (!object)
        throw Exception(QStringLiteral("Component \"%1\" not found").arg(component));

    PropRef ref;
    ref.object = object;
    ref.valueName = TFormStorage::valueName(storedProp);
    const QMetaObject* meta = object->metaObject();
    for (const QString& candidate : {property, lowerFirst(property)}) {
        const int index = meta->indexOfProperty(candidate.toLatin1().constData());
        if (index >= 0) {
            ref.property = candidate.toLatin1();
            ref.type = meta->property(index).metaType();
            return ref;
        }
    }
    const QVariant dynamic = object->property(property.toLatin1().constData());
    if (dynamic.isValid()) {
        ref.property = property.toLatin1();
        ref.type = dynamic.metaType();
        return ref;
    }
    throw Exception(QStringLiteral("Property \"%1\" not found").arg(storedProp));
}

// A stored value in a message: a box lays out every character it shows, and a
// damaged registry can hold megabytes.
QString shownValue(const QString& text) {
    constexpr qsizetype kShownChars = 60;
    if (text.size() <= kShownChars)
        return text;
    return text.left(kShownChars) + QChar(0x2026);
}

// No number the storage writes is longer than this (a double's shortest form is
// under 30 characters); a longer text is invalid without being parsed.
constexpr qsizetype kMaxNumberChars = 64;

bool isNumber(QMetaType type) {
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariant parse(const QString& text, QMetaType type, const QString& valueName) {
    const QString t = text.trimmed();
    bool ok = !(isNumber(type) && t.size() > kMaxNumberChars);
    QVariant v;
    switch (ok ? type.id() : QMetaType::UnknownType) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::Bool:
        if (t.compare("true", Qt::CaseInsensitive) == 0 || t == "1")
            v = true;
        else if (t.compare("false", Qt::CaseInsensitive) == 0 || t == "0")
            v = false;
        else
            ok = false;
        break;
    case QMetaType::Int:
        v = t.toInt(&ok);
        break;
    case QMetaType::UInt:
        v = t.toUInt(&ok);
        break;
    case QMetaType::LongLong:
        v = t.toLongLong(&ok);
        break;
    case QMetaType::Double:
        v = QLocale::c().toDouble(t, &ok);
        break;
    case QMetaType::QString:
        v = text;
        break;
    default:
        v = QVariant(text);
        ok = v.convert(type);
        break;
    }
    if (!ok)
        throw Exception(
            QStringLiteral("\"%1\" is not a valid value for %2").arg(shownValue(text), valueName));
    return v;
}

QString format(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        // The shortest text that reads back as the same number: 2.7, not
        // 2.7000000000000002.
        return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

// The registry's own message names its file and the system's reason.
RegistryError cannotWrite(const QString& key, const QString& name) {
    return RegistryError(QStringLiteral("Cannot write the registry value %1\\%2. %3")
                             .arg(key, name, registry::lastError()),
                         registry::lastErrorCause());
}

void writeOrThrow(const QString& key, const QString& name, const QString& value) {
    if (!registry::writeString(key, name, value))
        throw cannotWrite(key, name);
}

// A registry file that is refused (no regular file, too large) restores nothing and
// says why, rather than passing for a file without values.
std::optional<QString> readOrThrow(const QString& key, const QString& name) {
    auto text = registry::readString(key, name);
    if (!text && !registry::lastError().isEmpty())
        throw RegistryError(registry::lastError(), registry::lastErrorCause());
    return text;
}

const char* const kPlacementNames[] = {"Left", "Top", "Width", "Height", "WindowState"};

} // namespace

void forgetFormStorageErrors() {
    std::lock_guard lock(g_handlerMutex);
    g_shownCauses.clear();
}

void setFormStorageErrorHandler(std::function<void(const std::exception&)> handler) {
    std::lock_guard lock(g_handlerMutex);
    g_errorHandler = std::move(handler);
}

TFormStorage::TFormStorage(QWidget* form, const QString& name) : form_(form) {
    setObjectName(name);
    if (form)
        form->installEventFilter(this);
}

TFormStorage::~TFormStorage() {
    if (form_)
        form_->removeEventFilter(this);
    if (restored_ && Active)
        SaveFormPlacement();
}

QString TFormStorage::key() const {
    QString root = Root;
    while (root.endsWith('\\'))
        root.chop(1);
    QString path = Path;
    while (path.startsWith('\\'))
        path.remove(0, 1);
    while (path.endsWith('\\'))
        path.chop(1);
    return path.isEmpty() ? root : root + '\\' + path;
}

QString TFormStorage::valueName(const QString& storedProp) {
    QString name = storedProp;
    name.replace('.', '_');
    return name;
}

void TFormStorage::RestoreFormPlacement() {
    try {
        restore();
    } catch (const std::exception& e) {
        reportError(this, e);
    }
    restored_ = true;
    if (OnRestorePlacement)
        OnRestorePlacement(this);
}

void TFormStorage::SaveFormPlacement() {
    restored_ = false;
    try {
        save();
    } catch (const std::exception& e) {
        reportError(this, e);
    }
}

// Everything is read and checked before anything is set, so a failure leaves the
// form as designed.
void TFormStorage::restore() {
    if (!form_)
        return;
    const QString key = this->key();
    if (auto stored = readOrThrow(key, "Version")) {
        bool ok = false;
        if (stored->toInt(&ok) != Version || !ok)
            return;
    }
    std::vector<std::pair<PropRef, QVariant>> values;
    for (const QString& prop : StoredProps) {
        PropRef ref = resolve(form_, prop);
        if (auto text = readOrThrow(key, ref.valueName))
            values.emplace_back(ref, parse(*text, ref.type, ref.valueName));
    }
    std::vector<std::pair<qsizetype, QString>> named;
    for (qsizetype i = 0; i < StoredValues.size(); ++i)
        if (auto text = readOrThrow(key, StoredValues[i].Name))
            named.emplace_back(i, *text);
    std::optional<QRect> geometry;
    std::optional<int> state;
    if (StorePlacement) {
        int numbers[5];
        int found = 0;
        for (int i = 0; i < 5; ++i) {
            if (auto text = readOrThrow(key, kPlacementNames[i])) {
                numbers[i] = parse(*text, QMetaType::fromType<int>(), kPlacementNames[i]).toInt();
                ++found;
            } else {
                numbers[i] = 0;
            }
        }
        if (found >= 4 && numbers[2] > 0 && numbers[3] > 0)
            geometry = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        if (found == 5)
            state = numbers[4];
    }

    for (auto& [ref, value] : values)
        ref.object->setProperty(ref.property.constData(), value);
    for (auto& [index, text] : named)
        StoredValues[index].Value = text;
    if (geometry)
        form_->setGeometry(*geometry);
    if (state == 2)
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
}

void TFormStorage::save() {
    if (!form_)
        return;
    const QString key = this->key();
    // Resolve every property first: a wrong entry must not leave half a record.
    std::vector<std::pair<QString, QString>> values;
    for (const QString& prop : StoredProps) {
        PropRef ref = resolve(form_, prop);
        values.emplace_back(ref.valueName, format(ref.object->property(ref.property.constData())));
    }
    for (const TStoredValue& v : StoredValues)
        values.emplace_back(v.Name, format(v.Value));
    if (StorePlacement) {
        const QRect g =
            form_->normalGeometry().isValid() ? form_->normalGeometry() : form_->geometry();
        const int state = form_->isMaximized() ? 2 : form_->isMinimized() ? 1 : 0;
        const int numbers[5] = {g.left(), g.top(), g.width(), g.height(), state};
        for (int i = 0; i < 5; ++i)
            values.emplace_back(kPlacementNames[i], QString::number(numbers[i]));
    }
    values.emplace_back("Version", QString::number(Version));
    // One write of the registry file for the whole record: each write waits for the
    // disk, and a window's save runs as it closes, where nine waits on a busy disk
    // kept the program alive for seconds after its window had gone.
    QList<std::pair<QString, QString>> record(values.begin(), values.end());
    if (!registry::writeStrings(key, record))
        throw cannotWrite(key, record.first().first);
}

void TFormStorage::AddStoredValue(const QString& name, const QVariant& value) {
    StoredValues.append({name, value});
}

QVariant TFormStorage::StoredValue(const QString& name) const {
    for (const TStoredValue& v : StoredValues)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return v.Value;
    return QVariant();
}

void TFormStorage::SetStoredValue(const QString& name, const QVariant& value) {
    for (TStoredValue& v : StoredValues)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
            v.Value = value;
            return;
        }
    AddStoredValue(name, value);
}

QString TFormStorage::ReadString(const QString& name, const QString& def) const {
    return registry::readString(key(), name).value_or(def);
}

void TFormStorage::WriteString(const QString& name, const QString& value) {
    writeOrThrow(key(), name, value);
}

int TFormStorage::ReadInteger(const QString& name, int def) const {
    const auto text = registry::readString(key(), name);
    if (!text)
        return def;
    const QString t = text->trimmed();
    bool ok = false;
    const int v = t.size() > kMaxNumberChars ? 0 : t.toInt(&ok);
    return ok ? v : def;
}

void TFormStorage::WriteInteger(const QString& name, int value) {
    WriteString(name, QString::number(value));
}

bool TFormStorage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_ && Active && !event->spontaneous()) {
        if (event->type() == QEvent::Show && !restored_)
            RestoreFormPlacement();
        else if (event->type() == QEvent::Hide && restored_)
            SaveFormPlacement();
    }
    return QObject::eventFilter(watched, event);
}
