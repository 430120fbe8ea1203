// The boot records: what the system looks like at this boot, for the change detection at the end
// of the boot, the change report and the checks of Exit. The start-up entries and the folder
// counts go to [System Check], the sizes of the start-up files to [LOG], and every file of the
// System folder, the Windows folder and C:\ to the listing C:\KEEPORA\Keepora.sys.
#include <cstdint>
#include <string>

#include "Safe/Stages.h"
#include "common/FileOperations.h"
#include "common/GeneralApi.h"
#include "common/Getuse.h"
#include "common/Registry.h"
#include "common/Settings.h"
#include "platform/FileSystem.h"

namespace keepora::safe {

namespace {

namespace key = settings::key;
namespace section = settings::section;

constexpr const char* kListingFile = "C:\\KEEPORA\\Keepora.sys";
constexpr const char* kCurrentVersion = "software\\microsoft\\windows\\currentversion\\";

void WriteSetting(SafeApp& app, const char* sectionName, const char* keyName,
                  const std::string& value) {
  WriteProfileText(app, settings::kFile, sectionName, keyName, value);
}

// The wait window's pictures lie on one spot; a missing one is simply not switched.
void ShowPicture(SafeApp& app, const char* hide, const char* show) {
  if (platform::Control* c = app.Form2.Find(hide)) c->visible = false;
  if (platform::Control* c = app.Form2.Find(show)) c->visible = true;
  app.ui.Update(app.Form2);
}

enum class Base { Windows, System, Root };

struct SizeRecord {
  const char* key;
  Base base;
  const char* name;
  bool notOnMe;  // not measured when WindowsVersion is "4.90"
  bool meOnly;   // measured only when WindowsEdition is "ME"
};

// In the order they are taken.
constexpr SizeRecord kSizeRecords[] = {
    {key::kLogSystemIni, Base::Windows, "System.ini", false, false},
    {key::kLogWinIni, Base::Windows, "Win.ini", false, false},
    {key::kLogWinCom, Base::Windows, "Win.com", false, false},
    {key::kLogHimem, Base::Windows, "Himem.sys", false, false},
    {key::kLogIfshlp, Base::Windows, "Ifshlp.sys", false, false},
    {key::kLogVmm32, Base::System, "vmm32.vxd", false, false},
    {key::kLogCommand, Base::Root, "Command.com", false, false},
    {key::kLogAutoexec, Base::Root, "Autoexec.bat", false, false},
    {key::kLogConfig, Base::Root, "Config.sys", false, false},
    {key::kLogDblbuff, Base::Windows, "Dblbuff.sys", false, false},
    {key::kLogMsdos, Base::Root, "Msdos.sys", false, false},
    {key::kLogIo, Base::Root, "Io.sys", false, false},
    {key::kLogDrvspace, Base::Root, "Drvspace.bin", true, false},
    {key::kLogDblspace, Base::Root, "Dblspace.ini", true, false},
    {key::kLogUserDat, Base::Windows, "User.dat", false, false},
    {key::kLogSystemDat, Base::Windows, "System.dat", false, false},
    {key::kLogClassesDat, Base::Windows, "Classes.dat", false, true},
};

std::string PathOf(const SafeApp& app, const SizeRecord& record) {
  switch (record.base) {
    case Base::Windows:
      return app.WindowsDirectory + "\\" + record.name;
    case Base::System:
      return app.SystemDirectory + "\\" + record.name;
    case Base::Root:
      break;
  }
  return std::string("C:\\") + record.name;
}

// The file list pointed at one folder, and the lines of its files in the listing. The list is
// walked a file at a time: each line goes to the listing file as it is made, and no folder's
// entries are ever held.
class FolderListing {
 public:
  FolderListing(SafeApp& app, std::string folder) : app_(app), folder_(std::move(folder)) {}

  // Points the file list at the folder ("*.*", hidden and system files included) and yields.
  size_t Refresh() {
    count_ = CountFolderFiles(app_, folder_);
    app_.ui.DoEvents();
    return count_;
  }
  size_t Count() const { return count_; }

  // One line per listed file: its path (short when asked), a comma and its size.
  template <class OnLine>
  void WriteLines(platform::FileWriter& writer, bool shortPaths, OnLine onLine) {
    if (!writer.IsOpen()) FailStep("the listing file is not open");
    std::string prefix = folder_;
    if (shortPaths) {
      if (auto shortFolder = app_.machine.files().ShortPathOf(folder_)) prefix = *shortFolder;
    }
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    std::string line;
    size_t position = 0;
    ForEachFolderFile(app_, folder_, [&](const platform::FileInfo& file) {
      line.assign(prefix);
      line += shortPaths && !file.shortName.empty() ? file.shortName : file.name;
      line += ',';
      line += std::to_string(file.size);
      line += "\r\n";
      if (platform::Status written = writer.Write(line); !written)
        FailStep("cannot write the listing: " + written.error().message);
      app_.ui.DoEvents();
      onLine(position++);
    });
  }

