// The idle playback in the main window: the Configuration command, the activity
// hook on the program's own input, the idle check on a fake tick counter and the
// player started through a recording program starter.
#include "app_fixture.h"

#include "app/Unit4.h"

#include "platform/vcl/CurrencyEdit.h"
#include "platform/vcl/FileDirEdit.h"
#include "platform/vcl/FormStorage.h"
#include "platform/vcl/timer.h"

#include <QAction>
#include <QPushButton>

#include <limits>

namespace {

using apptest::AppTest;
using apptest::ModalAnswerer;

// The fake tick counter runs in milliseconds, so a waiting time of n minutes is n times this
// value.
constexpr DWORD kMinute = 60000;

// Time stands still here unless a test writes to ticks, and the idle check runs when tick() emits
// the timer's signal. A test therefore sets the clock first, then sends input or ticks, and reads
// the outcome from launches.
class IdleWindow : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Both handlers hold this fixture's pointer and read its members when called, so a new
        // value in ticks counts from the next call on.
        setTickCountSource([this] { return ticks; });
        setWinExecHandler([this](const QString& line, UINT show) {
            launches << line;
            launchTicks.push_back(ticks);
            EXPECT_EQ(show, SW_SHOWMAXIMIZED);
            // WinExec reports success with a value above 31, so the program sees a player that
            // started.
            return 33u;
        });
        clip = dir + "/demo clip.avi";
        // The file stays empty. It only has to exist, because a path to a missing file starts
        // nothing.
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override {
        // The base class goes first, so whatever it still runs meets the fake clock and the
        // recording starter. Clearing them afterwards keeps a later test from calling into a
        // destroyed fixture.
        AppTest::TearDown();
        setWinExecHandler({});
        setTickCountSource({});
    }

    TForm1* showForm() {
        TForm1* f = makeForm();
        f->show();
        // EXPECT and not ASSERT: gtest's fatal checks return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        return f;
    }

    // The Configuration command with the dialog filled in and closed by its Close
    // button; `whileOpen` looks at the program while the dialog is up.
    void configure(double minutes, const QString& file, const QString& folder,
                   const std::function<void(TForm4*)>& whileOpen = {}) {
        // The answerer has to exist before the command is triggered, because the dialog is filled
        // in and closed while trigger() is still running. A failed ASSERT inside the lambda leaves
        // only the lambda.
        ModalAnswerer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<TForm4*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->CurrencyEdit1->SetValue(minutes);
            dialog->FilenameEdit1->SetFileName(file);
            dialog->DirectoryEdit1->setText(folder);
            if (whileOpen)
                whileOpen(dialog);
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        });
        form->Configuration1->trigger();
        ASSERT_EQ(answer.count, 1);
    }

    // One tick of the idle timer at the current fake time, if the timer is on.
    void tick() {
        // Emitting timeout() by hand reaches the connected slots even when the timer is off, so
        // the check is what makes a stopped timer stay silent.
        if (form->Timer1->Enabled())
            Q_EMIT form->Timer1->timeout();
    }
    // Ticks every minute from now on until a launch or `limit` ticks; the ticks done.
    int tickEveryMinuteUntilLaunch(int limit) {
        // The clock moves before each tick, so a result of n means a launch n minutes after the
        // starting time. launches must be empty on entry, otherwise the first tick already counts
        // as a hit.
        for (int n = 1; n <= limit; ++n) {
            ticks += kMinute;
            tick();
            if (!launches.isEmpty())
                return n;
        }
        return -1;
    }
    QPoint inside() const { return QPoint(320, 200); }

    DWORD ticks = 5000000;
    QStringList launches;
    // Runs parallel to launches, one entry for each start. A test that reads it by index has to
    // clear both lists between rounds.
    std::vector<DWORD> launchTicks;
    QString clip;
};

TEST_F(IdleWindow, WaitingTimeFiveStartsThePlayerBetweenFiveAndSixMinutesAfterActivity) {
    struct Case {
        DWORD activityOffset; // fake time of the last mouse move after the dialog closed
        int expectedTick;
    };
    // The check runs once a minute, so the launch falls on the first tick with at least 300000 ms
    // idle. Offset 0 has exactly that at tick 5. Offset 17000 has 283000 at tick 5 and 343000 at
    // tick 6, and offset 59999 reaches 300001 at tick 6.
    for (const Case c : {Case{0, 5}, Case{17000, 6}, Case{59999, 6}}) {
        launches.clear();
        launchTicks.clear();
        showForm();
        configure(5, clip, "C:\\Player");
        const DWORD start = ticks;
        EXPECT_TRUE(form->Timer1->Enabled());
        ticks = start + c.activityOffset;
        // The offset modulo 7 gives x shifts of 0, 4 and 2, so the rounds use different points; a
        // mouse event without movement would not count as activity.
        QTest::mouseMove(form->windowHandle(), inside() + QPoint(int(c.activityOffset % 7), 1));
        ASSERT_EQ(form->lastActivity(), start + c.activityOffset);
        // Back to the closing time, so that the ticks fall on whole minutes from there. Offsets
        // must stay below 60000, or the first tick would come before the activity and the unsigned
        // difference would wrap.
        ticks = start;
        EXPECT_EQ(tickEveryMinuteUntilLaunch(10), c.expectedTick) << c.activityOffset;
        ASSERT_EQ(launchTicks.size(), 1u);
        const DWORD idle = launchTicks[0] - (start + c.activityOffset);
        EXPECT_GE(idle, 5 * kMinute);
        EXPECT_LT(idle, 6 * kMinute);
        form.reset();
    }
}

