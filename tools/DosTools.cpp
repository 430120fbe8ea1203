/*
 * Places the built-in DOS programs under their MS-DOS file names. kPlacements pairs each program
 * with a folder and a file name. DosToolBytes looks up a name's program bytes, and InstallDosTools
 * writes every built program into the machine's files and sets its time.
 */
#include "tools/DosTools.h"

#include <cctype>

#include "platform/Text.h"
#include "tools/dos/DosPrograms.h"

namespace keepora::tools {

namespace {

// An empty folder puts the file in the Windows folder's COMMAND subfolder; any other folder is
// used as given.
struct Placement {
  const char* program;  // source name in tools/dos
  const char* folder;   // "" = the Windows command folder
  const char* name;
};

// A .COM image runs under an .EXE name too: MS-DOS goes by the file's first bytes, not its name.
constexpr Placement kPlacements[] = {
    {"choice", "", "CHOICE.COM"},
    {"attrib", "", "ATTRIB.EXE"},
    {"find", "", "FIND.EXE"},
    {"more", "", "MORE.COM"},
    {"edit", "", "EDIT.COM"},
    {"extract", "", "EXTRACT.EXE"},
    {"reboot", "C:\\Keepora", "Reboot.com"},
};

}  // namespace

// Names are compared in ASCII upper case, so extract.exe finds EXTRACT.EXE; a name not placed, or
// a program not built, gives fallback.
std::string DosToolBytes(const std::string& fileName, std::string fallback) {
  for (const auto& place : kPlacements) {
    if (platform::AsciiUpper(place.name) != platform::AsciiUpper(fileName)) continue;
    if (const DosProgram* program = FindDosProgram(place.program))
      return std::string(program->bytes);
  }
  return fallback;
}

platform::Status InstallDosTools(platform::FileSystem& files, const std::string& windowsDirectory,
                                 const platform::DateTime& commandTime,
                                 const platform::DateTime& productTime) {
  for (const auto& place : kPlacements) {
    const DosProgram* program = FindDosProgram(place.program);
    // A program that was not built is skipped, not an error.
    if (!program) continue;
    const bool command = place.folder[0] == '\0';
    const std::string path =
        (command ? windowsDirectory + "\\COMMAND" : std::string(place.folder)) + "\\" + place.name;
    // The first failed write or time change stops the install, and files already written stay;
    // command-folder files get commandTime, the others productTime.
    if (auto status = files.WriteFile(path, program->bytes); !status.ok()) return status;
    if (auto status = files.SetFileTime(path, command ? commandTime : productTime); !status.ok())
      return status;
  }
  return {};
}

}  // namespace keepora::tools
