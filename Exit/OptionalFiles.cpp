// Optional files: up to ten files of the user's own that Exit watches. Each is recorded with its
// size when it is added ([Other] slots 1 to 10 and A1 to A10); before the user leaves Windows a
// watched file that has gone or changed size is reported. The exit dialog's Optional Files button
// opens Form2, from which the user views the list in Form3, adds a file, or adds a path to the
// watch-out list C:\Keepora\Lookfor.lib.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "Exit/Checks.h"
#include "common/FileOperations.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/Processes.h"

namespace keepora::exitguard {

namespace {

namespace key = settings::key;
namespace section = settings::section;
using platform::ControlKind;

// Title of the messages about optional files, the slot list and the watch-out list.
constexpr const char* kVelmora = "Velmora Utilities";
constexpr const char* kWatchOutList = "C:\\Keepora\\Lookfor.lib";
constexpr int kSlots = 10;        // slots the user can fill
// CheckOptionalFiles walks slots 1 to kCheckedSlots, reading each slot's path key and its
// A-prefixed size key.
constexpr int kCheckedSlots = 9;  // slots examined before leaving Windows
// Written over a watched file's attributes both when it is recorded and before each check, ahead
// of its size being read.
constexpr uint32_t kArchiveOnly = platform::kAttrArchive;

// Upper-cases byte by byte. AddOptionalFile uses it both to compare paths and as the form in which
// a new path is stored, so c:\data\a.txt is kept as C:\DATA\A.TXT.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Compares lengths first, then each byte lower-cased. Form2Add uses it so that a path differing
// from a listed line only in case counts as already listed.
bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Bytes below 0x20 and 0x7F count, tab included. Bytes from 0x80 up pass, so a path with accented
// letters is kept.
bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// Reads a key of [Other]: slot keys 1 to 10 hold paths, A1 to A10 the sizes recorded with them,
// and the SET key the list's length.
std::string Slot(ExitApp& app, const std::string& name) {
  return ReadProfileText(app, settings::kFile, section::kOther, name);
}

void WriteSlot(ExitApp& app, const std::string& name, const std::string& value) {
  WriteProfileText(app, settings::kFile, section::kOther, name, value);
}

// Text1's starting text. Form2Add treats a box still holding only this prefix as empty.
std::string WindowsFolderPrefix(const ExitApp& app) {
  return app.WindowsDirectory + "\\";
}

// ---- Form2: the choice, and the watch-out list's entry.

void Form2Load(ExitApp& app) {
  // Runs only on the first display of Form2 in a run. After an add, Form2Add puts the prefix back
  // itself.
  app.Form2["Text1"].text = WindowsFolderPrefix(app);
  app.Form2["Label3"].text = "";
}

// Buttons 0, 1 and 2 become choices 1, 2 and 3. A nonzero choice ends the wait in
// RunOptionalFilesDialog. The list is emptied here because Form3Activate only appends, so a second
// view would otherwise show each slot twice.
void Form2Choice(ExitApp& app, int index) {
  app.Form3["List1"].items.clear();
  app.Form3["List1"].listIndex = -1;
  app.OptionalChoice = static_cast<int16_t>(index + 1);
  app.ui.Hide(app.Form2);
}

void Form2ViewWatchOutList(ExitApp& app) {
  app.Step("open the watch-out list", [&] {
    if (FileExists(app, kWatchOutList))
      StartProgram(app, app.WindowsDirectory + "\\Notepad.exe " + kWatchOutList,
                   platform::kShowNormalFocus);
  });
}

// Adds the typed path to the watch-out list unless a line of it already matches without regard to
// case. An empty box, or one holding only the Windows folder prefix, does nothing.
void Form2Add(ExitApp& app) {
  platform::Control& text1 = app.Form2["Text1"];
  platform::Control& label3 = app.Form2["Label3"];
  const std::string entry = text1.text;
  if (entry.empty() || entry == WindowsFolderPrefix(app)) return;
  // One line of the list names one path: a text that would break into several lines is refused.
  if (HasControlCharacters(entry)) {
    label3.text = "A path cannot hold line breaks or other control characters";
    app.ui.Update(app.Form2);
    return;
  }
  app.Step("add to the watch-out list", [&] {
    if (FileExists(app, kWatchOutList)) {
      const std::string content = ReadTextFile(app, kWatchOutList);
      std::size_t start = 0;
      // Splits on CR, LF or CR LF. After each line at most one CR and then one LF are skipped, so
      // A\r\nB gives the lines A and B. A blank line from a double break is empty and never
      // matches the non-empty entry.
      while (start < content.size()) {
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) end = content.size();
        const std::string_view line(content.data() + start, end - start);
        start = end;
        if (start < content.size() && content[start] == '\r') ++start;
        if (start < content.size() && content[start] == '\n') ++start;
        app.ui.DoEvents();
        if (SameTextNoCase(line, entry)) {
          app.MsgBox(entry + " is already in the list of file to watch out for.");
          label3.text = "";
          text1.text = WindowsFolderPrefix(app);
          app.ui.Update(app.Form2);
          return;
        }
      }
    }
    std::string line = entry + "\r\n";
    // A list whose last line has no line break would have the new path joined to it.
    if (FileExists(app, kWatchOutList)) {
      const std::string old = ReadTextFile(app, kWatchOutList);
      // For old text A\r\nB the written text is \r\n, then the entry, then \r\n, so B keeps its
      // own line.
      if (!old.empty() && old.back() != '\n' && old.back() != '\r') line = "\r\n" + line;
    }
    AppendTextFile(app, kWatchOutList, line);
    label3.text = entry + " has been successfully added";
    text1.text = WindowsFolderPrefix(app);
    app.ui.Update(app.Form2);
  });
}

// ---- Form3: the list of slots, and the sizes of the one clicked.

void Form3Activate(ExitApp& app) {
  // Adds slots 1 to SET in order, empty ones too, so row i stands for slot i+1. Form3ListClick
  // relies on this when it reads the size key A(i+1).
  int count = 0;
  app.Step("length of the optional files list",
           [&] { count = ReadProfileNumber(app, settings::kFile, section::kOther, key::kSet); });
  platform::Control& list = app.Form3["List1"];
  for (int n = 1; n <= count; ++n) {
    list.items.push_back(Slot(app, std::to_string(n)));
    app.ui.DoEvents();
  }
  app.ui.Update(app.Form3);
}

void Form3ListClick(ExitApp& app) {
  platform::Control& list = app.Form3["List1"];
  const int index = list.listIndex;
  // listIndex is -1 when nothing is selected, as Form2Choice leaves it.
  if (index < 0 || index >= static_cast<int>(list.items.size())) return;
  const std::string path = list.items[static_cast<std::size_t>(index)];
  if (path.empty()) return;
  app.Step("sizes of an optional file", [&] {
    // The present size comes from the file itself and the original size from the slot's record. A
    // path the search no longer finds shows missing File.
    const bool found = !DirSearch(app, path).empty();
    app.Form3["Label5"].text = found ? std::to_string(FileLen(app, path)) : "missing File";
    app.Form3["Label3"].text = Slot(app, "A" + std::to_string(index + 1));
  });
  app.ui.Update(app.Form3);
}

// Records the file in slot j; false when the file cannot be watched.
bool RecordInSlot(ExitApp& app, int slot, const std::string& path) {
  // A failing step gives false, which AddOptionalFile reports as the file being in use. FailStep
  // makes a path with control characters fail the same way, before any attribute is changed.
  return app.Step("record an optional file", [&] {
    if (HasControlCharacters(path)) FailStep("a path with control characters");
    SetAttr(app, path, kArchiveOnly);
    const uint64_t size = FileLen(app, path);
    app.Form1["Label1"].text = "Optional Files Added";
    // The slot, its size and the list's length in one write of the file.
    std::vector<platform::ProfileWrite> writes = {
        {section::kOther, std::to_string(slot), path},
        {section::kOther, "A" + std::to_string(slot), std::to_string(size)}};
    const int16_t set = ReadProfileNumber(app, settings::kFile, section::kOther, "SET");
    // SET grows only when the slot filled is at or past it. With slots 1 to 3 full and SET 3,
    // filling slot 4 writes SET 4, while refilling a cleared slot 1 leaves SET as it is.
    if (set <= slot) writes.push_back({section::kOther, "SET", std::to_string(set + 1)});
    WriteProfileTexts(app, settings::kFile, writes);
  });
}

}  // namespace

