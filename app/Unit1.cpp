// The main window's creation and start-up: the form description, set.ini, the
// search for the microscope camera and the configuration of the live picture.
#include "Unit1.h"

#include "AppLog.h"
#include "CameraSearch.h"
#include "IdlePlayback.h"
#include "SetIniFile.h"
#include "ToolbarKeys.h"
#include "Unit2.h"
#include "Unit4.h"

#include "measure/MeasureJournal.h"
#include "measure/OperatorNotice.h"
#include "measure/uFm_showStretch.h"
#include "vcap/Utils.h"
#include "vcap/VCap.h"

#include "platform/types/guid.h"
#include "platform/vcl/CurrencyEdit.h"
#include "platform/vcl/FileDirEdit.h"
#include "platform/vcl/FormStorage.h"
#include "platform/vcl/application.h"
#include "platform/vcl/binder.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/focusreturn.h"
#include "platform/vcl/image.h"
#include "platform/vcl/savedialog.h"
#include "platform/vcl/timer.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/steptiming.h"
#include "platform/win/system.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

TForm1* Form1 = nullptr;

namespace {

// Missing calibration keys leave their labels empty without a box; one log line
// tells an operator or an installer why the measurement view shows no divisions.
void reportMissingCalibration(const TSetIniFile& ini, const QString& fileName) {
    QStringList missing;
    for (const char* key : {"h50", "w50", "h110", "w110", "h200", "w200"})
        if (!ini.contains(QLatin1String(key)))
            missing << QLatin1String(key);
    if (!missing.isEmpty())
        qCWarning(lcApp).noquote()
            << fileName << "has no calibration keys" << missing.join(QLatin1String(", "))
            << "- their labels stay empty";
}

// The mode as an operator reads it in the log: size, depth, rate and subtype.
QString describeMode(const TVCapMode& mode, const GUID& rgb24) {
    const QString subtype = mode.SubType == rgb24
                                ? QStringLiteral("RGB24")
                                : QString::fromStdString(guidToString(mode.SubType));
    // The current format carries no rate of its own; a rate of 0 means none was given.
    const QString rate = mode.FrameRate > 0
                             ? QStringLiteral(", %1 frames/s").arg(mode.FrameRate, 0, 'g', 4)
                             : QString();
    return QStringLiteral("%1 x %2, %3 bits%4, %5")
        .arg(mode.Width)
        .arg(mode.Height)
        .arg(mode.BitCount)
        .arg(rate, subtype);
}
} // namespace

TForm1::TForm1(QWidget* Owner) : QMainWindow(Owner) {
    // The measurement view reads the set.ini texts through the global while this
    // window is being created already.
    Form1 = this;
    setCalibrationTextsProvider(
        [] { return Form1 ? Form1->calibrationTexts() : TCalibrationTexts{}; });
    setLensCalibrationProvider(
        [] { return Form1 ? Form1->lensCalibration() : TLensCalibration{}; });
    setCameraNameProvider([] { return Form1 ? Form1->cameraName() : QString(); });
    StepTimer timing("main-window");
    setUpComponents();
    timing.step("components");
    // One main window is one run: each cause of a refusal is shown once in it.
    forgetOperatorNotices();
    forgetFormStorageErrors();
    registry::forgetNotices();
    setOperatorNoticeSink([](const QString& text) {
        if (Form1)
            Form1->showRefusal(text);
    });
    registry::setNoticeSink(
        [](const QString& text) { noticeOnce(QStringLiteral("registry ") + text, text); });
    try {
        FormCreate(this);
    } catch (...) {
        Application->HandleException(this);
    }
    timing.step("form-create");
    // An unreadable set.ini stops start-up early; the commands still need both
    // working pictures, and without a graph the capture control does nothing.
    if (!FMeasureResult)
        FMeasureResult = std::make_unique<TBitmap>();
    if (!FScaledImage)
        FScaledImage = std::make_unique<TImage>();
}

TForm1::~TForm1() {
    // The message hook calls into this window; it must not outlive it.
    Application->OnMessage = nullptr;
    // The storage watches the window, so it goes before the components do.
    FormStorage1.reset();
    FormDestroy(this);
    if (Form1 == this) {
        Form1 = nullptr;
        setCalibrationTextsProvider({});
        setLensCalibrationProvider({});
        setCameraNameProvider({});
        setOperatorNoticeSink({});
        registry::setNoticeSink({});
    }
}

