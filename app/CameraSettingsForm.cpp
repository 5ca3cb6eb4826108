// The Camera Settings dialog: rows made from the camera's controls, changes sent at
// once through the capture control, refusals and the kept values shown, and each
// value the operator set kept for this camera.
#include "app/CameraSettingsForm.h"

#include "app/CameraSettings.h"

#include "vcap/VCap.h"

#include "platform/dshow/devices/controls.h"
#include "platform/vcl/binder.h"
#include "platform/win/registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

// Together with isColour this decides a control's group; an id that neither claims lands in the
// picture group, so a new control is shown even if it is not listed here.
bool isExposure(std::uint32_t id) {
    using namespace devices::cid;
    return id == ExposureAuto || id == ExposureAbsolute || id == ExposureAutoPriority ||
           id == Gain || id == BacklightCompensation || id == 0x00980911 /* exposure */ ||
           id == 0x00980912 /* automatic gain */;
}

bool isColour(std::uint32_t id) {
    using namespace devices::cid;
    return id == AutoWhiteBalance || id == WhiteBalanceTemperature || id == Saturation ||
           id == Hue || id == 0x0098090e /* red balance */ || id == 0x0098090f /* blue */ ||
           id == 0x00980919 /* automatic hue */;
}

// A value the menu does not list is shown as its number.
QString menuName(const TCameraControl& c, std::int32_t value) {
    for (const auto& [v, name] : c.Menu)
        if (v == value)
            return name;
    return QString::number(value);
}

// The range, step and default beside the control.
QString rangeText(const TCameraControl& c) {
    switch (c.Kind) {
    case TCameraControlKind::Boolean:
        return QStringLiteral("default %1")
            .arg(c.Default ? QStringLiteral("on") : QStringLiteral("off"));
    case TCameraControlKind::Menu:
        return QStringLiteral("default %1").arg(menuName(c, c.Default));
    case TCameraControlKind::Integer:
        break;
    }
    return QStringLiteral("%1 to %2, step %3, default %4")
        .arg(c.Min)
        .arg(c.Max)
        .arg(c.Step)
        .arg(c.Default);
}

} // namespace

TCameraSettingsForm::TCameraSettingsForm(QWidget* Owner, TVideoCapture* Capture)
    : QDialog(Owner), FCapture(Capture) {
    // This creates the labels, groups and layouts that the other methods use, so it has to come
    // before anything that touches them.
    setupUi(this);
    setModal(false);
    FUnbound = bindHandlers(this);
}

TCameraSettingsForm::~TCameraSettingsForm() = default;

QFormLayout* TCameraSettingsForm::layoutFor(std::uint32_t Id) const {
    if (isExposure(Id))
        return ExposureLayout;
    if (isColour(Id))
        return ColourLayout;
    return PictureLayout;
}

// removeRow deletes the widgets of the row as well, which leaves the pointers in FRows dangling;
// the layouts and FRows must therefore be emptied together.
void TCameraSettingsForm::clearRows() {
    for (QFormLayout* layout : {ExposureLayout, ColourLayout, PictureLayout})
        while (layout->rowCount() > 0)
            layout->removeRow(0);
    FRows.clear();
}

