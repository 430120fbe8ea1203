// The windows on a real X screen (Xvfb), used as a Windows 98 user would: keys and clicks are
// sent with xdotool, and what the programs did is checked. Run without a window manager, and with
// one when KEEPORA_TEST_WM names it (it is started on the screen first).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "platform/ui/window/Boxes.h"
#include "platform/ui/window/FormView.h"
#include "platform/ui/window/WindowBackend.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

// xdotool, run to its end (no shell).
void Xdo(const QStringList& args) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

void Pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Key(const char* keys) {
  Xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
      QString::fromLatin1(keys).split(QLatin1Char(' ')));
  Pump(250);
}

void ClickAt(QPoint at) {
  Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
       QStringLiteral("click"), QStringLiteral("1")});
  Pump(250);
}

QPoint CentreOf(QWidget* w) {
  return w->mapToGlobal(w->rect().center());
}

// Runs the steps one after another from the event loop (while the code under test waits), each
// after the screen has settled. Stopped when it goes out of scope.
class Steps {
 public:
  explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (next_ >= steps_.size()) return;
      steps_[next_++]();
      timer_.start(400);
    });
    timer_.start(400);
  }

 private:
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

// Becomes true after ms milliseconds: the end of a wait that nothing else ends.
class Deadline {
 public:
  explicit Deadline(int ms) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { passed_ = true; });
    timer_.start(ms);
  }
  bool passed() const { return passed_; }

 private:
  bool passed_ = false;
  QTimer timer_;
};

class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    EnsureApplication();
    if (const char* wm = std::getenv("KEEPORA_TEST_WM"); wm && *wm) {
      manager_.setProgram(QString::fromLocal8Bit(wm));
      manager_.start();
      ASSERT_TRUE(manager_.waitForStarted(5000)) << "cannot start " << wm;
      Pump(1500);
    }
  }
  void TearDown() override {
    if (manager_.state() != QProcess::NotRunning) {
      manager_.terminate();
      manager_.waitForFinished(3000);
    }
  }

 private:
  QProcess manager_;
};

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

std::unique_ptr<WindowUi> UserUi() {
  UiOptions options;
  options.kind = UiOptions::Window;
  return std::make_unique<WindowUi>(options, WindowObserver{});
}

// The exit dialog's controls with buttons that only say they were pressed.
Window ExitDialogCopy(Machine& machine, std::vector<std::string>& pressed) {
  std::ostringstream err;
  ScriptUi quiet({}, err);
  exitguard::ExitApp app(machine, quiet, "");
  Window w = app.Form1;
  for (auto& c : w.controls)
    if (c.kind == ControlKind::Button)
      c.onClick = [&pressed, name = c.name] { pressed.push_back(name); };
  w.onClose = {};
  return w;
}

// The exit dialog's one-time hint is open: a click on the dialog's OK behind it and Enter (which
// the hint takes) reach nothing but the hint; the dialog does nothing afterwards either.
TEST(Desktop, NothingReachesAWindowBehindAnOpenBox) {
  test::TestMachine tm;
  auto machine = tm.Open();
  std::vector<std::string> pressed;
  Window dialog = ExitDialogCopy(*machine, pressed);
  auto ui = UserUi();
  dialog.visible = true;
  ui->Show(dialog);
  Pump(300);
  QWidget* ok = ui->ViewOf(dialog)->Widget("Command1");
  {
    QPointer<QWidget> box;  // gone once the box has been answered
    ui->onBox = [&](QWidget& shown) { box = &shown; };
    Steps steps({[&] { ClickAt(CentreOf(ok)); }, [&] { ClickAt(CentreOf(ok)); },
                 [&] { Key("Return"); },
                 [&] {
                   // Had Enter gone elsewhere, the box is closed here so that the test ends.
                   if (box && box->isVisible()) {
                     ADD_FAILURE() << "Enter did not reach the box";
                     static_cast<MessageBoxWindow*>(box.data())->ButtonFor(Answer::OK)->click();
                   }
                 }});
    EXPECT_EQ(ui->MessageBox("If you click on the Optional Files button ...", Buttons::OK,
                             Icon::None, "Velmora Utilities"),
              Answer::OK);
    Deadline deadline(800);
    ui->WaitOn(dialog, [&] { return deadline.passed() || !pressed.empty(); });
    ui->onBox = {};
  }
  EXPECT_EQ(pressed, std::vector<std::string>{});
  // The box gone, the dialog has the keyboard again.
  EXPECT_EQ(QApplication::activeWindow(), &ui->ViewOf(dialog)->frame());
  // The dialog works once the box is gone: a click on OK presses it.
  Steps steps({[&] { ClickAt(CentreOf(ok)); }});
  Deadline deadline(3000);
  ui->WaitOn(dialog, [&] { return deadline.passed() || !pressed.empty(); });
  EXPECT_EQ(pressed, std::vector<std::string>{"Command1"});
}

