// The window backend on Qt's offscreen platform: every form's controls at their places, windows
// driven by the user's clicks and by script events, and pictures against reference pictures.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "platform/Entry.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/WindowUi.h"
#include "platform/ui/window/Boxes.h"
#include "platform/ui/window/FormView.h"
#include "platform/ui/window/Look.h"
#include "platform/ui/window/WindowBackend.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

using test::TempDir;
using test::TestMachine;

// Off the screen even when run by hand on a desktop.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

const std::filesystem::path kReferences = std::filesystem::path(KEEPORA_TEST_DATA) / "window";

std::unique_ptr<WindowUi> MakeUi(const std::vector<std::string>& script, std::ostream& err,
                                 WindowObserver afterEvent = {}) {
  UiOptions options;
  options.kind = UiOptions::Window;
  options.windowScript = !script.empty();
  options.scriptLines = script;
  options.err = &err;
  return std::make_unique<WindowUi>(options, std::move(afterEvent));
}

QRect TwipsToPixels(const Control& c) {
  return QRect(look::Px(c.left), look::Px(c.top), look::Px(c.width), look::Px(c.height));
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Every window of both programs that has something to show: the window's outer size, and each
// control at its place (within its frame), with its text and visibility.
TEST(WindowForms, EveryControlSitsAtItsTwipPlaceWithItsTextAndVisibility) {
  TestMachine tm;
  auto machine = tm.Open();
  std::ostringstream err;
  ScriptUi quiet({}, err);
  safe::SafeApp safeApp(*machine, quiet, "");
  exitguard::ExitApp exitApp(*machine, quiet, "");
  std::vector<Window*> windows = safeApp.Windows();
  for (Window* w : exitApp.Windows()) windows.push_back(w);
  int checked = 0;
  EnsureApplication();
  for (Window* window : windows) {
    if (window->width == 0 && window->height == 0) continue;
    SCOPED_TRACE(window->name + " \"" + window->caption + "\"");
    FormView view(*window, [](const std::string&) {});
    // The window's size, or larger where a control would be cut off; every control is whole.
    const QSize given(look::Px(window->width), look::Px(window->height));
    EXPECT_EQ(view.frame().size().expandedTo(given), view.frame().size());
    for (const Control& c : window->controls) {
      SCOPED_TRACE(c.name);
      QWidget* widget = view.Widget(c.name);
      ASSERT_NE(widget, nullptr);
      if (c.width == 0 && c.height == 0) {
        EXPECT_TRUE(widget->isHidden());
        continue;
      }
      QRect place = TwipsToPixels(c);
      if (!c.container.empty()) place.translate(view.PlaceInClient(c.container).topLeft());
      EXPECT_EQ(view.PlaceInClient(c.name), place);
      if (c.container.empty()) {
        EXPECT_TRUE(view.frame().client()->rect().contains(place));
      }
      EXPECT_EQ(widget->isHidden(), !c.visible);
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        EXPECT_EQ(button->text(), Q(c.text));
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(WindowForms, SafeWaitWindowAndLockOutNoticeHaveNoCaptionBar) {
  TestMachine tm;
  auto machine = tm.Open();
  std::ostringstream err;
  ScriptUi quiet({}, err);
  safe::SafeApp app(*machine, quiet, "");
  EnsureApplication();
  for (Window* window : {&app.Form2, &app.Form3}) {
    FormView view(*window, [](const std::string&) {});
    // The whole window is its client area and frame: controls start right under the border.
    EXPECT_EQ(view.frame().client()->geometry().top(), look::kBorder) << window->name;
    // Their controls fit: the windows keep their own sizes.
    EXPECT_EQ(view.frame().size(), window == &app.Form2 ? QSize(283, 112) : QSize(337, 213));
  }
}

// The lock-out notice answered by the user's clicks on the real widgets: the check box and the
// button reach the program's handler, which writes the setting and hides the window.
TEST(WindowUiEvents, ClicksOnTheWidgetsRunTheProgramsHandlers) {
  TestMachine tm;
  auto machine = tm.Open();
  std::ostringstream err;
  auto ui = MakeUi({}, err);
  safe::SafeApp app(*machine, *ui, "");
  ui->Show(app.Form3);
  FormView* view = ui->ViewOf(app.Form3);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->frame().isVisible());
  auto* check = qobject_cast<QCheckBox*>(view->Widget("Check1"));
  auto* ok = qobject_cast<QPushButton*>(view->Widget("Command1"));
  ASSERT_TRUE(check && ok);
  QTimer::singleShot(0, [&] {
    check->click();
    ok->click();
  });
  ui->WaitOn(app.Form3, [&] { return !app.Form3.visible; });
  EXPECT_EQ(app.Form3["Check1"].value, 1);
  EXPECT_FALSE(view->frame().isVisible());
  EXPECT_EQ(machine->profiles().GetString("Keepora.ini", "Extras", "ShowScreen", "", 255), "1");
}

// Script events go through the same windows: the window follows the model after each event,
// and a transcript written through the window backend is the script backend's, line for line.
TEST(WindowUiEvents, ScriptEventsDriveTheWindowsAndTheTranscriptIsTheSame) {
  const std::vector<std::string> script = {"check Check1", "uncheck Check1", "click Command1",
                                           "No"};
  auto runWith = [&](UiOptions::Kind kind, std::string& transcript) {
    TestMachine tm;
    auto machine = tm.Open();
    TempDir temp;
    std::ostringstream err;
    UiOptions options;
    options.kind = kind;
    options.scriptLines = script;
    options.windowScript = kind == UiOptions::Window;
    options.transcript = temp.path() / "t.jsonl";
    options.err = &err;
    auto ui = MakeUserInterface(options);
    safe::SafeApp app(*machine, *ui, "");
    ui->Show(app.Form3);
    ui->WaitOn(app.Form3, [&] { return !app.Form3.visible; });
    EXPECT_EQ(app.Form3["Check1"].value, 0);
    EXPECT_EQ(ui->MessageBox("Do you want Keepora to ask you again?", Buttons::YesNo, Icon::None,
                             "Keepora 2001"),
              Answer::No);
    ui->Finish();
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(machine->files().Stat("C:\\WINDOWS\\Keepora.ini").ok());
    transcript = test::HostRead(options.transcript);
  };
  std::string throughScript, throughWindows;
  runWith(UiOptions::Script, throughScript);
  runWith(UiOptions::Window, throughWindows);
  EXPECT_FALSE(throughScript.empty());
  EXPECT_EQ(throughWindows, throughScript);
}

TEST(WindowUiBoxes, AScriptAnswerPressesTheBoxsButton) {
  std::ostringstream err;
  auto ui = MakeUi({"No", "input Backup2.reg", "cancel", "Yes"}, err);
  std::vector<QString> seen;
  ui->onBox = [&](QWidget& box) {
    QStringList names;
    for (auto* b : box.findChildren<QPushButton*>()) names << b->text();
    seen.push_back(box.windowTitle() + ": " + names.join(QLatin1Char(',')));
  };
  EXPECT_EQ(ui->MessageBox("Save?", Buttons::YesNoCancel, Icon::Question, "Keepora 2001"),
            Answer::No);
  EXPECT_EQ(ui->InputBox("Name?", "Keepora 2001", "Backup.reg"), "Backup2.reg");
  EXPECT_EQ(ui->InputBox("Name?", "Keepora 2001", "Backup.reg"), std::nullopt);
  // An answer the box does not offer aborts the run, as with the script backend.
  EXPECT_THROW(ui->MessageBox("Gone", Buttons::OK, Icon::Critical, "Keepora 2001"), RunAborted);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "Keepora 2001: &Yes,&No,Cancel");
  EXPECT_EQ(seen[1], "Keepora 2001: OK,Cancel");
}

TEST(WindowUiBoxes, MessageBoxLayout) {
  EnsureApplication();
  struct Case {
    Buttons buttons;
    Icon icon;
    int count;
  } cases[] = {{Buttons::OK, Icon::None, 1},
               {Buttons::OKCancel, Icon::Exclamation, 2},
               {Buttons::YesNoCancel, Icon::Question, 3}};
  for (const Case& c : cases) {
    MessageBoxWindow box("One line\rand another", c.buttons, c.icon, "Keepora 2001");
    auto buttons = box.client()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), c.count);
    // 75 × 23 buttons, 6 pixels apart, centred; the first is the default.
    const int row = buttons.back()->geometry().right() - buttons.front()->geometry().left() + 1;
    EXPECT_EQ(row, c.count * 75 + (c.count - 1) * 6);
    EXPECT_NEAR(buttons.front()->geometry().left(), (box.client()->width() - row) / 2, 1);
    for (auto* b : buttons) EXPECT_EQ(b->size(), QSize(75, 23));
    EXPECT_TRUE(buttons.front()->isDefault());
    EXPECT_EQ(box.findChild<QWidget*>(QStringLiteral("Icon")) != nullptr, c.icon != Icon::None);
    // A carriage return breaks the line.
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Text"))->text(),
              QStringLiteral("One line\nand another"));
  }
}

