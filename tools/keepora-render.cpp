// keepora-render OUTDIR: draws every window of Safe and Exit and the standard boxes to PNG files,
// off the screen, as the window interface shows them.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Exit/ExitApp.h"
#include "Safe/SafeApp.h"
#include "Safe/Stages.h"
#include "platform/Machine.h"
#include "platform/ui/ScriptUi.h"
#include "platform/ui/WindowUi.h"
#include "tools/CommandLine.h"
#include "tools/MachineBuilder.h"

namespace fs = std::filesystem;
using namespace keepora;
using platform::Buttons;
using platform::Icon;

namespace {

// Lower-cases byte by byte for file names, e.g. program Exit and window Form1 give exit-form1.png.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A window worth a picture: it has a size, or a visible control with a place.
bool Drawable(const platform::Window& window) {
  // A window without a size is still drawn when one visible control has both a width and a height.
  if (window.width > 0 && window.height > 0) return true;
  for (const auto& c : window.controls)
    if (c.visible && c.width > 0 && c.height > 0) return true;
  return false;
}

// Holds the output folder and counts failed pictures; main returns 1 when any picture failed.
struct Renderer {
  fs::path out;
  int failures = 0;

  // A present error is printed and counted; otherwise the path of the written file is printed.
  void Report(const std::string& name, const std::optional<std::string>& error) {
    if (error) {
      std::cerr << name << ": " << *error << '\n';
      ++failures;
    } else {
      std::cout << (out / name).string() << '\n';
    }
  }

