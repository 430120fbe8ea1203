// Every text of both programs' windows fits its control in the dialog font: nothing is cut off,
// nothing runs under another control. Measured with the font the windows are drawn with.
#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/window/FormView.h"
#include "platform/ui/window/Look.h"
#include "platform/ui/window/WindowBackend.h"
#include "tests/support/Support.h"

namespace keepora::platform {
namespace {

const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

QString Q(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

// The text as drawn: "&&" is one ampersand, a single "&" underlines the next letter.
QString Drawn(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QFont FontOf(const Control& c) {
  return look::DialogFont(c.fontSize > 0 ? c.fontSize : 8, c.bold);
}

// What does not fit, one line per fault ("" when everything does).
std::string Faults(const Window& window, const FormView& view) {
  std::ostringstream out;
  for (const Control& c : window.controls) {
    if (c.text.empty() || c.width == 0 || !c.visible) continue;
    const QFont font = FontOf(c);
    const QFontMetrics fm(font);
    const QString text = Drawn(Q(c.text));
    const QRect place = view.PlaceInClient(c.name);
    auto fault = [&](const std::string& what) {
      out << window.name << "." << c.name << " \"" << c.text << "\": " << what << "\n";
    };
    switch (c.kind) {
      case ControlKind::Button:
        // The text between the raised edges, a pixel of air either side.
        if (fm.horizontalAdvance(text) + 6 > place.width()) fault("wider than its button");
        if (fm.height() + 4 > place.height()) fault("taller than its button");
        break;
      case ControlKind::CheckBox:
      case ControlKind::OptionButton: {
        // One line after the box or circle: what the widget asks for in this font.
        QWidget* w = view.Widget(c.name);
        if (w->sizeHint().width() > place.width()) fault("wider than its control");
        if (fm.height() > place.height()) fault("taller than its control");
        break;
      }
      case ControlKind::Frame:
        if (fm.horizontalAdvance(text) + 12 > place.width()) fault("caption wider than its frame");
        break;
      case ControlKind::Label: {
        QRect inner(0, 0, place.width(), place.height());
        if (c.bordered) inner.adjust(2, 1, -2, -1);
        const QRect need = fm.boundingRect(QRect(0, 0, inner.width(), 100000),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        if (need.width() + (c.bold ? 1 : 0) > inner.width()) fault("a word wider than its label");
        if (need.height() > inner.height()) fault("more lines than its label holds");
        // The lines drawn must not run under a control that lies over the label.
        QRect drawn = need.translated(place.topLeft() + inner.topLeft());
        if (c.align == Control::Align::Center)
          drawn.moveLeft(place.left() + (place.width() - need.width()) / 2);
        for (const Control& other : window.controls) {
          if (&other == &c || !other.visible || other.width == 0 ||
              other.kind == ControlKind::Frame || other.kind == ControlKind::Picture ||
              other.kind == ControlKind::Label)
            continue;
          if (drawn.intersects(view.PlaceInClient(other.name))) fault("runs under " + other.name);
        }
        break;
      }
      default:
        break;
    }
  }
  return out.str();
}

class WindowLayout : public ::testing::Test {
 protected:
  WindowLayout() { EnsureApplication(); }
  test::TestMachine tm;
  std::unique_ptr<Machine> machine = tm.Open();
  std::ostringstream err;
  ScriptUi quiet{{}, err};
};

TEST_F(WindowLayout, TheDialogFontIsTheWindows9xFacesStandIn) {
  ASSERT_TRUE(look::DialogFaceInstalled()) << "the fonts-wine package is not installed";
  const QFontInfo info(look::DialogFont());
  EXPECT_EQ(info.family().toStdString(), look::kDialogFace.toStdString());
  // Its metrics: 13 pixels a line, and about the width of the original's letters.
  const QFontMetrics fm(look::DialogFont());
  EXPECT_EQ(fm.height(), 13);
  EXPECT_NEAR(fm.horizontalAdvance(QStringLiteral("Restart in MS-DOS mode")), 119, 3);
  // Unsmoothed.
  EXPECT_TRUE(look::DialogFont().styleStrategy() & QFont::NoAntialias);
}

TEST_F(WindowLayout, EveryTextFitsItsControl) {
  safe::SafeApp safeApp(*machine, quiet, "");
  exitguard::ExitApp exitApp(*machine, quiet, "");
  // The tip window builds its controls when it loads.
  safe::BuildTipWindow(safeApp);
  std::vector<Window*> windows = safeApp.Windows();
  for (Window* w : exitApp.Windows()) windows.push_back(w);
  std::string faults;
  int measured = 0;
  for (Window* window : windows) {
    if (window->controls.empty()) continue;
    FormView view(*window, [](const std::string&) {});
    faults += Faults(*window, view);
    ++measured;
  }
  EXPECT_GE(measured, 5);
  EXPECT_EQ(faults, "");
}

// The measure itself: a text one letter too long for its option, or a label's words that run
// under a button, are caught.
TEST_F(WindowLayout, TheMeasureCatchesACutOptionAndALabelUnderAButton) {
  Window w("Test", "Test");
  w.width = 4000;
  w.height = 3000;
  const QFontMetrics fm(look::DialogFont());
  const QString text = QStringLiteral("Restart in MS-DOS mode");
  // The widest text that just fits, then one pixel less.
  w.Add("Option1", ControlKind::OptionButton, text.toStdString(), 0, 0, 3000, 255);
  FormView fits(w, [](const std::string&) {});
  const int need = fits.Widget("Option1")->sizeHint().width();
  w["Option1"].width = need * 15;
  EXPECT_EQ(Faults(w, FormView(w, [](const std::string&) {})), "");
  w["Option1"].width = (need - 1) * 15;
  EXPECT_NE(Faults(w, FormView(w, [](const std::string&) {})), "");

  Window under("Test", "Test");
  under.width = 4000;
  under.height = 3000;
  under.Add("Label1", ControlKind::Label, "The files will be listed here", 120, 120, 1200, 600);
  under.Add("Command1", ControlKind::Button, "View List", 120, 400, 1200, 375);
  EXPECT_NE(Faults(under, FormView(under, [](const std::string&) {})).find("runs under Command1"),
            std::string::npos);
}

}  // namespace
}  // namespace keepora::platform
