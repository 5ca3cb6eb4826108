// TCameraSettingsForm: the non-modal Camera Settings dialog. It lists the bound
// camera's own controls in three groups (exposure, colour, picture) with their
// ranges and defaults, applies a change at once while the live picture runs, shows
// a refusal with its reason and the value the camera kept, and keeps each value the
// operator set for this camera; Defaults puts every control back.
#pragma once

// Out of moc's sight: uic writes this header in the same build step in which moc
// reads this one, and what moc makes of it must not depend on which came first.
#ifndef Q_MOC_RUN
#include "ui_CameraSettings.h"
#endif

#include "vcap/CameraControlRecords.h"

#include <QDialog>

#include <vector>

class QFormLayout;
class QLabel;
class TVideoCapture;

class TCameraSettingsForm : public QDialog, public Ui::TCameraSettingsForm {
    Q_OBJECT
public:
    TCameraSettingsForm(QWidget* Owner, TVideoCapture* Capture);
    ~TCameraSettingsForm() override;

    // Handler names of the form description that matched no method (none expected).
    QStringList unboundHandlers() const { return FUnbound; }

    // Lists the camera's controls afresh (on opening, after binding or a return).
    void Reload();
    // The editor shown for a control (QSlider, QCheckBox or QComboBox); null when the
    // control is not shown.
    QWidget* editorOf(std::uint32_t Id) const;
    // Applies a value as the operator's change of a control would.
    void ChangeControl(std::uint32_t Id, std::int32_t Value);

public Q_SLOTS:
    void DefaultsButtonClick(QObject* Sender);
    void CloseButtonClick(QObject* Sender);

private:
    struct Row {
        TCameraControl control;
        QLabel* name = nullptr;
        QWidget* editor = nullptr;
        QLabel* value = nullptr; // integers: the number shown beside the slider
    };
    void build(const QList<TCameraControl>& Controls);
    void clearRows();
    QFormLayout* layoutFor(std::uint32_t Id) const;
    QWidget* makeEditor(Row& row);
    // Shows what the camera reports now: values, inactive and read-only states.
    void showControls(const QList<TCameraControl>& Controls);
    void showRow(Row& row);
    void refresh();
    Row* rowOf(std::uint32_t Id);

    TVideoCapture* FCapture;
    QStringList FUnbound;
    std::vector<Row> FRows;
    QString FCameraKey;
};
