// The tip of the day: a small window with one tip of C:\Keepora\Tips.txt, shown during the boot
// check. Each tip put on the screen moves the tip number on by one; after the last tip the series
// starts again at tip 1.
#include <cstddef>
#include <string>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Registry.h"
#include "common/Settings.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::Control;
using platform::ControlKind;

constexpr const char* kTipsFile = "C:\\Keepora\\Tips.txt";

// A tip number: decimal digits only, small enough to count on from.
bool IsTipNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Puts the tip numbered [Extras] Tipnub into TipText (tip 1 when there is no such tip) and moves
// the number on.
void ShowNextTip(SafeApp& app) {
  std::string number = ReadProfileText(app, settings::kFile, section::kExtras, key::kTipnub);
  std::string tip = number.empty() ? "" : ReadProfileText(app, kTipsFile, "Tips", number);
  if (tip.empty() || !IsTipNumber(number)) {
    number = "1";
    tip = ReadProfileText(app, kTipsFile, "Tips", number);
  }
  app.frmTip["TipText"].text = tip;
  if (app.frmTip.visible) app.ui.Update(app.frmTip);
  WriteProfileText(app, settings::kFile, section::kExtras, key::kTipnub,
                   std::to_string(std::stol(number) + 1));
}

void CloseTipWindow(SafeApp& app) {
  app.ui.Hide(app.frmTip);
  app.frmTip.visible = false;
}

}  // namespace

// The window, its places in twips: the tip on a white picture at the left, the buttons and the
// logo at the right, the check box below.
void BuildTipWindow(SafeApp& app) {
  platform::Window& w = app.frmTip;
  w.controls.clear();
  w.width = 6600;
  w.height = 3960;
  w.minButton = false;
  w.maxButton = false;

  Control& picture = w.Add("Picture1", ControlKind::Picture, "", 120, 120, 4800, 2895);
  picture.backColor = 0xFFFFFF;
  picture.bordered = true;
  picture.picture = "tip";
  Control& heading = w.Add("Label1", ControlKind::Label, "Did you know...", 540, 180, 3135, 255);
  heading.container = "Picture1";
  heading.backColor = 0xFFFFFF;
  heading.bold = true;
  heading.fontSize = 9.75;
  Control& tip = w.Add("TipText", ControlKind::Label, "", 180, 600, 4440, 2175);
  tip.container = "Picture1";
  tip.backColor = 0xFFFFFF;
  tip.fontSize = 9.75;

  // The default and cancel button: Enter and Escape press it.
  Control& ok = w.Add("cmdOK", ControlKind::Button, "OK", 5040, 120, 1335, 375);
  ok.defaultButton = true;
  ok.cancelButton = true;
  ok.onClick = [&app] {
    app.Step("tip window OK", [&app] {
      WriteProfileText(app, settings::kFile, section::kExtras, key::kTipson,
                       app.frmTip["ShowCheck"].value == 1 ? "0" : "1");
    });
    CloseTipWindow(app);
  };
  Control& next = w.Add("cmdNextTip", ControlKind::Button, "&Next Tip", 5040, 600, 1335, 375);
  next.onClick = [&app] { app.Step("next tip", [&app] { ShowNextTip(app); }); };
  w.Add("ShowCheck", ControlKind::CheckBox, "&Do not Show Tips at Startup", 120, 3120, 3135, 315);

  // The product name drawn as a logo: a shadow and two layers of lettering.
  const char* logo[] = {"Keepora98", "Keepora", "Keepora"};
  const int colours[] = {0x808080, 0x000080, 0x0000FF};
  for (int i = 0; i < 3; ++i) {
    Control& label = w.Add("Label2(" + std::to_string(i) + ")", ControlKind::Label, logo[i],
                           5040 + 15 * (i == 0 ? 2 : i), 2040 + 15 * (i == 0 ? 2 : i), 1335, 375);
    label.align = Control::Align::Center;
    label.foreColor = colours[i];
    label.fontSize = 12;
    label.bold = true;
  }

  // The close box shuts the window without writing whether tips are wanted.
  w.onClose = [&app] { CloseTipWindow(app); };
}

void ShowTipOfTheDay(SafeApp& app) {
  if (app.commandLine == "setup" || !FileExists(app, kTipsFile)) return;
  if (ReadProfileText(app, settings::kFile, section::kExtras, key::kTipson) != "1") return;

  BuildTipWindow(app);
  app.frmTip["ShowCheck"].value = 0;
  // The window's load puts the first tip in before it is shown.
  app.Step("first tip", [&] { ShowNextTip(app); });
  app.frmTip.visible = true;
  app.ui.Show(app.frmTip);
  app.ui.WaitOn(app.frmTip, [&] { return !app.frmTip.visible; });
}

}  // namespace keepora::safe
