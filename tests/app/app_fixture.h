// Shared set-up of the main window tests: a private set.ini and registry, the
// simulated cameras of each test, recorded message boxes, a scripted save dialog,
// a fixed screen size, and answering the modal windows that a command opens.
#pragma once

#include "app/SetIniFile.h"
#include "app/Unit1.h"

#include "vcap/VCapMedia.h"

#include "platform/com/com.h"
#include "platform/dshow/devices/sim/scripted.h"
#include "platform/dshow/registration.h"
#include "platform/vcl/application.h"
#include "platform/vcl/savedialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/system.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << ", " << s.height() << ")";
}

namespace apptest {

inline constexpr char DefaultSetIni[] =
    "Caption=Test Scope\r\nh50=0.95mm\r\nw50=1.00mm\r\n"
    "h110=0.29mm\r\nw110=0.30mm\r\nh200=0.12mm\r\nw200=0.13mm\r\n";

// Calls `act` once for every new modal window that becomes active while it lives.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last_)
                return;
            last_ = modal;
            ++count;
            act_(modal);
        });
        poll_.start(5);
    }
    int count = 0;

private:
    std::function<void(QWidget*)> act_;
    QTimer poll_;
    QPointer<QWidget> last_;
};

class AppTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        registerMediaClasses();
        setScreenSizeOverride(QSize(1024, 768));
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = testsupport::freshTempDir(QString::fromLatin1(info->test_suite_name()) + "-" +
                                        QString::fromLatin1(info->name()).replace('/', '_'));
        writeSetIni(DefaultSetIni);
        setSetIniPathOverride(dir + "/set.ini");
        registry::setFilePath(dir + "/registry.ini");
        useCameras("microscope");
    }

    void TearDown() override {
        form.reset();
        devices::removeScriptedDevices();
        setScreenSizeOverride(QSize());
        setSetIniPathOverride(QString());
        registry::setFilePath(QString());
        qunsetenv("CAPTURE_SIMULATED_CAMERAS");
        CoUninitialize();
    }

    void writeSetIni(const QByteArray& text) {
        QFile f(dir + "/set.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    static void useCameras(const char* presets) { qputenv("CAPTURE_SIMULATED_CAMERAS", presets); }

    TForm1* makeForm() {
        form = std::make_unique<TForm1>();
        form->VideoCapture1->OnFrameRendered = [this](QObject*) { ++framesRendered; };
        return form.get();
    }

    // Waits until the live picture runs (a few frames passed the grabber).
    bool waitForLivePicture() {
        const int start = framesRendered;
        return testsupport::waitUntil([&] { return framesRendered >= start + 2; });
    }

    // Freezes through the menu and ends the measurement view with Enter (mrOk) or by
    // closing it (mrCancel). False when no view was shown.
    bool freezeAndMeasure(bool confirm) {
        ModalAnswerer answer([confirm](QWidget* view) {
            if (confirm)
                QTest::keyClick(view, Qt::Key_Return);
            else
                view->close();
        });
        form->Freeze1->trigger();
        return answer.count == 1;
    }

    MessageBoxRecorder boxes;
    ScriptedSaveDialog saves;
    QString dir;
    std::unique_ptr<TForm1> form;
    int framesRendered = 0;
};

} // namespace apptest