void TForm1::setUpComponents() {
    // The glyphs live in this library's resources, which a static library must load.
    Q_INIT_RESOURCE(Unit1);
    setupUi(this);

    // Settings of the description that Qt's own properties do not carry.
    // A separator's caption "-" only says that it is one; Qt would draw it as a
    // section title beside the line.
    for (QAction* action : findChildren<QAction*>())
        if (action->isSeparator())
            action->setText(QString());
    for (QMenu* menu : MainMenu1->findChildren<QMenu*>())
        if (menu->property("Visible").isValid())
            menu->menuAction()->setVisible(menu->property("Visible").toBool());
    ImageList1 = {QIcon(QStringLiteral(":/app/images/preview.png")),
                  QIcon(QStringLiteral(":/app/images/freeze.png")),
                  QIcon(QStringLiteral(":/app/images/exit.png"))};
    ToolButton4->setIcon(ImageList1.value(ToolButton4->property("ImageIndex").toInt()));
    ToolButton4->setIconSize(QSize(16, 16));
    Image1->SetCenter(Image1->property("Center").toBool());
    // The frozen frame covers the video area as the live picture does on any screen.
    Image1->SetLogicalPixels(true);
    const QImage firstPicture(Image1->property("Picture").toString());
    Image1->Picture()->Bitmap()->setImage(firstPicture, pf24bit);

    VideoCapture1->OnBitmapGrabbed = [this](TCapturedBitmap* CapturedImage) {
        VideoCapture1BitmapGrabbed(CapturedImage);
    };
    VideoCapture1->OnCameraStatus = [this](QObject* Sender) { VideoCapture1CameraStatus(Sender); };
    VideoCapture1->OnApplyCameraSettings = [this](QObject* Sender) {
        VideoCapture1ApplyCameraSettings(Sender);
    };

    SaveDialog1 = new TSaveDialog(this, QStringLiteral("SaveDialog1"));
    Timer1 = new TTimer(this, QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);
    Timer1->SetInterval(60000);
    Timer1->setProperty("OnTimer", QStringLiteral("Timer1Timer"));
    FormStorage1 = std::make_unique<TFormStorage>(this, QStringLiteral("FormStorage1"));
    FormStorage1->Root = QStringLiteral("software\\vorn");
    FormStorage1->Path = QStringLiteral("simpAP");
    FormStorage1->StorePlacement = true;
    // The Configuration dialog's values, read back under the names it writes them.
    FormStorage1->AddStoredValue(QStringLiteral("CurrencyEdit1_Value"), 1);
    FormStorage1->AddStoredValue(QStringLiteral("FilenameEdit1_FileName"), QString());
    FormStorage1->AddStoredValue(QStringLiteral("DirectoryEdit1_Text"), QString());

    FUnboundHandlers = bindHandlers(this);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // A single fixed border: the client area stays 640 x 528 below the menu.
    setFixedSize(640, 528 + MainMenu1->sizeHint().height());
    if (platformPlacesWindows())
        move(365, 89);
    returnFocusAfterModals(this);
    new ToolbarKeys(this, {BitBtn2, BitBtn1, ToolButton4});
    BitBtn1->setFocus();
}

// Panel 1 is narrow by the layout; refusals take the rest of the bar, each on a line
// of its own and wrapped where it is wider, and the bar and the window grow by the
// lines they need: a cut text named neither the file nor the reason.
void TForm1::showRefusal(const QString& Text) {
    FRefusals.append(Text);
    const QString all = FRefusals.join(u'\n');
    StatusPanel1->setMaximumWidth(QWIDGETSIZE_MAX);
    StatusPanel1->setWordWrap(true);
    StatusBar1Layout->setStretchFactor(StatusPanel1, 1);
    setStatusText(1, all);
    StatusPanel1->setToolTip(all);
    const int designHeight = 19;
    const QMargins margins = StatusBar1Layout->contentsMargins();
    const int panelWidth = StatusBar1->maximumWidth() - StatusPanel0->maximumWidth() -
                           StatusBar1Layout->spacing() - margins.left() - margins.right();
    const int needed = std::max(designHeight, StatusPanel1->heightForWidth(panelWidth) +
                                                  margins.top() + margins.bottom());
    const int grown = needed - StatusBar1->maximumHeight();
    if (grown > 0) {
        StatusBar1->setFixedHeight(needed);
        setFixedSize(width(), maximumHeight() + grown);
    }
}

QLabel* TForm1::statusPanel(int Panel) const {
    return Panel == 0 ? StatusPanel0 : StatusPanel1;
}

QString TForm1::statusText(int Panel) const {
    return statusPanel(Panel)->text();
}

void TForm1::setStatusText(int Panel, const QString& Text) {
    statusPanel(Panel)->setText(Text);
}

TCalibrationTexts TForm1::calibrationTexts() const {
    return TCalibrationTexts{FH50, FW50, FH110, FW110, FH200, FW200};
}