TEST(WindowUiFileDialog, BrowsesTheMachinesDrivesOnly) {
  TestMachine tm;
  auto machine = tm.Open();
  EnsureApplication();
  FileDialogWindow dialog("Open", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*", &machine->files(),
                          "C:\\WINDOWS");
  bool sawSystem = false, sawIni = false;
  for (int i = 0; i < dialog.list()->count(); ++i) {
    const QString name = dialog.list()->item(i)->text();
    sawSystem |= name.compare(QStringLiteral("SYSTEM"), Qt::CaseInsensitive) == 0;
    sawIni |= name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
  }
  EXPECT_TRUE(sawSystem);  // folders are always listed
  EXPECT_FALSE(sawIni);    // files only through the chosen filter
  // Windows 98's dialog: no ".." line, the keyboard in File name, "Look in" down to the folder.
  EXPECT_TRUE(dialog.list()->findItems(QStringLiteral(".."), Qt::MatchExactly).isEmpty());
  EXPECT_EQ(dialog.focusWidget(), dialog.nameEdit());
  EXPECT_EQ(dialog.lookIn()->currentText(), QStringLiteral("WINDOWS"));
  EXPECT_NE(dialog.lookIn()->findText(QStringLiteral("(C:)")), -1);
  // The details view: size, type and date of each file.
  dialog.detailsButton()->click();
  EXPECT_TRUE(dialog.details()->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.list()->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.details()->topLevelItem(0)->text(2), QStringLiteral("File Folder"));
  // Backspace in the list goes up one level.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog.details(), &backspace);
  EXPECT_EQ(dialog.folder(), "C:\\");
  EXPECT_FALSE(dialog.upButton()->isEnabled());
  dialog.Browse("C:\\WINDOWS");
  dialog.nameEdit()->setText(QStringLiteral("SYSTEM"));
  dialog.open()->click();  // a folder name opens the folder
  EXPECT_EQ(dialog.folder(), "C:\\WINDOWS\\SYSTEM");
  EXPECT_FALSE(dialog.result().has_value());
  dialog.nameEdit()->setText(QStringLiteral("notes.txt"));
  dialog.open()->click();
  ASSERT_TRUE(dialog.result().has_value());
  EXPECT_EQ(dialog.result()->kind, FileDialogAnswer::Chosen);
  EXPECT_EQ(dialog.result()->path, "C:\\WINDOWS\\SYSTEM\\notes.txt");
}

