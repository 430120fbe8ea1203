/*
 * Carries out Save Current Files on a Machine. On Windows 95 it first copies System.dat and
 * User.dat over their .da0 files. Then it copies each sized store entry from its live source to
 * its store path and records the target's size in the settings file. At the end it records the
 * size of Vmm32.vxd, the date and the backup-done flag there. A failed copy is reported on err and
 * sets the status to 1, and the remaining copies still go on.
 */
#include "tools/SaveCurrentFiles.h"

#include <ostream>
#include <string>

#include "Safe/BackupStore.h"
#include "common/Settings.h"

namespace keepora::tools {

namespace {

namespace key = settings::key;
namespace section = settings::section;
namespace store = safe::store;

// The attributes a protected store copy keeps between runs: archive, system, hidden and read-only.
constexpr uint32_t kProtected = platform::kAttrArchive | platform::kAttrSystem |
                                platform::kAttrHidden | platform::kAttrReadOnly;

// The file's length as decimal text, or an empty string when it cannot be read, and that empty
// string is then recorded as the size.
std::string SizeOf(platform::Machine& machine, const std::string& path) {
  auto length = machine.files().FileLength(path);
  return length ? std::to_string(*length) : std::string();
}

}  // namespace

int SaveCurrentFiles(platform::Machine& machine, std::ostream& out, std::ostream& err) {
  const platform::MachineFacts& facts = machine.Facts();
  const std::string edition = facts.Edition();
  platform::FileSystem& files = machine.files();
  platform::ProfileFiles& profiles = machine.profiles();
  int status = 0;

  // Windows 95 copies its live registry to System.da0 and User.da0 at every successful start, and
  // the saved copies are taken from those: the user saves in a session that Windows started.
  if (edition == "95") {
    for (const char* name : {"System", "User"}) {
      const std::string live = facts.windowsDirectory + "\\" + name + ".dat";
      const std::string da0 = facts.windowsDirectory + "\\" + name + ".da0";
      // The old attributes are read first so they can be put back. Setting archive alone before
      // the copy keeps a read-only .da0 from being refused.
      const auto attributes = files.GetAttributes(da0);
      if (attributes.ok()) (void)files.SetAttributes(da0, platform::kAttrArchive);
      if (platform::Status copied = files.CopyFile(live, da0); !copied.ok()) {
        err << "keepora-machine: cannot refresh " << da0 << ": " << copied.error().message << "\n";
        status = 1;
      }
      // Put back whether or not the copy worked; when the .da0 did not exist, no attributes are
      // set.
      if (attributes.ok()) (void)files.SetAttributes(da0, *attributes);
    }
  }

  // Each sized store entry of this edition, whose source path is resolved from the Windows and
  // system folders.
  for (const store::StoreCopy* copy : store::SizedCopies(edition)) {
    const std::string source =
        store::SourcePath(*copy, facts.windowsDirectory, facts.systemDirectory, edition);
    const std::string target = copy->Path();
    // An existing target is set to archive alone so that the copy can overwrite it.
    if (files.Stat(target).ok()) (void)files.SetAttributes(target, platform::kAttrArchive);
    if (platform::Status copied = files.CopyFile(source, target); !copied.ok()) {
      err << "keepora-machine: cannot save " << source << " as " << target << ": "
          << copied.error().message << "\n";
      status = 1;
    } else {
      out << "saved " << source << " as " << target << "\n";
    }
    // Protection is set again even after a failed copy.
    if (copy->protectedBetweenRuns) (void)files.SetAttributes(target, kProtected);
    // The size is read from the target as it now stands, so after a failed copy it is the older
    // copy's size, or empty.
    profiles.WriteString(settings::kFile, section::kFailSafe, copy->sizeKey,
                         SizeOf(machine, target));
  }
  profiles.WriteString(settings::kFile, section::kExtras, key::kVmmSize,
                       SizeOf(machine, facts.systemDirectory + "\\Vmm32.vxd"));
  // The backup date is the machine clock's time in the machine locale's short date form.
  profiles.WriteString(settings::kFile, section::kStart, key::kBDate,
                       machine.locale().FormatShortDate(machine.clock().Now()));
  // Only the result of this last write is checked.
  if (!profiles.WriteString(settings::kFile, section::kInstallLog, key::kBackupDone, "1")) {
    err << "keepora-machine: cannot write " << profiles.ResolveName(settings::kFile) << "\n";
    status = 1;
  }
  return status;
}

}  // namespace keepora::tools