void TForm1::FormCreate(QObject*) {
    StepTimer timing("form-create");
    FMeasureResult = std::make_unique<TBitmap>();
    const QString fileName = programSetIniPath();
    {
        const TSetIniFile ini = TSetIniFile::load(fileName);
        // Where the file really is: an installed program's set.ini links to /etc.
        qCInfo(lcApp).noquote() << "read set.ini" << fileName << "="
                                << QFileInfo(fileName).canonicalFilePath();
        FH50 = ini.value(QStringLiteral("h50"));
        FW50 = ini.value(QStringLiteral("w50"));
        FH110 = ini.value(QStringLiteral("h110"));
        FW110 = ini.value(QStringLiteral("w110"));
        FH200 = ini.value(QStringLiteral("h200"));
        FW200 = ini.value(QStringLiteral("w200"));
        QStringList keyNames;
        for (const QString& line : ini.lines())
            if (line.contains(u'='))
                keyNames << line.left(line.indexOf(u'='));
        FLensCalibration = lensCalibrationFromSetIni(
            keyNames, [&ini](const QString& key) { return ini.value(key); });
        QString caption = ini.value(QStringLiteral("Caption"));
        if (caption.size() > kMaxCaptionChars) {
            qCWarning(lcApp).noquote()
                << "set.ini's Caption has" << caption.size()
                << "characters; the window takes the first" << kMaxCaptionChars;
            caption.truncate(kMaxCaptionChars);
        }
        setWindowTitle(caption);
        reportMissingCalibration(ini, fileName);
    }
    timing.step("set-ini");
    assignDeviceMissingText();
    const bool found = FindCameraDevice();
    timing.step("find-camera");
    if (!found) {
        FCameraMissing = true;
        qCInfo(lcApp).noquote() << "no microscope camera among the video input devices";
        MessageBox(::windowHandle(this), DeviceMissingText, Application->Title(), MB_OK);
        Application->Terminate();
    }
    FScaledImage = std::make_unique<TImage>();
    MakeGraphConfig();
    VideoCapture1->ApplyConfig(FGraphConfig.get());
    timing.step("apply-config");
    VideoCapture1->StartPreview();
    timing.step("start-preview");
    showCameraState();
    if (VideoCapture1->hasGraph()) {
        TVCapMode mode;
        VideoCapture1->GetVideoFormat(mode);
        qCInfo(lcApp).noquote() << "mode" << describeMode(mode, FGraphConfig->VCapMode.SubType)
                                << (VideoCapture1->previewing() ? "(live picture running)"
                                                                : "(no live picture)");
    }
    FormStorage1->RestoreFormPlacement();
    FLastActivity = GetTickCount();
}

bool TForm1::FindCameraDevice() {
    const CameraSearchResult camera = findMicroscopeCamera();
    FCameraName = camera.name;
    if (camera.found)
        qCInfo(lcApp).noquote() << "camera" << camera.name << "at" << camera.path;
    return camera.found;
}

void TForm1::MakeGraphConfig() {
    TVCapMode mode;
    mode.SubType = HexToGUID(QStringLiteral("7DEB36E44F52CE119F530020AF0BA770"));
    mode.Width = 640;
    mode.Height = 480;
    mode.BitCount = 24;
    mode.FrameRate = 10.0;

    FGraphConfig = std::make_unique<TGraphConfig>();
    TGraphConfig& config = *FGraphConfig;
    config.WantPreview = true;
    config.WantBitmaps = true;
    config.WantCapture = false;
    config.WantAudio = false;
    config.WantDVAudio = false;
    config.WantAudioPreview = false;
    config.DoPreallocFile = false;
    config.UseTempFile = false;
    config.PreallocFileSize = 0;
    config.CaptureFileName.clear();
    config.TempCaptureFileName.clear();
    config.DVResolution = dvrDontWorry;
    config.BitmapPixelFormat = pf24bit;
    config.VideoDevice = FCameraName;
    config.VCapMode = mode;
    config.AudioDevice.clear();
    config.VideoCompressorState.clear();
}

void TForm1::FormShow(QObject*) {
    Application->OnMessage = [this](TMsg& Msg, bool& Handled) { AppMessage(Msg, Handled); };
    scheduleSpareView();
}

void TForm1::AppMessage(TMsg& Msg, bool&) {
    if (idleplayback::isActivityMessage(Msg.message))
        FLastActivity = GetTickCount();
}

void TForm1::Timer1Timer(QObject*) {
    if (!idleplayback::idleTimeOver(GetTickCount(), FLastActivity, FIdleMinutes) ||
        !FileExists(FAviFile))
        return;
    VideoCapture1->StopPreview();
    Timer1->SetEnabled(false);
    // Only the toolbar shows the stopped picture; the menu commands keep their state.
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(false);
    const QString folder =
        FormStorage1->StoredValue(QStringLiteral("DirectoryEdit1_Text")).toString();
    WinExec(idleplayback::playerCommandLine(folder, FAviFile), SW_SHOWMAXIMIZED);
}

void TForm1::Configuration1Click(QObject*) {
    // Freed on every path out of here, also when a step raises.
    auto Form4 = std::make_unique<TForm4>(this);
    VideoCapture1->StopPreview();
    Timer1->SetEnabled(false);
    Form4->ShowModal();
    Form4->FormStorage1->SaveFormPlacement();
    FormStorage1->RestoreFormPlacement();
    Timer1->SetEnabled(true);
    FIdleMinutes = idleplayback::waitingMinutes(Form4->CurrencyEdit1->Value());
    FAviFile = Form4->FilenameEdit1->FileName();
    VideoCapture1->StartPreview();
    showCameraState();
}