// --- pictures -------------------------------------------------------------------------------

// How far two pictures differ: the share of pixels whose colour differs by more than a small
// amount in some channel (1 when the sizes differ).
double Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 ||
          std::abs(qBlue(p) - qBlue(q)) > 40)
        ++differing;
    }
  return static_cast<double>(differing) / (x.width() * x.height());
}

// Without its texts a picture does not depend on the fonts of the machine.
Window WithoutTexts(Window window) {
  window.caption.clear();
  for (auto& c : window.controls) c.text.clear();
  return window;
}

QImage Grab(QWidget& widget) {
  QCoreApplication::processEvents();
  return widget.grab().toImage();
}

QImage Picture(const Window& window) {
  FormView view(window, [](const std::string&) {});
  return Grab(view.frame());
}

QImage BoxPicture(Icon icon, bool withTexts) {
  MessageBoxWindow box(withTexts ? "The file C:\\WINDOWS\\SYSTEM.INI is missing!" : "",
                       Buttons::YesNo, icon, withTexts ? "Keepora 2001" : "");
  if (!withTexts)
    for (auto* b : box.findChildren<QPushButton*>()) b->setText(QString());
  return Grab(box);
}

// Compares with the reference picture of that name; KEEPORA_UPDATE_PICTURES=1 writes it anew.
void ExpectLike(const QImage& picture, const std::string& name, double tolerance) {
  const auto file = kReferences / name;
  if (const char* update = std::getenv("KEEPORA_UPDATE_PICTURES"); update && *update == '1') {
    std::filesystem::create_directories(kReferences);
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
  }
  QImage reference(QString::fromStdString(file.string()));
  ASSERT_FALSE(reference.isNull()) << "no reference picture " << file;
  EXPECT_LE(Difference(picture, reference), tolerance) << name;
}