  // Windows with nothing to draw are reported on standard output and not counted as failures.
  void Windows(const std::string& program, Program& app) {
    for (platform::Window* window : app.Windows()) {
      const std::string name = Lower(program + "-" + window->name) + ".png";
      if (!Drawable(*window)) {
        std::cout << "(" << program << " " << window->name
                  << " has nothing to draw: no size and no visible control)\n";
        continue;
      }
      Report(name, platform::RenderWindowPng(*window, out / name));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: keepora-render OUTDIR\n"
      "Draws every window of Safe and Exit and the standard boxes to PNG files in OUTDIR.\n"
      "Options: -h, --help  this text;  --version  the version.\n";
  // Options are looked at only when there is exactly one argument; with any other count arg is
  // empty.
  const std::string arg = argc == 2 ? argv[1] : "";
  if (arg == "--help" || arg == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (arg == "--version") {
    std::cout << tools::VersionLine("keepora-render");
    return 0;
  }
  // Any other option is a mistake, not a folder: "./-x" names a folder of that name.
  if (argc != 2 || (arg.size() > 1 && arg[0] == '-')) {
    // A wrong command line exits with status 2.
    std::cerr << kUsage;
    return 2;
  }
  // Checked before anything is created on disk.
  if (!platform::WindowUiBuilt()) {
    std::cerr << *platform::WindowUiUnavailable() << '\n';
    return 2;
  }
  // Off the screen, whatever display there is.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // argv[1] exists here because argc is 2.
  Renderer r{argv[1]};
  std::error_code ec;
  // An existing folder is accepted; only an error code stops the run.
  fs::create_directories(r.out, ec);
  if (ec) {
    std::cerr << "cannot create " << r.out.string() << ": " << ec.message() << '\n';
    return 2;
  }

  // A fresh Windows 98 machine for the programs and the file dialog, removed afterwards.
  fs::path temp = fs::temp_directory_path() / ("keepora-render-" + std::to_string(getpid()));
  // The folder name carries the process id, so two runs at once do not share a machine.
  if (auto made = tools::CreateMachine(temp, tools::MachineSpec{}); !made) {
    std::cerr << "cannot create a machine to draw from: " << made.error().message << '\n';
    return 1;
  }
  {
    // This scope ends before the folder is removed, so the machine and both programs are gone by
    // then.
    auto machine = platform::Machine::Open(temp);
    if (!machine) {
      std::cerr << machine.error().message << '\n';
      // The temporary machine is removed on this error path too.
      fs::remove_all(temp, ec);
      return 1;
    }
    // What ScriptUi writes goes into this stream, which is never read.
    std::ostringstream unused;
    platform::ScriptUi ui({}, unused);
    {
      // The windows as their programs fill them before showing them.
      safe::SafeApp app(**machine, ui, "");
      // The tip text is fixed, so the picture always shows the same tip.
      safe::BuildTipWindow(app);
      if (auto* tip = app.frmTip.Find("TipText"))
        tip->text = "Save your current files after you install new hardware or software.";
      r.Windows("Safe", app);
    }
    {
      exitguard::ExitApp app(**machine, ui, "");
      platform::Window& dialog = app.Form1;
      // Set only when all three controls exist; otherwise the form is drawn as it stands.
      if (dialog.Find("Label1") && dialog.Find("Label2") && dialog.Find("Image1(0)")) {
        dialog["Label1"].text = "Optional files appear OK";
        dialog["Label2"].text = "System files appear OK";
        dialog["Image1(0)"].visible = true;
      }
      r.Windows("Exit", app);
      // A second picture of the same dialog, with the text and icons changed to show changed
      // files.
      if (dialog.Find("Image1(2)")) {
        dialog["Label2"].text = "System files changed!";
        dialog["Image1(0)"].visible = false;
        dialog["Image1(2)"].visible = true;
        r.Report("exit-form1-red.png",
                 platform::RenderWindowPng(dialog, r.out / "exit-form1-red.png"));
      }
    }

    // The boxes: each icon and button set, with texts the programs show.
    r.Report("box-critical.png", platform::RenderMessageBoxPng(
                                     "The file C:\\WINDOWS\\SYSTEM.INI is missing!", Buttons::OK,
                                     Icon::Critical, "Keepora 2001", r.out / "box-critical.png"));
    r.Report("box-exclamation.png",
             platform::RenderMessageBoxPng(
                 "The original Registry is missing. If you installed a different version of "
                 "Windows you will need to reinstall the Keepora 2001 again.",
                 Buttons::OK, Icon::Exclamation, "Keepora 2001", r.out / "box-exclamation.png"));
    r.Report("box-information.png",
             platform::RenderMessageBoxPng("Your system files appear OK.\rNo changes were found.",
                                           Buttons::OK, Icon::Information, "Keepora 2001",
                                           r.out / "box-information.png"));
    r.Report("box-question.png", platform::RenderMessageBoxPng(
                                     "Would you like to abort shut down?", Buttons::YesNo,
                                     Icon::Question, "Keepora 2001", r.out / "box-question.png"));
    r.Report("box-okcancel.png",
             platform::RenderMessageBoxPng(
                 "A system file appears to have been corrupted. You can check all system files "
                 "sizes by clicking on Backup File Report. Do not save files until all zero byte "
                 "files have been replaced!",
                 Buttons::OKCancel, Icon::None, "Keepora 2001", r.out / "box-okcancel.png"));
    r.Report(
        "box-yesnocancel.png",
        platform::RenderMessageBoxPng("Do you want Keepora to ask you again?", Buttons::YesNoCancel,
                                      Icon::None, "Safe", r.out / "box-yesnocancel.png"));
    r.Report("inputbox.png",
             platform::RenderInputBoxPng("Tell me the name you want to use for the backup file.",
                                         "Keepora 2001", "Backup.reg", r.out / "inputbox.png"));
    // The file dialog draws from the opened machine's own file system, starting in C:\WINDOWS.
    r.Report("filedialog.png", platform::RenderFileDialogPng(
                                   "Open", "All Files (*.*)|*.*|Cabinet Files (*.cab)|*.cab",
                                   &(*machine)->files(), "C:\\WINDOWS", r.out / "filedialog.png"));
  }
  // Removal errors are ignored and land in ec.
  fs::remove_all(temp, ec);
  // Returns 1 when any picture failed and 0 otherwise.
  return r.failures ? 1 : 0;
}