// A form waited on from another form's button (the optional-files window from the exit dialog)
// is modal: a click on the first form's button while it is open does nothing.
TEST(Desktop, AFormOpenedFromAFormBlocksIt) {
  auto ui = UserUi();
  std::vector<std::string> pressed;
  Window outer("Outer", "Outer");
  outer.width = 4000;
  outer.height = 3000;
  Window inner("Inner", "Inner");
  inner.width = 3000;
  inner.height = 1200;
  inner.Add("Done", ControlKind::Button, "Done", 120, 120, 1200, 375).onClick = [&] {
    pressed.push_back("Done");
    inner.visible = false;
    ui->Hide(inner);
  };
  outer.Add("Other", ControlKind::Button, "Other", 120, 2000, 1200, 375).onClick = [&] {
    pressed.push_back("Other");
  };
  outer.Add("Open", ControlKind::Button, "Open", 2400, 2000, 1200, 375).onClick = [&] {
    pressed.push_back("Open");
    inner.visible = true;
    ui->Show(inner);
    ui->WaitOn(inner, [&] { return !inner.visible; });
  };
  outer.visible = true;
  ui->Show(outer);
  Pump(300);
  FormView* view = ui->ViewOf(outer);
  Steps steps({[&] { ClickAt(CentreOf(view->Widget("Open"))); },
               [&] {
                 // Beside the inner window, on the outer one's button.
                 ClickAt(CentreOf(view->Widget("Other")));
               },
               [&] { Key("Return"); },
               [&] {
                 // Had Enter gone elsewhere, the inner window is closed here so that the test
                 // ends.
                 if (inner.visible) {
                   ADD_FAILURE() << "Enter did not reach the inner window";
                   inner.visible = false;
                   ui->Hide(inner);
                 }
               }});
  Deadline deadline(6000);
  ui->WaitOn(outer, [&] { return deadline.passed() || pressed.size() >= 2; });
  Pump(500);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Open", "Done"}));
}

