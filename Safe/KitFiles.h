// The line lists of the MS-DOS recovery kit: one table per batch file, each line with the
// condition under which it is written, and markers such as <W> or <H> that stand for the facts of
// the machine at the time of writing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keepora::safe::kit {

// When a line of a table is written.
enum class When {
  Always,
  Edition95,
  Edition98,
  EditionME,
  NotEditionME,              // editions 95 and 98
  WindowsDirHidden,          // edition 98, Windows directory attributes exactly 18
  WindowsDirHiddenReadOnly,  // edition 98, Windows directory attributes exactly 19
  HostNotC,                  // the host drive letter is not "C"
  EditionMEWithClasses1st,   // edition ME and C:\Classes.1st exists
  VersionME,                 // Windows version string "4.90"
  VersionNotME,              // any other version string
};

struct KitLine {
  When when;
  std::string_view text;
};

// The facts a kit file is written from. Marker values are kept exactly as they go into a line.
struct KitFacts {
  std::string W;                                 // <W>: Windows directory, no trailing backslash
  std::string S;                                 // <S>: System directory, no trailing backslash
  std::string H;                                 // <H>: host drive letter, no colon
  std::string RS;                                // <RS>: live system registry file of the edition
  std::string RU;                                // <RU>: live user registry file of the edition
  std::string R;                                 // <R>: install-time registry file
  std::string P;                                 // <P>: Windows setup program
  std::string M;                                 // <M>: support e-mail address
  std::string edition = "98";                    // "95", "98" or "ME"
  std::string version;                           // "4.00", "4.10", "4.90"
  std::optional<uint32_t> windowsDirAttributes;  // none when they could not be read
  bool classes1stExists = false;
};

// The support address that the help screen names.
inline constexpr std::string_view kSupportAddress = "support@keepora.example";

// The tables.
std::span<const KitLine> LauncherBat();  // C:\Keepora.bat
std::span<const KitLine> KeeporaBat();   // C:\Keepora\Keepora.bat
std::span<const KitLine> Keepora1Bat();  // C:\Keepora\Keepora1.bat
std::span<const KitLine> OldRegBatFormA();
std::span<const KitLine> OldRegBatFormB();
std::span<const KitLine> WinstallBat();
std::span<const KitLine> ScanBat();
std::span<const KitLine> BootlogBat();
std::span<const KitLine> AntiBat();
std::span<const KitLine> WindowsBat();
std::span<const KitLine> IosErrorBat();
std::span<const KitLine> RestoreBat();
std::span<const KitLine> HelpBat();

bool Holds(When when, const KitFacts& facts);
// One line with its markers replaced (a "<" that starts no known marker stays as it is).
std::string Substitute(std::string_view line, const KitFacts& facts);
// The lines of a table that hold for the facts, markers replaced.
std::vector<std::string> RenderLines(std::span<const KitLine> table, const KitFacts& facts);
// The file content: every line followed by CR LF, nothing more.
std::string Render(std::span<const KitLine> table, const KitFacts& facts);

}  // namespace keepora::safe::kit