 private:
  SafeApp& app_;
  std::string folder_;
  size_t count_ = 0;
};

}  // namespace

void RecordStartupEntries(SafeApp& app) {
  // A Startup folder that cannot be found counts 0 files, which is also what Exit's file list
  // counts for it.
  size_t startupCount = 0;
  app.Step("Startup folder", [&] {
    const std::string folder = ReadRegistryValue(
        app, kHkeyCurrentUser,
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "startup");
    if (!folder.empty()) startupCount = CountFolderFiles(app, folder);
  });

  app.Step("record EXE", [&] {
    WriteSetting(app, section::kSystemCheck, key::kExe,
                 ReadRegistryValue(app, kHkeyClassesRoot, "exefile\\shell\\open\\command", ""));
  });
  app.Step("record Shell", [&] {
    WriteSetting(app, section::kSystemCheck, key::kShell,
                 ReadProfileText(app, app.WindowsDirectory + "\\System.ini", "boot", "Shell"));
  });
  app.Step("record StartMenuCount", [&] {
    WriteSetting(app, section::kSystemCheck, key::kStartMenuCount, std::to_string(startupCount));
  });
  app.Step("record Runini", [&] {
    WriteSetting(app, section::kSystemCheck, key::kRunIni,
                 ReadProfileText(app, app.WindowsDirectory + "\\Win.ini", "windows", "Run"));
  });
  const std::string run = std::string(kCurrentVersion) + "Run";
  const std::string services = std::string(kCurrentVersion) + "RunServices";
  app.Step("record LocalRun", [&] {
    WriteSetting(app, section::kSystemCheck, key::kLocalRun,
                 CountRegistryValues(app, kHkeyLocalMachine, run));
  });
  app.Step("record UserRun", [&] {
    WriteSetting(app, section::kSystemCheck, key::kUserRun,
                 CountRegistryValues(app, kHkeyCurrentUser, run));
  });
  app.Step("record LocalServices", [&] {
    WriteSetting(app, section::kSystemCheck, key::kLocalServices,
                 CountRegistryValues(app, kHkeyLocalMachine, services));
  });
  app.Step("record UserServices", [&] {
    WriteSetting(app, section::kSystemCheck, key::kUserServices,
                 CountRegistryValues(app, kHkeyCurrentUser, services));
  });
}

void RecordFileState(SafeApp& app) {
  platform::UserInterface& ui = app.ui;
  platform::FileSystem& files = app.machine.files();

  app.Step("show the wait window", [&] {
    ui.SetPointer(platform::Pointer::Hourglass);
    ui.Show(app.Form2);
    SetTopmost(app, app.Form2, -1);
  });

  // The last listing stays whole until the new one is complete: the writer below makes the new
  // one beside it and puts it in its place in one step when it is closed.

  app.Step("wait a second", [&] { WaitSeconds(app, 1); });

  app.Step("record the date",
           [&] { WriteSetting(app, section::kLog, key::kLogDate, app.TodayText()); });
  app.Step("record the time",
           [&] { WriteSetting(app, section::kLog, key::kLogTime, app.TimeText()); });

  // A start-up file that cannot be measured (it is missing) is recorded as empty: the change
  // detection then sees it differ from its saved size, and Exit tells the user that the size
  // could not be read at boot.
  for (const SizeRecord& record : kSizeRecords) {
    if (record.notOnMe && app.WindowsVersion == "4.90") continue;
    if (record.meOnly && app.WindowsEdition != "ME") continue;
    app.Step(std::string("record the size of ") + record.key, [&] {
      const platform::Result<uint64_t> size = files.FileLength(PathOf(app, record));
      WriteSetting(app, section::kLog, record.key, size ? std::to_string(*size) : "");
    });
  }

  size_t systemCount = 0;
  size_t windowsCount = 0;
  size_t rootCount = 0;
  bool shortPaths = false;
  platform::FileWriter writer;

  FolderListing systemFolder(app, app.SystemDirectory);
  app.Step("count the System folder", [&] {
    systemCount = systemFolder.Refresh();
    WriteSetting(app, section::kSystemCheck, key::kCountSystem, std::to_string(systemCount));
  });
  app.Step("read ShortName", [&] {
    shortPaths =
        ReadProfileText(app, settings::kFile, section::kSystemCheck, key::kShortName) == "1";
  });
  app.Step("list the System folder", [&] {
    if (platform::Status opened = writer.Open(files, app.machine.clock(), kListingFile); !opened)
      FailStep("cannot create the listing: " + opened.error().message);
    systemFolder.WriteLines(writer, shortPaths, [](size_t) {});
  });

  FolderListing windowsFolder(app, app.WindowsDirectory);
  app.Step("list the Windows folder", [&] {
    windowsCount = windowsFolder.Refresh();
    WriteSetting(app, section::kSystemCheck, key::kCountWindows, std::to_string(windowsCount));
    ShowPicture(app, "Image1(0)", "Image1(1)");
    // The last picture comes at a third of the list, only when the count divides by three.
    windowsFolder.WriteLines(writer, shortPaths, [&](size_t position) {
      if (static_cast<uint64_t>(position) * 3 == windowsCount)
        ShowPicture(app, "Image1(1)", "Image1(2)");
    });
  });

  FolderListing rootFolder(app, "C:\\");
  app.Step("list the root folder", [&] {
    rootCount = rootFolder.Refresh();
    WriteSetting(app, section::kSystemCheck, key::kCountRoot, std::to_string(rootCount));
    rootFolder.WriteLines(writer, shortPaths, [](size_t) {});
  });

  app.Step("close the listing", [&] {
    if (platform::Status closed = writer.Commit(); !closed)
      FailStep("cannot close the listing: " + closed.error().message);
  });
  app.Step("record the total count", [&] {
    WriteSetting(app, section::kLog, key::kLogCount,
                 std::to_string(systemCount + windowsCount + rootCount));
  });

  app.Step("hide the wait window", [&] {
    SetTopmost(app, app.Form2, 0);
    ui.Hide(app.Form2);
    ui.DoEvents();
  });
}

}  // namespace keepora::safe