// The exit dialog takes the keyboard when it appears, on its selected option; the arrow keys
// select as they move (and wrap), Tab leaves the group for the buttons, Enter presses the focused
// button with the option chosen by the keys.
TEST(Desktop, TheExitDialogIsUsedWithTheKeyboard) {
  test::TestMachine tm;
  auto machine = tm.Open();
  std::vector<std::string> pressed;
  Window dialog = ExitDialogCopy(*machine, pressed);
  dialog.topmost = true;
  auto ui = UserUi();
  dialog.visible = true;
  ui->Show(dialog);
  FormView* view = ui->ViewOf(dialog);
  std::vector<std::string> focus;
  auto focused = [&] {
    QWidget* w = QApplication::focusWidget();
    focus.push_back(w ? w->objectName().toStdString() : "none");
  };
  Steps steps(
      {[&] { focused(); }, [&] { Key("Down"); },  // Restart My Computer
       [&] { focused(); },
       [&] { Key("Down Down Down Down Down"); },  // round the four options to Log on as new user
       [&] { focused(); }, [&] { Key("Tab"); }, [&] { focused(); }, [&] { Key("Return"); }});
  Deadline deadline(8000);
  ui->WaitOn(dialog, [&] { return deadline.passed() || !pressed.empty(); });
  EXPECT_EQ(focus, (std::vector<std::string>{"Option1", "Option2", "Option4", "Command1"}));
  EXPECT_EQ(pressed, std::vector<std::string>{"Command1"});
  EXPECT_EQ(dialog["Option4"].value, 1);
  EXPECT_EQ(dialog["Option1"].value + dialog["Option2"].value + dialog["Option3"].value, 0);
  // One stop for the group: Tab from the buttons comes back to the selected option only.
  EXPECT_EQ(view->Widget("Option4")->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(view->Widget("Option1")->focusPolicy(), Qt::ClickFocus);

  // The dialog stays on top: another window shown over it, and clicked, stays behind it.
  Window other("Other", "Another program");
  other.width = 6000;
  other.height = 4500;
  other.Add("Label1", ControlKind::Label, "Behind", 120, 120, 2000, 255);
  other.visible = true;
  ui->Show(other);
  Pump(300);
  QWidget& otherFrame = ui->ViewOf(other)->frame();
  ClickAt(otherFrame.mapToGlobal(QPoint(10, 30)));
  Pump(500);
  QWidget& dialogFrame = view->frame();
  const QPoint overlap = dialogFrame.mapToGlobal(dialogFrame.rect().center());
  ASSERT_TRUE(otherFrame.frameGeometry().contains(overlap));
  EXPECT_EQ(QApplication::topLevelAt(overlap), &dialogFrame);
  other.visible = false;
  ui->Hide(other);
}

// The tip of the day: Alt+N shows the next tip, Alt+D ticks the check box, Escape is its OK.
TEST(Desktop, TheTipOfTheDayAnswersAltLettersAndEscape) {
  test::TestMachine tm;
  auto machine = tm.Open();
  auto ui = UserUi();
  safe::SafeApp app(*machine, *ui, "");
  safe::BuildTipWindow(app);
  app.frmTip.visible = true;
  ui->Show(app.frmTip);
  Steps steps({[&] { Key("alt+n"); }, [&] { Key("alt+d"); }, [&] { Key("Escape"); }});
  Deadline deadline(8000);
  ui->WaitOn(app.frmTip, [&] { return deadline.passed() || !app.frmTip.visible; });
  EXPECT_FALSE(app.frmTip.visible);
  EXPECT_EQ(app.frmTip["ShowCheck"].value, 1);
  EXPECT_EQ(machine->profiles().GetString("Keepora.ini", "Extras", "Tipson", "", 255), "0");
  EXPECT_EQ(machine->profiles().GetString("Keepora.ini", "Extras", "Tipnub", "", 255), "2");
}

// A Yes/No box: its close button is greyed and does nothing, Escape does nothing, N answers No;
// Alt+Space opens the window menu rather than pressing the focused button (Yes).
TEST(Desktop, AYesNoBoxHasNoWayOutButItsButtons) {
  auto ui = UserUi();
  QPointer<QWidget> seen;
  ui->onBox = [&](QWidget& box) { seen = &box; };
  bool menuOpened = false, menuClosed = false;
  QTimer menuTimer;
  menuTimer.setSingleShot(true);
  QObject::connect(&menuTimer, &QTimer::timeout, [&] {
    menuOpened = QApplication::activePopupWidget() != nullptr;
    Key("Escape");
    menuClosed = QApplication::activePopupWidget() == nullptr;
  });
  Steps steps({[&] { ClickAt(seen->mapToGlobal(QPoint(seen->width() - 12, 10))); },
               [&] { Key("Escape"); },
               [&] {
                 // The menu waits for its key inside Alt+Space: Escape is sent from within.
                 // A window manager keeps Alt+Space for its own menu, not tested here.
                 if (std::getenv("KEEPORA_TEST_WM")) return;
                 menuTimer.start(800);
                 Key("alt+space");
               },
               [&] { Key("n"); },
               [&] {
                 if (seen && seen->isVisible()) {
                   ADD_FAILURE() << "N did not answer the box";
                   static_cast<MessageBoxWindow*>(seen.data())->ButtonFor(Answer::No)->click();
                 }
               }});
  EXPECT_EQ(ui->MessageBox("Do you want Keepora to ask you again?", Buttons::YesNo, Icon::Question,
                           "Keepora 2001"),
            Answer::No);
  // A window manager keeps Alt+Space for its own window menu.
  if (!std::getenv("KEEPORA_TEST_WM")) {
    EXPECT_TRUE(menuOpened);
    EXPECT_TRUE(menuClosed);
  }
}

}  // namespace
}  // namespace keepora::platform