void BuildOptionalFilesForms(ExitApp& app) {
  platform::Window& f2 = app.Form2;
  f2.caption = "Keepora 2001";
  f2.width = 5880;
  f2.height = 4545;
  f2.controlBox = false;
  f2.minButton = false;
  f2.maxButton = false;
  // Cleared first, so the form holds only the controls added here.
  f2.controls.clear();
  {
    auto& c = f2.Add("Label1", ControlKind::Label,
                     "What would you like to do with the Optional Files", 240, 240, 5415, 495);
    c.align = platform::Control::Align::Center;
    c.fontSize = 12;
  }
  // Command1(0) to Command1(2) pick the optional-files action. Command3, also labelled View List,
  // opens the watch-out list instead.
  const char* choices[] = {"View List", "Add To List", "Cancel"};
  for (int i = 0; i < 3; ++i) {
    auto& c = f2.Add("Command1(" + std::to_string(i) + ")", ControlKind::Button, choices[i],
                     240 + 1920 * i, 960, 1575, 375);
    c.onClick = [&app, i] { Form2Choice(app, i); };
  }
  f2.Add("Label4", ControlKind::Label,
         "You can add files that you want Keepora to look for. Know Virus and Trogan files should "
         "be listed here",
         240, 1560, 5415, 855)
      .fontSize = 12;
  f2.Add("Command3", ControlKind::Button, "View List", 1560, 2280, 3615, 375).onClick = [&app] {
    Form2ViewWatchOutList(app);
  };
  f2.Add("Command2", ControlKind::Button, "ADD", 480, 2760, 735, 375).onClick = [&app] {
    Form2Add(app);
  };
  f2.Add("Text1", ControlKind::TextBox, "", 1560, 2760, 3615, 375);
  f2.Add("Label2", ControlKind::Label,
         "Enter the path and file name of the file you want to watch out for. Example: "
         "C:\\Windows\\System\\xplugin.dll",
         240, 3240, 5415, 495);
  f2.Add("Label3", ControlKind::Label, "", 360, 3960, 5175, 375);

  platform::Window& f3 = app.Form3;
  f3.caption = "Keepora 2001";
  f3.width = 4680;
  f3.height = 4305;
  f3.controlBox = false;
  f3.minButton = false;
  f3.maxButton = false;
  f3.controls.clear();
  f3.Add("Label1", ControlKind::Label, "Optional Files List", 1200, 120, 1815, 375).fontSize = 9.75;
  f3.Add("Label6", ControlKind::Label, "Click on the file you want to know about", 600, 600, 3495,
         255)
      .align = platform::Control::Align::Center;
  f3.Add("List1", ControlKind::ListBox, "", 120, 840, 4455, 2010).onClick = [&app] {
    Form3ListClick(app);
  };
  f3.Add("Label2", ControlKind::Label, "Original Size", 720, 2880, 1095, 255);
  f3.Add("Label4", ControlKind::Label, "Present Size", 3000, 2880, 1095, 255);
  // Label3 shows the recorded size and Label5 the present size, as Form3ListClick fills them.
  for (const auto& [name, left] : {std::pair{"Label3", 480}, std::pair{"Label5", 2760}}) {
    auto& c = f3.Add(name, ControlKind::Label, "", left, 3240, 1455, 255);
    c.bordered = true;
    c.align = platform::Control::Align::Center;
  }
  // Hiding Form3 is what ends RunOptionalFilesDialog's wait on it.
  f3.Add("Command1", ControlKind::Button, "Finished", 1560, 3720, 1455, 495).onClick = [&app] {
    app.ui.Hide(app.Form3);
  };
}