class WindowPictures : public ::testing::Test {
 protected:
  WindowPictures() { EnsureApplication(); }
  TestMachine tm;
  std::unique_ptr<Machine> machine = tm.Open();
  std::ostringstream err;
  ScriptUi quiet{{}, err};
  safe::SafeApp app{*machine, quiet, ""};
};

// Without texts the pictures must match closely (a control four pixels off changes about 0.2% of
// a form): frames, colours, borders, drawings, places.
// With texts they may differ where another font draws the letters.
TEST_F(WindowPictures, FormsAndBoxesLookLikeTheirReferences) {
  ExpectLike(Picture(WithoutTexts(app.Form2)), "safe-form2-shapes.png", 0.001);
  ExpectLike(Picture(WithoutTexts(app.Form3)), "safe-form3-shapes.png", 0.001);
  ExpectLike(BoxPicture(Icon::Critical, false), "box-critical-shapes.png", 0.001);
  ExpectLike(Picture(app.Form3), "safe-form3.png", 0.15);
  ExpectLike(BoxPicture(Icon::Critical, true), "box-critical.png", 0.15);
}

TEST_F(WindowPictures, TheComparisonCatchesAMovedControlAWrongColourAndAnotherIcon) {
  const QImage shapes = Picture(WithoutTexts(app.Form3));
  Window moved = WithoutTexts(app.Form3);
  moved["Command1"].left += 60;  // four pixels
  EXPECT_GT(Difference(Picture(moved), shapes), 0.001);
  Window recoloured = WithoutTexts(app.Form2);
  recoloured["Label1"].backColor = 0x000080;
  EXPECT_GT(Difference(Picture(recoloured), Picture(WithoutTexts(app.Form2))), 0.001);
  EXPECT_GT(Difference(BoxPicture(Icon::Exclamation, false), BoxPicture(Icon::Critical, false)),
            0.001);
}

// The caption: grey when the window does not have the keyboard; in front, the gradient on 98 and
// ME and one flat navy on 95.
TEST(WindowUiBoxes, CaptionsFollowTheKeyboardAndTheWindowsVersion) {
  EnsureApplication();
  auto captionEnd = [](bool active, bool flat) {
    look::flatCaptions = flat;
    MessageBoxWindow box("Text", Buttons::OK, Icon::None, "");
    box.drawnActive = active;
    const QImage picture = Grab(box);
    look::flatCaptions = false;
    return QColor(picture.pixel(box.width() - look::kBorder - 1, look::kBorder + 1));
  };
  EXPECT_EQ(captionEnd(true, false), look::kCaptionRight);
  EXPECT_EQ(captionEnd(true, true), look::kCaptionLeft);
  EXPECT_EQ(captionEnd(false, false), look::kInactiveRight);
}

TEST(WindowEntry, TheWindowInterfaceIsChosenOnTheCommandLine) {
  auto window = ParseEntryArguments({"--ui", "window"});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->ui.kind, UiOptions::Window);
  EXPECT_FALSE(window->ui.windowScript);
  TempDir temp;
  test::HostWrite(temp.path() / "answers.txt", "OK\r\nclick Command1\r\n");
  auto scripted =
      ParseEntryArguments({"--ui=window+script:" + (temp.path() / "answers.txt").string()});
  ASSERT_TRUE(scripted);
  EXPECT_EQ(scripted->ui.kind, UiOptions::Window);
  EXPECT_TRUE(scripted->ui.windowScript);
  EXPECT_EQ(scripted->ui.scriptLines, (std::vector<std::string>{"OK", "click Command1"}));
  EXPECT_FALSE(ParseEntryArguments({"--ui", "windows"}));
}

}  // namespace
}  // namespace keepora::platform
