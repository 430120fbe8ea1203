// The MS-DOS programs the recovery kit runs, gathered into C:\Keepora from the Windows command
// folder at set-up. Attrib.exe missing on Windows 98 or ME is taken from the installation cabinet
// the user points at; the product's own cabinet Mva.dll is unpacked alongside.
#include <string>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/Getuse.h"

namespace keepora::safe {

namespace {

constexpr const char* kCaption = "Keepora 2001";
constexpr const char* kStore = "C:\\Keepora\\";
// The file dialog hides its read-only check box.
constexpr int kHideReadOnly = 0x4;

std::string MissingToolMessage(const std::string& tool) {
  return "The file " + tool +
         " is not in the Command folder, replace the file and then restart Keepora 2001";
}

std::string RestartMessage(const std::string& cabinet) {
  return "You will need to restart Keepora when you have the file " + cabinet + " available.";
}

[[noreturn]] void EndWith(SafeApp& app, const std::string& message) {
  app.MsgBox(message, Buttons::OK, Icon::None, kCaption);
  app.EndProgram();
}

// Copies a required tool from the command folder into the store, or ends set-up.
void RequireTool(SafeApp& app, const std::string& tool) {
  const std::string source = app.WindowsDirectory + "\\Command\\" + tool;
  if (!FileExists(app, source)) EndWith(app, MissingToolMessage(tool));
  app.Step("copy " + tool, [&] { FileCopy(app, source, kStore + tool); });
}

// Attrib.exe out of the boot-disk cabinet Ebd.cab inside the installation cabinet chosen.
void ExtractAttrib(SafeApp& app, const std::string& cabinet) {
  // The chosen path is quoted whole, so that a folder with blanks stays one argument.
  app.Step("extract Ebd.cab", [&] {
    RunAndWait(app, "C:\\Keepora\\Extract.exe /Y /L C:\\Keepora \"" + cabinet + "\" Ebd.cab",
               platform::kShowHide);
  });
  app.Step("wait a second", [&] { WaitSeconds(app, 1); });
  app.Step("extract Attrib.exe", [&] {
    RunAndWait(app, "C:\\Keepora\\Extract.exe /Y /L C:\\Keepora C:\\Keepora\\Ebd.cab Attrib.exe",
               platform::kShowHide);
  });
}

// Windows 98 takes Attrib.exe from Base4.cab, ME from Base2.cab; the question names Base2.cab on
// both, as it always has.
void AttribFromCabinet(SafeApp& app, const std::string& cabinetName,
                       const std::string& cancelledCabinet) {
  if (app.MsgBox("Keepora will need to extract the file Attrib.exe from you Windows installation "
                 "files. Please insert your Windows CD into your CD-ROM, or if your installation "
                 "files are on your hard drive please point Keepora to them so it can find the "
                 "file Base2.cab.",
                 Buttons::OKCancel, Icon::None, kCaption) == Answer::Cancel)
    EndWith(app, RestartMessage(cancelledCabinet));
  const platform::FileDialogAnswer chosen =
      app.ui.OpenFileDialog("Keepora Setup", cabinetName, kHideReadOnly);
  // No file chosen: the dialog's file title is empty.
  const bool noFile = chosen.kind == platform::FileDialogAnswer::NoFile ||
                      (chosen.kind == platform::FileDialogAnswer::Chosen && chosen.path.empty());
  if (noFile) EndWith(app, RestartMessage("Base2.cab"));
  if (chosen.kind == platform::FileDialogAnswer::Cancelled)
    EndWith(app, RestartMessage(cancelledCabinet));
  ExtractAttrib(app, chosen.path);
}

void GatherAttrib(SafeApp& app) {
  const std::string source = app.WindowsDirectory + "\\Command\\Attrib.exe";
  if (FileExists(app, source)) {
    app.Step("copy Attrib.exe", [&] { FileCopy(app, source, "C:\\Keepora\\Attrib.exe"); });
    return;
  }
  if (app.WindowsVersion == "4.00") EndWith(app, MissingToolMessage("Attrib.exe"));
  if (app.WindowsVersion == "4.10") AttribFromCabinet(app, "Base4.cab", "Base4.cab");
  if (app.WindowsVersion == "4.90") AttribFromCabinet(app, "Base2.cab", "Base2.cab");
}

}  // namespace

void GatherDosToolsFirstPart(SafeApp& app) {
  RequireTool(app, "Extract.exe");
  GatherAttrib(app);
  for (const char* tool : {"Find.exe", "Choice.com", "More.com", "Edit.com"})
    RequireTool(app, tool);
  // The product's cabinet unpacks beside the rest of set-up; nothing waits for it.
  app.Step("unpack Mva.dll", [&] {
    StartProgram(app, "C:\\Keepora\\Extract.pif /E /Y /L C:\\Keepora C:\\Keepora\\Mva.dll",
                 platform::kShowHide);
  });
  app.Step("copy Explorer.exe", [&] {
    FileCopy(app, app.WindowsDirectory + "\\Explorer.exe", "C:\\Keepora\\Explorer.exe");
  });
}

void GatherDosToolsSecondPart(SafeApp& app) {
  app.Step("copy Scanregw.exe", [&] {
    const std::string source = app.WindowsDirectory + "\\Scanregw.exe";
    if (FileExists(app, source)) FileCopy(app, source, "C:\\Keepora\\Scanregw.exe");
  });
  app.Step("copy Scanreg.exe", [&] {
    const std::string source = app.WindowsDirectory + "\\Command\\Scanreg.exe";
    if (FileExists(app, source)) FileCopy(app, source, "C:\\Keepora\\Scanreg.exe");
  });
}

}  // namespace keepora::safe