void RunOptionalFilesDialog(ExitApp& app) {
  // Cleared before the wait, so a choice left from an earlier opening does not end it at once.
  app.OptionalChoice = 0;
  app.ui.Hide(app.Form1);
  if (!app.Form2Loaded) {
    app.Form2Loaded = true;
    Form2Load(app);
  }
  app.ui.Show(app.Form2);
  app.ui.WaitOn(app.Form2, [&] { return app.OptionalChoice != 0; });
  if (app.Form2.visible) app.ui.Hide(app.Form2);
  // Choice 3, Cancel, falls to the default and only returns to Form1.
  switch (app.OptionalChoice) {
    case 2:
      app.Step("add an optional file", [&] { AddOptionalFile(app); });
      break;
    case 1:
      if (Slot(app, key::kSet).empty()) {
        app.MsgBox("There are no optional files to view", Buttons::OK, Icon::None, kVelmora);
      } else {
        // Form3 is shown before Form3Activate fills its list.
        app.ui.Show(app.Form3);
        Form3Activate(app);
        app.ui.WaitOn(app.Form3, [&] { return !app.Form3.visible; });
      }
      break;
    default:
      break;
  }
  app.ui.Show(app.Form1);
  ActivateForm1(app);
}

// The chosen path is upper-cased, checked against every slot, then written to the first empty
// slot, so a slot cleared by CheckOptionalFiles is reused before a later one.
void AddOptionalFile(ExitApp& app) {
  const platform::FileDialogAnswer chosen =
      app.ui.OpenFileDialog("Locate a file you want to monitor", "", app.CommonDialogFlags);
  // A cancelled dialog or an empty path adds nothing.
  if (chosen.kind != platform::FileDialogAnswer::Chosen || chosen.path.empty()) return;
  const std::string path = UpperCase(chosen.path);

  for (int k = 0; k <= kSlots; ++k) {
    if (UpperCase(Slot(app, std::to_string(k))) == path) {
      app.MsgBox("This file is already being verified by Velmora Utilities", Buttons::OK,
                 Icon::None, kVelmora);
      return;
    }
  }
  for (int j = 1; j <= kSlots; ++j) {
    app.ui.DoEvents();
    if (!Slot(app, std::to_string(j)).empty()) continue;
    if (RecordInSlot(app, j, path)) {
      app.MsgBox(path + " has been added to the Optional Files List", Buttons::OK, Icon::None,
                 kVelmora);
    } else {
      app.MsgBox("You can not monitor " + path + " it is in use!", Buttons::OK, Icon::None,
                 kVelmora);
    }
    // Returns after the first empty slot whether or not the record worked. The no-room message is
    // reached only when slots 1 to 10 are all filled.
    return;
  }
  app.MsgBox(
      "There is no more room in the Optional Files List. You will need to edit the Keepora.ini "
      "file.",
      Buttons::OK, Icon::None, kVelmora);
}