// Returns the widget to place in the layout. For an integer that is a container, and row.editor is
// set here to the slider inside it; for the other kinds row.editor stays null and build() fills it
// in with the returned widget.
QWidget* TCameraSettingsForm::makeEditor(Row& row) {
    const TCameraControl& c = row.control;
    // The handlers capture the id by value and look the row up when they run. The row passed in is
    // a local of build(), so capturing a reference to it would dangle.
    const std::uint32_t id = c.Id;
    switch (c.Kind) {
    case TCameraControlKind::Boolean: {
        auto* box = new QCheckBox(rangeText(c));
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { ChangeControl(id, on); });
        return box;
    }
    case TCameraControlKind::Menu: {
        auto* list = new QComboBox;
        for (const auto& [value, name] : c.Menu)
            list->addItem(name, value);
        list->setToolTip(rangeText(c));
        // activated is emitted for the operator's choice only, not when the code sets the index.
        // The item's data carries the control's value, which need not equal its position in the
        // list.
        connect(list, &QComboBox::activated, this,
                [this, id, list](int index) { ChangeControl(id, list->itemData(index).toInt()); });
        return list;
    }
    case TCameraControlKind::Integer:
        break;
    }
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal);
    // Every slider long enough to set a value to a step, whatever its notes beside it.
    slider->setMinimumWidth(180);
    slider->setRange(c.Min, c.Max);
    slider->setSingleStep(c.Step);
    // A tenth of the range, but at least one step: 0 to 255 with step 1 gives 25, while 0 to 5
    // would give 0 and is raised to 1.
    slider->setPageStep(std::max(c.Step, (c.Max - c.Min) / 10));
    slider->setToolTip(rangeText(c));
    row.value = new QLabel;
    row.value->setMinimumWidth(
        row.value->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* range = new QLabel(rangeText(c));
    range->setEnabled(false); // greyed: a note, not a value
    layout->addWidget(slider, 1);
    layout->addWidget(row.value);
    layout->addWidget(range);
    // Connected after setRange on purpose: a new slider stands at 0, and a range starting at 2800
    // moves it to 2800 and emits valueChanged, which would send that value to the camera.
    connect(slider, &QSlider::valueChanged, this, [this, id](int v) { ChangeControl(id, v); });
    row.editor = slider;
    return box;
}

// Creates the rows without their values; showControls() fills those in afterwards through
// showRow(), with the signals blocked.
void TCameraSettingsForm::build(const QList<TCameraControl>& Controls) {
    clearRows();
    FRows.reserve(std::size_t(Controls.size()));
    for (const TCameraControl& c : Controls) {
        Row row;
        row.control = c;
        QString name = c.Name;
        if (c.ReadOnly)
            name += QStringLiteral(" (read-only)");
        else if (c.WriteOnly)
            name += QStringLiteral(" (write-only)");
        row.name = new QLabel(name);
        QWidget* field = makeEditor(row);
        // The buddy, the enabled state and the shown value all work on the editor itself, so it
        // must be set before the row is copied into FRows.
        if (!row.editor)
            row.editor = field;
        row.name->setBuddy(row.editor);
        layoutFor(c.Id)->addRow(row.name, field);
        FRows.push_back(row);
    }
    // A group in which the camera has no controls is hidden.
    for (QGroupBox* group : {ExposureGroup, ColourGroup, PictureGroup})
        group->setVisible(static_cast<QFormLayout*>(group->layout())->rowCount() > 0);
}

// The pointer leads into FRows and is valid only until the rows are next cleared or rebuilt.
TCameraSettingsForm::Row* TCameraSettingsForm::rowOf(std::uint32_t Id) {
    for (Row& r : FRows)
        if (r.control.Id == Id)
            return &r;
    return nullptr;
}

QWidget* TCameraSettingsForm::editorOf(std::uint32_t Id) const {
    for (const Row& r : FRows)
        if (r.control.Id == Id)
            return r.editor;
    return nullptr;
}

void TCameraSettingsForm::showRow(Row& row) {
    const TCameraControl& c = row.control;
    // Without the blocker, setting a slider or check box would emit its change signal and send the
    // value back through ChangeControl(), which refreshes and comes here again.
    const QSignalBlocker quiet(row.editor);
    if (auto* slider = qobject_cast<QSlider*>(row.editor))
        slider->setValue(c.Value);
    else if (auto* box = qobject_cast<QCheckBox*>(row.editor))
        box->setChecked(c.Value != 0);
    else if (auto* list = qobject_cast<QComboBox*>(row.editor))
        list->setCurrentIndex(list->findData(c.Value));
    if (row.value)
        row.value->setText(QString::number(c.Value));
    // Greyed while it cannot be changed or has no effect; it follows the camera.
    const bool usable = !c.ReadOnly && !c.Inactive;
    // Inactive is a state that another control can turn, so the enabled state is set anew each
    // time the row is shown.
    row.editor->setEnabled(usable);
    row.name->setEnabled(usable);
    // The number of a read-only control stays undimmed, since it still tells the camera's present
    // value.
    if (row.value)
        row.value->setEnabled(!c.Inactive);
}