TEST_F(IdleWindow, ZeroOrNegativeWaitingTimeStartsThePlayerAtTheFirstTick) {
    for (double minutes : {0.0, -3.0, -0.5}) {
        launches.clear();
        showForm();
        configure(minutes, clip, "C:\\Player");
        EXPECT_TRUE(launches.isEmpty()); // the dialog itself starts nothing
        // The clock has not moved since the dialog, so the player starts with no idle time at all.
        tick();
        EXPECT_EQ(launches.size(), 1) << minutes;
        form.reset();
    }
}

TEST_F(IdleWindow, FractionOfTheWaitingTimeIsCutOff) {
    showForm();
    configure(2.7, clip, "C:\\Player");
    EXPECT_EQ(form->idleMinutes(), 2);
    EXPECT_EQ(form->aviFile(), clip);
    // Two ticks give 120000 ms, enough for 2 minutes; a value rounded to 3 would need a third
    // tick.
    EXPECT_EQ(tickEveryMinuteUntilLaunch(5), 2);
}

TEST_F(IdleWindow, MouseMoveDelaysThePlayerAndAClickWithoutMovementDoesNot) {
    showForm();
    // Places the mouse where the later click lands, so that the click brings no movement with it.
    QTest::mouseMove(form->windowHandle(), inside());
    configure(1, clip, "C:\\Player");
    const DWORD start = ticks;

    // A click where the mouse already is: no activity.
    ticks = start + 50000;
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inside());
    EXPECT_LT(form->lastActivity(), start + 50000);
    ticks = start + kMinute;
    tick();
    EXPECT_EQ(launches.size(), 1);

    // Again, this time the mouse moves at 50 s: the tick at 60 s finds 10 s idle.
    launches.clear();
    // The launch switched the timer off; closing the dialog switches it on again.
    configure(1, clip, "C:\\Player");
    const DWORD again = ticks;
    ticks = again + 50000;
    QTest::mouseMove(form->windowHandle(), inside() + QPoint(5, 5));
    EXPECT_EQ(form->lastActivity(), again + 50000);
    ticks = again + kMinute;
    tick();
    EXPECT_TRUE(launches.isEmpty());
    ticks = again + 2 * kMinute;
    tick();
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(IdleWindow, KeyPressesCountButReleasesAndSystemKeysDoNot) {
    showForm();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const DWORD before = form->lastActivity();
    // The clock moves on so that a wrongly counted key would leave a stamp different from before.
    ticks += 1000;
    QTest::keyRelease(form->windowHandle(), Qt::Key_A);
    EXPECT_EQ(form->lastActivity(), before);
    // A key pressed with Alt is a system key, which Windows reports as WM_SYSKEYDOWN and not
    // WM_KEYDOWN.
    QTest::keyPress(form->windowHandle(), Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(form->windowHandle(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(form->lastActivity(), before);
    QTest::keyPress(form->windowHandle(), Qt::Key_Shift);
    EXPECT_EQ(form->lastActivity(), ticks);
    QTest::keyRelease(form->windowHandle(), Qt::Key_Shift);
}

TEST_F(IdleWindow, ActivityInsideAModalFormCountsAndTheDialogStopsTheIdleCheck) {
    showForm();
    ASSERT_TRUE(form->VideoCapture1->previewing());
    form->BitBtn2Click(form->BitBtn2); // the toolbar's Preview switches the check on
    ASSERT_TRUE(form->Timer1->Enabled());
    const DWORD opened = ticks;
    configure(1, clip, "C:\\Player", [&](TForm4* dialog) {
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_FALSE(form->VideoCapture1->previewing());
        // Mouse and key get different times, so each stamp can come only from its own event.
        ticks = opened + 30000;
        QTest::mouseMove(dialog->windowHandle(), QPoint(20, 20));
        EXPECT_EQ(form->lastActivity(), opened + 30000);
        ticks = opened + 40000;
        QTest::keyPress(dialog->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(form->lastActivity(), opened + 40000);
    });
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->VideoCapture1->previewing());
    EXPECT_FALSE(form->Configuration1->isVisible());
}

TEST_F(IdleWindow, TickCounterWrappingBetweenActivityAndCheckDoesNotStartThePlayerEarly) {
    // The counter starts 20000 below its maximum, so start + 30001 wraps to 10000. Unsigned
    // subtraction still gives 30001 ms idle, whereas comparing the two times directly would go
    // wrong.
    ticks = std::numeric_limits<DWORD>::max() - 20000;
    showForm();
    configure(1, clip, "C:\\Player");
    const DWORD start = ticks;
    ticks = start + 30001; // past the wrap: 30 s after the last activity
    ASSERT_LT(ticks, start);
    tick();
    EXPECT_TRUE(launches.isEmpty());
    ticks = start + kMinute;
    tick();
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(IdleWindow, CommandLineQuotesPlayerAndFile) {
    struct Case {
        const char* folder;
        const char* player;
    };
    // The folders cover a path with spaces, a trailing backslash that must not be doubled, and an
    // empty folder, which still gets the separator.
    for (const Case c :
         {Case{"C:\\Program Files\\Windows Media Player",
               "C:\\Program Files\\Windows Media Player\\wmplayer.exe"},
          Case{"C:\\Player\\", "C:\\Player\\wmplayer.exe"}, Case{"", "\\wmplayer.exe"}}) {
        launches.clear();
        showForm();
        configure(0, clip, c.folder);
        tick();
        ASSERT_EQ(launches.size(), 1) << c.folder;
        EXPECT_EQ(launches[0], QStringLiteral("\"%1\" /prefetch:0 /Play /fullscreen \"%2\"")
                                   .arg(QString::fromUtf8(c.player), clip));
        form.reset();
    }
}

TEST_F(IdleWindow, LaunchStopsThePreviewAndSetsOnlyTheToolbar) {
    showForm();
    configure(0, clip, "C:\\Player");
    ASSERT_TRUE(form->VideoCapture1->previewing());
    // The menu states are recorded rather than assumed, since the launch only has to leave them as
    // they were.
    const bool freeze = form->Freeze1->isEnabled();
    const bool preview = form->Preview1->isEnabled();
    const bool jpg = form->SavetoJPG1->isEnabled();
    tick();
    ASSERT_EQ(launches.size(), 1);
    EXPECT_FALSE(form->VideoCapture1->previewing());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->Freeze1->isEnabled(), freeze);
    EXPECT_EQ(form->Preview1->isEnabled(), preview);
    EXPECT_EQ(form->SavetoJPG1->isEnabled(), jpg);
    EXPECT_FALSE(form->Configuration1->isVisible());
    // Off until the toolbar's Preview: further ticks start nothing.
    tick();
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(IdleWindow, NoFileOrAMissingFileStartsNothing) {
    showForm();
    tick(); // timer off at start
    form->BitBtn2Click(form->BitBtn2);
    // Ten minutes idle against a waiting time of 0, so only the lack of a file holds the player
    // back.
    ticks += 10 * kMinute;
    tick(); // waiting time 0, no file: nothing
    configure(0, dir + "/missing.avi", "C:\\Player");
    tick();
    tick();
    EXPECT_TRUE(launches.isEmpty());
    // Unlike a launch, a refused start leaves the idle check running.
    EXPECT_TRUE(form->Timer1->Enabled());
}

TEST_F(IdleWindow, HugeWaitingTimeWaitsTheLongestTimeThatFits) {
    showForm();
    configure(1e9, clip, "C:\\Player");
    // The setting itself is kept whole. Only the wait is limited: 1e9 minutes are 6e13 ms, so it
    // stops at 2147483647 ms, the largest signed 32-bit value, nearly 25 days.
    EXPECT_EQ(form->idleMinutes(), 1000000000);
    const DWORD start = ticks;
    ticks = start + 2147483646u;
    tick();
    EXPECT_TRUE(launches.isEmpty());
    ticks = start + 2147483647u;
    tick();
    EXPECT_EQ(launches.size(), 1);
}

TEST_F(IdleWindow, MainWindowClosedWithNothingStoredLeavesWaitingTimeOne) {
    showForm();
    form->close();
    form.reset();
    EXPECT_EQ(registry::readString("software\\vorn\\simpAP", "CurrencyEdit1_Value"), QString("1"));
    // The main window is gone by now, so the dialog can take the value only from what was stored.
    TForm4 dialog(nullptr);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.CurrencyEdit1->Value(), 1);
    dialog.close();
}

TEST_F(IdleWindow, ConfigurationMovesTheWindowBackAndTheMainStorageReadsTheDialog) {
    registry::writeString("software\\vorn\\simpAP", "Left", "40");
    registry::writeString("software\\vorn\\simpAP", "Top", "50");
    registry::writeString("software\\vorn\\simpAP", "Width", "640");
    registry::writeString("software\\vorn\\simpAP", "Height", "548");
    showForm();
    // Moved away from the stored position, so that the return to 40, 50 can be seen.
    form->move(300, 300);
    configure(3, clip, "/opt/media player");
    EXPECT_EQ(form->geometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(form->FormStorage1->StoredValue("DirectoryEdit1_Text").toString(),
              "/opt/media player");
    EXPECT_EQ(form->FormStorage1->StoredValue("CurrencyEdit1_Value").toString(), "3");
    EXPECT_EQ(form->idleMinutes(), 3);
}

} // namespace