void CheckOptionalFiles(ExitApp& app) {
  // Reset on each run. A missing file sets 2, and a changed size sets 1 unless a file is already
  // missing, so 2 wins over 1 whatever the order. PresentExitDialog shows 1 as changed and turns
  // it into 3.
  app.OptionalState = 0;
  for (int k = 1; k <= kCheckedSlots; ++k) {
    const std::string slot = std::to_string(k);
    const std::string sizeKey = "A" + slot;
    app.Step("optional file " + slot, [&] {
      const std::string path = Slot(app, slot);
      const std::string recorded = Slot(app, sizeKey);
      if (path.empty()) return;
      app.Step("attributes of optional file " + slot, [&] { SetAttr(app, path, kArchiveOnly); });
      if (DirSearch(app, path).empty()) {
        app.OptionalState = 2;
        app.MsgBox(
            "The file " + path + " is missing. You should abort shut down and find the file!",
            Buttons::OK, Icon::Critical, kVelmora);
        if (app.MsgBox(
                "Would you like Velmora Utilities to remove it from the Optional Files List?",
                Buttons::YesNo, Icon::None, kVelmora) == Answer::Yes) {
          // Both keys of the slot are blanked but SET is not lowered, so Form3 keeps an empty row
          // for the slot and AddOptionalFile can fill it again.
          WriteProfileTexts(app, settings::kFile,
                            {{section::kOther, slot, ""}, {section::kOther, sizeKey, ""}});
          app.MsgBox(path + " has been removed from the Optional Files List.", Buttons::OK,
                     Icon::None, kVelmora);
        }
        return;
      }
      const std::string size = std::to_string(FileLen(app, path));
      // Sizes are compared as decimal text, so a recorded 1024 and a file of 1024 bytes match. A
      // blank recorded size never matches.
      if (size == recorded) return;
      if (app.OptionalState != 2) app.OptionalState = 1;
      if (app.MsgBox("The file " + path +
                         " has been changed.  You should abort Shut down and check the file; or do "
                         "you want Keepora 2001 to update this information?",
                     Buttons::YesNo, Icon::Critical, kVelmora) == Answer::Yes) {
        // Only the size is rewritten and the path stays, so the next run compares against the new
        // size.
        WriteSlot(app, sizeKey, size);
        app.MsgBox(path + " has been updated.", Buttons::OK, Icon::None, kVelmora);
      }
    });
  }
}

}  // namespace keepora::exitguard