// When the ids are the same and in the same order, the widgets are kept and only updated. This
// matters because a slider's own signal leads here through ChangeControl(): rebuilding each time
// would delete the slider while it is being dragged.
void TCameraSettingsForm::showControls(const QList<TCameraControl>& Controls) {
    bool sameSet = std::size_t(Controls.size()) == FRows.size();
    for (std::size_t i = 0; sameSet && i < FRows.size(); ++i)
        sameSet = FRows[i].control.Id == Controls[qsizetype(i)].Id;
    if (!sameSet)
        build(Controls);
    for (const TCameraControl& c : Controls) {
        Row* row = rowOf(c.Id);
        // A write-only control cannot be read: it shows what was last sent.
        if (c.WriteOnly && row && sameSet) {
            // The fresh record brings the current flags, but its value means nothing for such a
            // control, so the last one sent is carried over. After a rebuild there is no earlier
            // value to carry.
            const std::int32_t sent = row->control.Value;
            row->control = c;
            row->control.Value = sent;
        } else if (row) {
            row->control = c;
        }
        if (row)
            showRow(*row);
    }
}

void TCameraSettingsForm::Reload() {
    // Later changes are stored under this key until the next Reload(), so it must be called
    // whenever another camera is bound.
    FCameraKey = FCapture->cameraKey();
    QList<TCameraControl> controls;
    const TControlStatus status = FCapture->CameraControls(controls);
    CameraLabel->setText(controls.isEmpty() && status == TControlStatus::Applied
                             ? QStringLiteral("The camera has no settings of its own.")
                             : QString());
    StatusLabel->setText(controlStatusText(status));
    // Emptying the rows first forces a rebuild even if the new camera lists the same ids;
    // otherwise the old ranges, menus and names would stay on the widgets.
    clearRows();
    showControls(controls);
}

// If the camera cannot be read, the rows stay as they are. The status line is left alone, so the
// message its caller has just set survives.
void TCameraSettingsForm::refresh() {
    QList<TCameraControl> controls;
    if (FCapture->CameraControls(controls) == TControlStatus::Applied)
        showControls(controls);
}

// Sends the value, keeps it for this camera if it was applied, then reads all controls back. After
// a refusal that reading returns the editor to the camera's own value.
void TCameraSettingsForm::ChangeControl(std::uint32_t Id, std::int32_t Value) {
    Row* row = rowOf(Id);
    if (!row)
        return;
    std::int32_t kept = Value;
    const TControlStatus status = FCapture->SetCameraControl(Id, Value, &kept);
    const QString name = row->control.Name;
    if (status == TControlStatus::Applied) {
        StatusLabel->clear();
        if (row->control.WriteOnly)
            row->control.Value = Value;
        // What the camera settled on is stored, or the value sent if the control cannot be read.
        // store() also fails for a camera without a key; that is expected, so no message is shown
        // for it.
        if (!camerasettings::store(FCameraKey, Id, row->control.WriteOnly ? Value : kept) &&
            !FCameraKey.isEmpty())
            StatusLabel->setText(
                QStringLiteral("%1 applied but not kept: %2").arg(name, registry::lastError()));
    } else {
        StatusLabel->setText(name + QStringLiteral(": ") + controlStatusText(status));
    }
    // What the camera keeps now, and the flags the change may have turned.
    refresh();
}

void TCameraSettingsForm::DefaultsButtonClick(QObject*) {
    QStringList refused;
    // Values before the automatic modes that govern them, so each is written while
    // it still has an effect (the camera's order puts the modes first).
    for (auto it = FRows.rbegin(); it != FRows.rend(); ++it) {
        // Writes to the camera directly instead of through ChangeControl(), which would store
        // every default as a value the operator had chosen.
        const TCameraControl c = it->control;
        if (c.ReadOnly)
            continue;
        const TControlStatus status = FCapture->SetCameraControl(c.Id, c.Default);
        // A refusal from an inactive control is left out of the message, as its value has no
        // effect at the moment.
        if (status != TControlStatus::Applied && !c.Inactive)
            refused.append(c.Name + QStringLiteral(": ") + controlStatusText(status));
        else if (c.WriteOnly)
            it->control.Value = c.Default;
    }
    // The kept values go even if some defaults were refused; otherwise they would be applied again
    // the next time this camera is bound.
    camerasettings::forget(FCameraKey);
    StatusLabel->setText(refused.join(QLatin1Char('\n')));
    refresh();
}

void TCameraSettingsForm::CloseButtonClick(QObject*) {
    close();
}
