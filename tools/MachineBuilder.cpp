// Builds a machine as a fresh Windows 95, 98 or ME installation leaves it, with the product
// unpacked into C:\Keepora by its installer (before its own set-up has run).
#include "tools/MachineBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "tools/CabWriter.h"
#include "tools/DosTools.h"
#include "tools/ExitToDosPif.h"
#include "tools/ExtractionFiles.h"
#include "tools/ProductTexts.h"

namespace keepora::tools {

namespace {

using platform::DateTime;
using platform::FileSystem;
using platform::kAttrArchive;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

// The system, hidden and read-only attributes together, as given to the boot files and to the
// saved first registry.
constexpr uint32_t kSHR = kAttrSystem | kAttrHidden | kAttrReadOnly;

// A failure while building; turned into the error of CreateMachine.
struct BuildFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Lines joined with CR LF, the last one ended too.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Facts of one edition; Builder keeps its own copy because its constructor may move the release
// date earlier.
struct EditionFacts {
  std::string name;       // "95", "98", "ME"
  std::string version;    // "4.00", ...
  std::string winVer;     // MSDOS.SYS WinVer
  int build = 0;          // the build number of its files
  DateTime release;       // the date of the files on the installation disc
  // Multiplies every size given to Builder::Program: 98 uses the sizes as written, 95 shrinks them
  // by 0.91 and ME grows them by 1.08.
  double sizeFactor = 1;  // program files of the editions differ a little in size
  std::string productName;
  std::string cabinet;  // the installation cabinet holding Ebd.cab
};

// Any name other than "95" or "ME" gets the Windows 98 facts; CreateMachine passes only the three
// normalized names, so in practice the last return serves "98".
EditionFacts FactsOf(const std::string& edition) {
  if (edition == "95")
    return {"95", "4.00",       "4.00.950",    950, {1995, 7, 11, 9, 50, 0},
            0.91, "Windows 95", "WIN95_02.CAB"};
  if (edition == "ME")
    return {"ME",
            "4.90",
            "4.90.3000",
            3000,
            {2000, 6, 8, 17, 0, 0},
            1.08,
            "Windows Millennium Edition",
            "BASE2.CAB"};
  return {"98", "4.10", "4.10.1998", 1998, {1998, 5, 11, 20, 1, 0}, 1.0, "Windows 98", "BASE4.CAB"};
}

// Placeholder bytes for a program file: deterministic per name, with the header of its kind and,
// for programs and libraries, a fixed version record (signature 0xFEEF04BD followed by the
// structure version and the file version as two 32-bit halves) so that version readers find it.
std::string Placeholder(const std::string& name, std::size_t size, const std::string& version) {
  std::string data(size, '\0');
  // The seed is an FNV-1a hash of the lowercased name, so a name gives the same bytes whatever its
  // case.
  uint32_t seed = 2166136261u;
  for (char c : platform::AsciiLower(name))
    seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  // A linear congruential generator fills the file, and the top byte of each new state becomes the
  // next byte.
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data[i] = static_cast<char>(seed >> 24);
  }
  // The extension is lowercased and keeps its dot ("Keepora.hlp" gives ".hlp"); a name without a
  // dot gives an empty extension and no header.
  const std::string ext = platform::AsciiLower(name.substr(
      name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.')));
  // put stops at the end of the data, so neither a header nor the version record writes past size,
  // and a short file keeps only as much of a header as fits.
  auto put = [&](std::size_t at, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && at + i < size; ++i) data[at + i] = bytes[i];
  };
  auto put32 = [&](std::size_t at, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    put(at, std::string_view(bytes, 4));
  };
  if (ext == ".exe" || ext == ".dll" || ext == ".vxd" || ext == ".com" || ext == ".drv" ||
      ext == ".386" || ext == ".cpl") {
    // A .com file gets the MZ header only above 60000 bytes, so EDIT.COM (69902 bytes before
    // scaling) gets it while CHOICE.COM keeps random bytes at its start.
    if (ext != ".com" || size > 60000) put(0, "MZ");
  } else if (ext == ".sys") {
    put(0, std::string_view("\xFF\xFF\xFF\xFF", 4));
  } else if (ext == ".lnk") {
    put(0, std::string_view("L\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20));
  } else if (ext == ".pif") {
    put(0, std::string_view("\0\x78", 2));
  }
  // Only files longer than 1024 bytes get the record, which keeps the 36 bytes written before it
  // inside the data; parts missing from the version string stay 0.
  if (!version.empty() && size > 1024) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(version.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    // The record sits near the middle on a 4-byte boundary: for 15252 bytes, min(15188, 7626) =
    // 7626, rounded down to 7624, so the key starts 36 bytes earlier, at 7588.
    const std::size_t at = std::min<std::size_t>(size - 64, size / 2) & ~std::size_t{3};
    // The name is written as UTF-16LE with its terminating zero, 32 bytes; together with the four
    // zero bytes before it, it fills exactly the 36 bytes ahead of the signature.
    const std::string key = std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
    put(at - 36, std::string(4, '\0') + key);
    put32(at, 0xFEEF04BDu);
    put32(at + 4, 0x00010000u);
    // Each version is stored as two 32-bit halves, major.minor and build.revision: "4.10.0.1998"
    // gives 0x0004000A and 0x000007CE. The same pair goes in at +8 and again at +16, as file
    // version and product version.
    put32(at + 8, (a << 16) | b);
    put32(at + 12, (c << 16) | d);
    put32(at + 16, (a << 16) | b);
    put32(at + 20, (c << 16) | d);
  }
  return data;
}

// The registry files as REGEDIT4 text: keys in case-insensitive order, parents before their
// subkeys, every key above a key present as a section of its own (as the editor exports them).
class RegistryText {
 public:
  // A key with no values still gets a section, so an empty key such as RunOnce appears in the
  // text.
  void Key(const std::string& key) { Section(key); }
  void String(const std::string& key, const std::string& name, const std::string& value) {
    // Value names and string data are escaped alike: each backslash is doubled and each quote gets
    // a backslash before it, so C:\WINDOWS is written as "C:\\WINDOWS".
    Add(key, name, "\"" + Escape(value) + "\"");
  }
  void Dword(const std::string& key, const std::string& name, uint32_t value) {
    char buffer[16];
    // Eight lowercase hex digits, zero-padded: 0 gives dword:00000000.
    std::snprintf(buffer, sizeof buffer, "dword:%08x", value);
    Add(key, name, buffer);
  }
  void Binary(const std::string& key, const std::string& name, const std::string& bytes) {
    std::string text = "hex:";
    char buffer[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Each byte becomes two lowercase hex digits, joined by commas with none trailing (bytes
      // 0x01 and 0xAB give hex:01,ab); the four-char buffer holds the two digits and the
      // terminator.
      std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(bytes[i]));
      text += (i ? "," : "") + std::string(buffer);
    }
    Add(key, name, text);
  }
  // Sections come out in the map's order, which SortKey makes the tree order. Values keep the
  // order in which they were added, and a blank line ends each section.
  std::string Text() const {
    std::string out = "REGEDIT4\r\n\r\n";
    for (const auto& [folded, section] : sections_) {
      out += "[" + section.name + "]\r\n";
      for (const auto& line : section.lines) out += line + "\r\n";
      out += "\r\n";
    }
    return out;
  }

 private:
  struct SectionData {
    std::string name;
    std::vector<std::string> lines;
  };
  static std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }
  // Sort key: each component folded, components separated by a character below every other.
  static std::string SortKey(const std::string& key) {
    std::string out = platform::AsciiLower(key);
    // With 0x01 as the separator, ...\Run comes before ...\Run\X and both come before ...\RunOnce,
    // because 0x01 is below 'o' and below a blank, so each key's subkeys directly follow it.
    std::replace(out.begin(), out.end(), '\\', '\x01');
    return out;
  }
  SectionData& Section(const std::string& key) {
    // The root ("HKEY_LOCAL_MACHINE") has no section of its own.
    for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
      const std::string parent = key.substr(0, at);
      if (parent.find('\\') == std::string::npos) continue;
      auto& s = sections_[SortKey(parent)];
      // The name is kept from the first spelling seen; a later spelling that differs only in case
      // shares the section and is shown with that first spelling.
      if (s.name.empty()) s.name = parent;
    }
    auto& s = sections_[SortKey(key)];
    if (s.name.empty()) s.name = key;
    return s;
  }
  void Add(const std::string& key, const std::string& name, const std::string& data) {
    // An empty value name stands for the key's default value, written as @. Adding the same name
    // twice writes two lines rather than replacing the first.
    Section(key).lines.push_back((name.empty() ? "@" : "\"" + Escape(name) + "\"") + "=" + data);
  }
  std::map<std::string, SectionData> sections_;
};

// Writes the whole machine through the FileSystem in the order of Build. Each failed step throws
// BuildFailure, which CreateMachine turns into an error and removes what was written.
class Builder {
 public:
  Builder(FileSystem& fs, const MachineSpec& recipe, const EditionFacts& facts, DateTime now)
      : fs_(fs), spec_(recipe), e_(facts), now_(now) {
    // The installation is dated 45 days before now, at 10:12:00; for a now of 2001-05-20 15:30
    // that is 2001-04-05 10:12.
    install_ = now_.AddSeconds(-45LL * 86400).DatePart().AddSeconds(10 * 3600 + 12 * 60);
    // Files from the disc must be older than the installation, so a release date later than it,
    // which a machine time before the release produces, moves to the day before the installation.
    if (e_.release > install_) e_.release = install_.AddSeconds(-86400);
    // The product is dated an hour after the installation, but never later than 2001-03-15 12:00;
    // on a machine installed after that date its files keep that date.
    product_ = std::min(DateTime{2001, 3, 15, 12, 0, 0}, install_.AddSeconds(3600));
  }

  void Build() {
    // The order matters: each step writes into folders made earlier, InstallDosTools replaces
    // program placeholders written by CommandFolder and ProductFiles, and InstallExtractionFiles
    // then overwrites the placeholder Extract.pif and may delete the command folder's ATTRIB.EXE.
    RootOfC();
    WindowsFolder();
    CommandFolder();
    SystemFolder();
    UserFolders();
    ProgramFiles();
    InstallationFiles();
    Registry();
    ProductFiles();
    Check(InstallDosTools(fs_, W(), e_.release, product_), "install the MS-DOS tools in", W());
    // The host drive's folder was made by CreateMachine before the build started.
    if (spec_.hostDrive) HostDrive();
    Check(InstallExtractionFiles(fs_, spec_, W(), product_), "write", "the extraction files");
    // Folders carry the time they were made, not the time of their last file.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
      Check(fs_.SetFileTime(it->first, it->second), "date the folder", it->first);
    // Fillers runs after the folder dating because it writes into the Windows and System folders
    // and then dates those two folders again itself.
    Fillers();
  }

 private:
  // --- primitives -------------------------------------------------------------------------

  void Check(const platform::Status& status, const std::string& what, const std::string& path) {
    // The message names the action and the path, for example "cannot write C:\WINDOWS\WIN.INI:
    // ...", and the build stops at the first failure.
    if (!status.ok())
      throw BuildFailure("cannot " + what + " " + path + ": " + status.error().message);
  }

  void Folder(const std::string& path, uint32_t attributes = 0) {
    // An existing folder is not an error, so calling Folder twice on one path is harmless; the
    // path is still recorded a second time for dating.
    if (!fs_.Stat(path).ok()) Check(fs_.CreateDirectory(path), "create the folder", path);
    // The date is applied only at the end of Build, after every file inside has been written,
    // since writing files would change it again.
    folders_.emplace_back(path, install_);
    if (attributes) Check(fs_.SetAttributes(path, attributes), "set the attributes of", path);
  }

  void File(const std::string& path, const std::string& data, uint32_t attributes,
            const DateTime& time) {
    Check(fs_.WriteFile(path, data), "write", path);
    Check(fs_.SetFileTime(path, time), "date", path);
    // When the attributes are exactly the plain archive flag, no attribute call is made; any other
    // set, even one that includes archive, is applied after the write and the dating.
    if (attributes != kAttrArchive)
      Check(fs_.SetAttributes(path, attributes), "set the attributes of", path);
  }

  // A program file of the edition: placeholder bytes of about its real size.
  void Program(const std::string& folder, const std::string& name, std::size_t size,
               uint32_t attributes = kAttrArchive, std::string version = "") {
    // The scaled size is truncated: 15252 bytes on Windows 95 become 13879.
    const auto scaled = static_cast<std::size_t>(static_cast<double>(size) * e_.sizeFactor);
    // Without a version of its own, a file carries the edition's system version, for example
    // 4.10.0.1998 on 98.
    if (version.empty()) version = SystemVersion();
    File(folder + "\\" + name, Placeholder(name, scaled, version), attributes, e_.release);
  }

  std::string SystemVersion() const {
    return e_.version.substr(0, 1) + "." + std::to_string(std::stoi(e_.version.substr(2))) + ".0." +
           std::to_string(e_.build);
  }

  // Writes the registry file that holds the text; the installation leaves its files hidden.
  void RegistryFile(const std::string& name, const RegistryText& text) {
    // Registry files are dated with the machine's current time, not the installation time.
    File(W() + "\\" + name, text.Text(), kAttrArchive | kAttrHidden | kAttrReadOnly, now_);
  }

  std::string W() const { return "C:\\WINDOWS"; }
  std::string S() const { return "C:\\WINDOWS\\SYSTEM"; }
  bool Me() const { return e_.name == "ME"; }
  bool Is95() const { return e_.name == "95"; }
  // The host drive letter uppercased when the recipe has one; otherwise C.
  char HostLetter() const {
    return spec_.hostDrive
               ? static_cast<char>(std::toupper(static_cast<unsigned char>(*spec_.hostDrive)))
               : 'C';
  }

  // --- the drive's root -------------------------------------------------------------------

  std::string MsdosSys() const {
    std::string text =
        Lines({"[Paths]", "WinDir=" + W(), "WinBootDir=" + W(),
               std::string("HostWinBootDrv=") + HostLetter(), "", "[Options]", "BootMulti=1",
               "BootGUI=1", "DoubleBuffer=1", "AutoScan=1", "WinVer=" + e_.winVer, ";",
               ";The lines below keep this file longer than 1024 bytes, as",
               ";some older programs expect. Do not remove them."});
    // Nineteen padding lines, a to s, each 72 bytes with CR LF, add 1368 bytes, so the file passes
    // 1024 bytes whatever the lines above hold.
    for (char c = 'a'; c <= 's'; ++c) text += ";" + std::string(69, 'x') + c + "\r\n";
    return text;
  }

  std::string DblspaceIni() const {
    std::string text =
        Lines({"MaxRemovableDrives=2", "FirstDrive=D", "LastDrive=H", "MaxFileFragments=117"});
    // The line appears only with a host drive, and its letter is uppercased, so host drive h gives
    // ActivateDrive=H,C0.
    if (spec_.hostDrive) text += std::string("ActivateDrive=") + HostLetter() + ",C0\r\n";
    text += "Automount=0\r\n";
    return text;
  }

  std::string AutoexecBat() const {
    return Lines({"@ECHO OFF", "SET TEMP=" + W() + "\\TEMP", "SET TMP=" + W() + "\\TEMP",
                  "PATH " + W() + ";" + W() + "\\COMMAND"});
  }

  std::string ConfigSys() const {
    return Lines({"DEVICE=" + W() + "\\HIMEM.SYS", "DEVICE=" + W() + "\\IFSHLP.SYS", "FILES=40",
                  "BUFFERS=30"});
  }

  // The boot files as they lie in the root of a boot drive.
  void BootFiles(const std::string& root) {
    // Used for both C: and the host drive's root; the programs carry the release date, while
    // MSDOS.SYS, AUTOEXEC.BAT and CONFIG.SYS carry the installation date.
    Program(root, "IO.SYS", 222390, kSHR);
    File(root + "\\MSDOS.SYS", MsdosSys(), kSHR, install_);
    Program(root, "COMMAND.COM", 93890);
    File(root + "\\AUTOEXEC.BAT", AutoexecBat(), kAttrArchive, install_);
    File(root + "\\CONFIG.SYS", ConfigSys(), kAttrArchive, install_);
    // On ME neither DRVSPACE.BIN nor DBLSPACE.INI is written.
    if (!Me()) {
      Program(root, "DRVSPACE.BIN", 71303, kSHR);
      File(root + "\\DBLSPACE.INI", DblspaceIni(), kSHR, install_);
    }
  }

  void RootOfC() {
    BootFiles("C:");
    File("C:\\BOOTLOG.TXT",
         Lines({"[0013E4F2] Loading Device = " + W() + "\\HIMEM.SYS",
                "[0013E4F4] LoadSuccess    = " + W() + "\\HIMEM.SYS",
                "[0013E4F4] Loading Device = " + W() + "\\IFSHLP.SYS",
                "[0013E4F5] LoadSuccess    = " + W() + "\\IFSHLP.SYS",
                "[0013E4F9] Loading Vxd = VMM", "[0013E4F9] LoadSuccess = VMM",
                "[0013E501] Loading Vxd = ios", "[0013E501] LoadSuccess = ios",
                "[0013E50A] Loading Vxd = vfat", "[0013E50A] LoadSuccess = vfat",
                "[0013E52C] Initing VFAT", "[0013E52C] Init Success VFAT",
                "[0013E563] Terminate = Reset Display"}),
         kAttrArchive | kAttrHidden, install_);
    Folder("C:\\RECYCLED", kAttrHidden | kAttrSystem);
    File("C:\\RECYCLED\\DESKTOP.INI",
         Lines({"[.ShellClassInfo]", "CLSID={645FF040-5081-101B-9F08-00AA002F954E}"}),
         kAttrArchive | kAttrHidden | kAttrSystem, install_);
    Folder("C:\\My Documents");
  }

  // --- the Windows directory --------------------------------------------------------------

  std::string WinIni() const {
    return Lines({"[windows]",
                  "load=",
                  "run=",
                  "NullPort=None",
                  "device=",
                  "",
                  "[Desktop]",
                  "Wallpaper=(None)",
                  "TileWallpaper=0",
                  "WallpaperStyle=0",
                  "",
                  "[intl]",
                  "iCountry=1",
                  "",
                  "[fonts]",
                  "",
                  "[extensions]",
                  "txt=notepad.exe ^.txt",
                  "ini=notepad.exe ^.ini",
                  "log=notepad.exe ^.log",
                  "bmp=mspaint.exe ^.bmp",
                  "",
                  "[mci extensions]",
                  "wav=waveaudio",
                  "mid=sequencer",
                  "",
                  "[ports]",
                  "COM1:=9600,n,8,1,x",
                  "COM2:=9600,n,8,1,x",
                  "LPT1:=",
                  "FILE:=",
                  "",
                  "[FontSubstitutes]",
                  "Helv=MS Sans Serif",
                  "Tms Rmn=MS Serif",
                  "",
                  "[TrueType]",
                  "",
                  "[Sounds]",
                  "",
                  "[PrinterPorts]",
                  "",
                  "[devices]",
                  "",
                  "[programs]",
                  "Files=*.*",
                  "",
                  "[colors]",
                  "Background=0 128 128"});
  }

  std::string SystemIni() const {
    return Lines({"[boot]",
                  "oemfonts.fon=vgaoem.fon",
                  "shell=Explorer.exe",
                  "system.drv=system.drv",
                  "drivers=mmsystem.dll power.drv",
                  "user.exe=user.exe",
                  "gdi.exe=gdi.exe",
                  "sound.drv=mmsound.drv",
                  "dibeng.drv=dibeng.dll",
                  "comm.drv=comm.drv",
                  "mouse.drv=mouse.drv",
                  "keyboard.drv=keyboard.drv",
                  "display.drv=pnpdrvr.drv",
                  "fixedfon.fon=vgafix.fon",
                  "fonts.fon=vgasys.fon",
                  "386Grabber=vgafull.3gr",
                  "network.drv=",
                  "language.dll=",
                  "",
                  "[boot.description]",
                  "keyboard.typ=Standard 101/102-Key Keyboard",
                  "mouse.drv=Standard mouse",
                  "aspect=100,96,96",
                  "display.drv=Standard Display Adapter (VGA)",
                  "",
                  "[386Enh]",
                  "ebios=*ebios",
                  "woafont=dosapp.fon",
                  "mouse=*vmouse, msmouse.vxd",
                  "device=*dynapage",
                  "device=*vcd",
                  "device=*vpd",
                  "device=*int13",
                  "keyboard=*vkd",
                  "display=*vdd,*vflatd",
                  "",
                  "[NonWindowsApp]",
                  "",
                  "[vcache]",
                  "",
                  "[drivers]",
                  "wavemapper=*.drv",
                  "",
                  "[mci]",
                  "cdaudio=mcicda.drv",
                  "sequencer=mciseq.drv",
                  "waveaudio=mciwave.drv",
                  "",
                  "[power.drv]",
                  "",
                  "[Password Lists]"});
  }

  std::string ProtocolIni() const {
    return Lines({"[ndishlp$]", "DriverName=ndishlp$", "Bindings=", "", "[protman$]",
                  "DriverName=protman$", "PriorityDefinitions=BINDING,LANABASE",
                  "PriorityLevels=0,0"});
  }

  // The hosts file as it comes: comments, one entry, 734 bytes.
  static std::string HostsFile() {
    std::string text =
        Lines({"# HOSTS: names of computers that are found without asking a name server.", "#",
               "# Each line holds one IP address, then one or more blanks, then the name of",
               "# the computer at that address. Text after a '#' is a comment; lines that",
               "# hold only a comment are skipped.", "#",
               "# Windows reads this file when it looks up a name, before it asks the",
               "# network. An entry here wins over whatever the network would answer, so",
               "# a program that adds entries can send you to another computer than the",
               "# one you named.", "#", "# Examples:", "#",
               "#      10.1.2.3         printserver             # the office printer",
               "#      10.1.2.40        backup.example.com      # nightly backups", "",
               "127.0.0.1       localhost"});
    // A ruled comment line before the entries brings the file to its size.
    const std::size_t before =
        text.size() - std::string("\r\n127.0.0.1       localhost\r\n").size();
    // The inserted line is "#", dashes and CR LF, 734 minus the current size in all, so the file
    // ends at exactly 734 bytes; it goes after the examples, before the blank line and the
    // localhost entry. A text already longer than 731 bytes gets no line.
    if (text.size() + 3 <= 734)
      text.insert(before, "#" + std::string(734 - text.size() - 3, '-') + "\r\n");
    return text;
  }

  void WindowsFolder() {
    Folder(W());
    File(W() + "\\WIN.INI", WinIni(), kAttrArchive, install_);
    File(W() + "\\SYSTEM.INI", SystemIni(), kAttrArchive, install_);
    File(W() + "\\PROTOCOL.INI", ProtocolIni(), kAttrArchive, install_);
    // hosts and HOSTS.SAM hold the same bytes; hosts is dated at installation, HOSTS.SAM at
    // release.
    File(W() + "\\hosts", HostsFile(), kAttrArchive, install_);
    File(W() + "\\HOSTS.SAM", HostsFile(), kAttrArchive, e_.release);
    Program(W(), "HIMEM.SYS", 33191);
    Program(W(), "IFSHLP.SYS", 3708);
    Program(W(), "DBLBUFF.SYS", 2327);
    Program(W(), "RAMDRIVE.SYS", 12663);
    Program(W(), "WIN.COM", 24791);
    Program(W(), "REGEDIT.EXE", 120320);
    Program(W(), "NOTEPAD.EXE", 53248);
    Program(W(), "EXPLORER.EXE", 204288);
    Program(W(), "RUNDLL32.EXE", 8192);
    Program(W(), "TASKMAN.EXE", 32816);
    Program(W(), "TASKMON.EXE", 14848);
    Program(W(), "CONTROL.EXE", 2112);
    Program(W(), "EMM386.EXE", 125495);
    if (!Is95()) Program(W(), "SCANREGW.EXE", 146944);
    // ME gets no Exit To Dos.pif here; ProductFiles writes a copy into C:\Keepora on every
    // edition.
    if (!Me()) File(W() + "\\EXIT TO DOS.PIF", ExitToDosPif(W()), kAttrArchive, e_.release);
    // Three fixed leading bytes, then the rest of an unscaled 1500-byte placeholder, since File
    // does not scale as Program does.
    File(W() + "\\WIN.CNF",
         std::string("\x0F\x01\x00", 3) + Placeholder("WIN.CNF", 1500, "").substr(3), kAttrArchive,
         e_.release);
    for (const char* folder :
         {"TEMP", "INF", "HELP", "MEDIA", "CURSORS", "SHELLNEW", "SENDTO", "RECENT", "NETHOOD",
          "Favorites", "Cookies", "History", "Application Data", "Options", "Options\\Cabs"})
      Folder(W() + "\\" + folder);
    // FONTS and Temporary Internet Files get the system attribute; the folders in the list above
    // get none.
    Folder(W() + "\\FONTS", kAttrSystem);
    Folder(W() + "\\Temporary Internet Files", kAttrSystem);
    File(W() + "\\INF\\SHELL.INF",
         Lines({"[Version]", "Signature=\"$CHICAGO$\"", "LayoutFile=layout.inf", "",
                "[DefaultInstall]", "CopyFiles=Shell.Copy"}),
         kAttrArchive, e_.release);
    Program(W() + "\\FONTS", "ARIAL.TTF", 65692);
    Program(W() + "\\FONTS", "COUR.TTF", 76800);
    Program(W() + "\\FONTS", "VGASYS.FON", 7280);
    Program(W() + "\\HELP", "WINDOWS.HLP", 198934);
    Program(W() + "\\MEDIA", "CHORD.WAV", 24982);
    Program(W() + "\\MEDIA", "DING.WAV", 11598);
  }

  // The MS-DOS programs of the Windows installation.
  void CommandFolder() {
    // Placeholders for the MS-DOS programs. InstallDosTools later replaces the ones it has real
    // programs for, and InstallExtractionFiles may delete ATTRIB.EXE.
    const std::string c = W() + "\\COMMAND";
    Folder(c);
    Program(c, "ATTRIB.EXE", 15252);
    Program(c, "CHKDSK.EXE", 28096);
    Program(c, "CHOICE.COM", 5175);
    Program(c, "DEBUG.EXE", 20634);
    Program(c, "DELTREE.EXE", 19083);
    Program(c, "DISKCOPY.COM", 21975);
    Program(c, "DOSKEY.COM", 15495);
    Program(c, "EDIT.COM", 69902);
    Program(c, "EXTRACT.EXE", 93242);
    Program(c, "FDISK.EXE", 63916);
    Program(c, "FIND.EXE", 6658);
    Program(c, "FORMAT.COM", 49543);
    Program(c, "LABEL.EXE", 9324);
    Program(c, "MEM.EXE", 32146);
    Program(c, "MODE.COM", 29191);
    Program(c, "MORE.COM", 10471);
    Program(c, "MOVE.EXE", 27235);
    Program(c, "MSCDEX.EXE", 25473);
    Program(c, "SCANDISK.EXE", 252068);
    Program(c, "SORT.EXE", 26978);
    Program(c, "START.EXE", 11776);
    Program(c, "SUBST.EXE", 17904);
    Program(c, "SYS.COM", 18967);
    Program(c, "XCOPY.EXE", 3878);
    Program(c, "XCOPY32.EXE", 40960);
    // SCANREG exists from 98 on, while the DriveSpace files and MSAV exist only up to 98.
    if (!Is95()) Program(c, "SCANREG.EXE", 145920);
    if (!Me()) {
      Program(c, "DRVSPACE.BIN", 71303);
      Program(c, "DRVSPACE.SYS", 71303);
      Program(c, "DRVSPACE.EXE", 279658);
      Program(c, "MSAV.EXE", 172198);
    }
    File(c + "\\SCANDISK.INI",
         Lines({"[ENVIRONMENT]", "DisplayMode=Color", "MonoDisplay=Off", "", "[CUSTOM]",
                "Surface=Prompt", "NumPasses=1"}),
         kAttrArchive, e_.release);
  }

  void SystemFolder() {
    Folder(S());
    Folder(S() + "\\VMM32");
    Folder(S() + "\\IOSUBSYS");
    Program(S(), "VMM32.VXD", 1042880);
    Program(S(), "KERNEL32.DLL", 471040);
    Program(S(), "USER32.DLL", 61440);
    Program(S(), "GDI32.DLL", 147456);
    Program(S(), "ADVAPI32.DLL", 65536);
    Program(S(), "SHELL32.DLL", 1376256);
    Program(S(), "COMCTL32.DLL", 560400);
    Program(S(), "KRNL386.EXE", 127086);
    Program(S(), "USER.EXE", 69120);
    Program(S(), "GDI.EXE", 151744);
    Program(S(), "SYSEDIT.EXE", 44336);
    Program(S(), "SYSTRAY.EXE", 19968);
    Program(S(), "REGSVR32.EXE", 36864);
    Program(S(), "SHELL.DLL", 5040);
    Program(S(), "VGAOEM.FON", 5232);
    if (!Is95()) {
      // Windows 95 lacks these three libraries; on 98 and ME they carry their own versions instead
      // of the system version.
      Program(S(), "SHLWAPI.DLL", 282112, kAttrArchive, Me() ? "5.50.4134.100" : "4.72.3110.0");
      Program(S(), "SCRRUN.DLL", 147512, kAttrArchive, Me() ? "5.50.0.4207" : "5.0.0.3715");
      Program(S(), "MSHTML.DLL", 1451792, kAttrArchive, Me() ? "5.50.4134.600" : "4.72.3110.0");
    }
    if (Me()) Program(S(), "STATEMGR.EXE", 45056);
    // Every VxD in this list gets the same 24576 bytes before scaling.
    for (const char* vxd :
         {"IOS.VXD", "VFAT.VXD", "VCACHE.VXD", "VDD.VXD", "VFLATD.VXD", "VNETBIOS.VXD",
          "NTKERN.VXD", "CONFIGMG.VXD", "VSHARE.VXD", "VWIN32.VXD", "VCOMM.VXD", "IFSMGR.VXD"})
      Program(S() + "\\VMM32", vxd, 24576);
    Program(S() + "\\IOSUBSYS", "ESDI_506.PDR", 24426);
    Program(S() + "\\IOSUBSYS", "CDFS.VXD", 64506);
    File(S() + "\\BLANK.HTM", "<html><body></body></html>\r\n", kAttrArchive, e_.release);
  }

  // Shell folders of the (only) user.
  void UserFolders() {
    Folder(W() + "\\Desktop");
    Folder(W() + "\\Start Menu");
    Folder(W() + "\\Start Menu\\Programs");
    Folder(W() + "\\Start Menu\\Programs\\StartUp");
    Folder(W() + "\\Start Menu\\Programs\\Accessories");
    Folder(W() + "\\Start Menu\\Programs\\Keepora 2001");
    const std::string programs = W() + "\\Start Menu\\Programs";
    // The shortcuts and the PIF are placeholders: Placeholder gives them their file kind's header
    // followed by random bytes.
    Program(programs, "Internet Explorer.lnk", 437);
    Program(programs, "MS-DOS Prompt.pif", 967);
    Program(programs, "Windows Explorer.lnk", 329);
    Program(programs + "\\Accessories", "Notepad.lnk", 315);
    Program(programs + "\\Accessories", "WordPad.lnk", 390);
    Program(programs + "\\Keepora 2001", "Keepora 2001.lnk", 384);
    Program(programs + "\\Keepora 2001", "Exit Windows.lnk", 372);
    Program(programs + "\\Keepora 2001", "Uninstall Keepora 2001.lnk", 398);
    Program(W() + "\\Desktop", "Keepora 2001.lnk", 384);
    Program(W() + "\\Desktop", "Exit Windows.lnk", 372);
    Program(W() + "\\SENDTO", "Notepad.lnk", 315);
  }

  void ProgramFiles() {
    const std::string pf = "C:\\Program Files";
    Folder(pf);
    Folder(pf + "\\Internet Explorer");
    // Internet Explorer carries a version of its own on each edition.
    Program(pf + "\\Internet Explorer", "IEXPLORE.EXE", 72464, kAttrArchive,
            Me()     ? "5.50.4134.600"
            : Is95() ? "3.0.0.1300"
                     : "4.72.3110.8");
    Folder(pf + "\\Accessories");
    Program(pf + "\\Accessories", "WORDPAD.EXE", 204800);
    Folder(pf + "\\Common Files");
    Folder(pf + "\\Common Files\\Microsoft Shared");
    if (!Is95()) {
      Folder(pf + "\\Common Files\\Microsoft Shared\\MSINFO");
      Program(pf + "\\Common Files\\Microsoft Shared\\MSINFO", "MSINFO32.EXE", 18432);
    }
  }

  // The Windows installation files that set-up copied to the hard disk.
  void InstallationFiles() {
    // The registry's SourcePath entries point at this folder.
    const std::string cabs = W() + "\\Options\\Cabs";
    Program(cabs, "SETUP.EXE", 5328);
    Program(cabs, "EXTRACT.EXE", 93242);
    // The boot-disk cabinet inside the main one, with the MS-DOS tools of the emergency disk.
    const std::vector<CabFile> ebd = {
        {"ATTRIB.EXE",
         DosToolBytes("ATTRIB.EXE", Placeholder("ATTRIB.EXE", 15252, SystemVersion())), e_.release},
        {"CHKDSK.EXE", Placeholder("CHKDSK.EXE", 28096, SystemVersion()), e_.release},
        {"EDIT.COM", DosToolBytes("EDIT.COM", Placeholder("EDIT.COM", 69902, SystemVersion())),
         e_.release},
        {"SYS.COM", Placeholder("SYS.COM", 18967, SystemVersion()), e_.release}};
    // ATTRIB.EXE and EDIT.COM in Ebd.cab are the real MS-DOS programs when DosToolBytes has them,
    // otherwise unscaled placeholders. The main cabinet, named per edition (BASE4.CAB on 98),
    // holds Ebd.cab as a nested cabinet.
    const std::vector<CabFile> main = {
        {"EBD.CAB", MakeCabinet(ebd), e_.release},
        {"README.TXT",
         Lines({"The files of this cabinet are installed by the Windows setup program."}),
         e_.release}};
    File(cabs + "\\" + e_.cabinet, MakeCabinet(main), kAttrArchive, e_.release);
    // A second cabinet, also named per edition, holds only WINVER.EXE.
    File(
        cabs + "\\" +
            (Is95() ? "WIN95_03.CAB"
             : Me() ? "WIN_10.CAB"
                    : "WIN98_22.CAB"),
        MakeCabinet({{"WINVER.EXE", Placeholder("WINVER.EXE", 4096, SystemVersion()), e_.release}}),
        kAttrArchive, e_.release);
  }

  // --- registry ---------------------------------------------------------------------------

  void Registry() {
    // Three texts become SYSTEM.DAT, USER.DAT and, on ME only, CLASSES.DAT; cr refers to whichever
    // text receives the file classes, so the class lines below are written once for every edition.
    RegistryText system, user, classes;
    const std::string lm = "HKEY_LOCAL_MACHINE\\";
    const std::string cu = "HKEY_USERS\\.DEFAULT\\";
    RegistryText& cr = Me() ? classes : system;
    const std::string crRoot = Me() ? "HKEY_CLASSES_ROOT\\" : lm + "SOFTWARE\\Classes\\";

    const std::string cv = lm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    system.String(cv, "ProgramFilesDir", "C:\\Program Files");
    system.String(cv, "CommonFilesDir", "C:\\Program Files\\Common Files");
    system.String(cv, "SourcePath", W() + "\\OPTIONS\\CABS");
    system.String(cv, "SystemRoot", W());
    system.String(cv, "MediaPath", W() + "\\MEDIA");
    system.String(cv, "DevicePath", W() + "\\INF");
    system.String(cv, "WallPaperDir", W() + "\\WEB\\WALLPAPER");
    system.String(cv, "ProductName", e_.productName);
    system.String(cv, "Version", e_.productName);
    system.String(cv, "VersionNumber", e_.winVer);
    // Windows 95 gets an empty sub-version; 98 and ME get " A ", blanks included.
    system.String(cv, "SubVersionNumber", Is95() ? "" : " A ");
    system.String(cv, "RegisteredOwner", "Anna Berg");
    system.String(cv, "RegisteredOrganization", "");
    system.String(cv, "ProductId", "18273-OEM-0012345-67890");
    system.String(cv, "FirstInstallDateTime", install_.ToIso());
    system.String(cv + "\\Setup", "SourcePath", W() + "\\OPTIONS\\CABS\\");
    system.String(cv + "\\Setup", "BootDir", "C:\\");
    system.String(cv + "\\Setup", "WinBootDir", W());
    system.String(cv + "\\Setup", "SetupScratchDir", W());
    system.String(cv + "\\Setup", "OldWinDir", "");
    system.String(cv + "\\Explorer", "IconUnderline", "");
    const std::string commonFolders = cv + "\\Explorer\\Shell Folders";
    system.String(commonFolders, "Common Desktop", W() + "\\All Users\\Desktop");
    system.String(commonFolders, "Common Programs", W() + "\\All Users\\Start Menu\\Programs");
    system.String(commonFolders, "Common Start Menu", W() + "\\All Users\\Start Menu");
    system.String(commonFolders, "Common Startup",
                  W() + "\\All Users\\Start Menu\\Programs\\StartUp");
    system.String(commonFolders, "Common AppData", W() + "\\All Users\\Application Data");
    // The Run and RunServices entries differ by edition: ScanRegistry and SchedulingAgent from 98
    // on, StateMgr only on ME.
    if (!Is95()) system.String(cv + "\\Run", "ScanRegistry", W() + "\\scanregw.exe /autorun");
    system.String(cv + "\\Run", "SystemTray", "SysTray.Exe");
    if (!Is95())
      system.String(cv + "\\Run", "LoadPowerProfile",
                    "Rundll32.exe powrprof.dll,LoadCurrentPwrScheme");
    if (Me()) system.String(cv + "\\Run", "StateMgr", S() + "\\Restore\\StateMgr.exe");
    system.Key(cv + "\\RunOnce");
    system.String(cv + "\\RunServices", "LoadPowerProfile",
                  "Rundll32.exe powrprof.dll,LoadCurrentPwrScheme");
    if (!Is95()) system.String(cv + "\\RunServices", "SchedulingAgent", "mstask.exe");
    system.Key(cv + "\\RunServicesOnce");
    // An empty value name writes the key's default value, shown as @.
    system.String(cv + "\\App Paths\\IEXPLORE.EXE", "",
                  "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE");
    system.String(lm + "SOFTWARE\\Microsoft\\Shared Tools", "SharedFilesDir",
                  "C:\\Program Files\\Common Files\\Microsoft Shared\\");
    if (!Is95())
      system.String(lm + "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo", "Path",
                    "C:\\Program Files\\Common Files\\Microsoft Shared\\MSINFO\\MSINFO32.EXE");
    const std::string ieMainLm = lm + "SOFTWARE\\Microsoft\\Internet Explorer\\Main";
    system.String(ieMainLm, "Start Page", "http://www.msn.com/");
    system.String(ieMainLm, "Search Page", "http://www.msn.com/search/");
    system.String(ieMainLm, "Default_Page_URL", "http://www.msn.com/");
    system.String(ieMainLm, "Local Page", S() + "\\blank.htm");
    system.String(lm + "Network\\Logon", "username", "Anna");
    system.Dword(lm + "Network\\Logon", "LMLogon", 0);
    system.String(lm + "Network\\Logon", "PrimaryProvider", "");
    system.String(lm + "System\\CurrentControlSet\\control\\ComputerName\\ComputerName",
                  "ComputerName", "ANNA-PC");
    system.String(lm + "System\\CurrentControlSet\\control\\SessionManager", "SetupDir", W());
    system.String(lm + "System\\CurrentControlSet\\Services\\VxD\\VNETSUP", "Workgroup",
                  "WORKGROUP");
    system.String(lm + "Enum\\Root\\*PNP0C01\\0000", "DeviceDesc", "System board");
    const std::string display = lm + "Config\\0001\\Display\\Settings";
    system.String(display, "Resolution", "800,600");
    system.String(display, "BitsPerPixel", "16");
    system.String(display, "DPILogicalX", "96");
    system.String(display, "DPILogicalY", "96");
    system.String(display, "DPIPhysicalX", "96");
    system.String(display, "DPIPhysicalY", "96");
    system.String(display, "fonts.fon", "vgasys.fon");
    system.String(lm + "Config\\0001\\System\\CurrentControlSet\\Control\\Print\\Printers",
                  "Default", "");

    // Classes.
    cr.String(crRoot + ".exe", "", "exefile");
    cr.String(crRoot + ".exe", "Content Type", "application/x-msdownload");
    cr.String(crRoot + "exefile", "", "Application");
    cr.Binary(crRoot + "exefile", "EditFlags", std::string("\xd8\x07\x00\x00", 4));
    cr.String(crRoot + "exefile\\DefaultIcon", "", "%1");
    cr.String(crRoot + "exefile\\shell\\open\\command", "", "\"%1\" %*");
    cr.String(crRoot + ".html", "", "htmlfile");
    cr.String(crRoot + ".html", "Content Type", "text/html");
    cr.String(crRoot + ".htm", "", "htmlfile");
    cr.String(crRoot + "htmlfile", "", "HTML Document");
    cr.String(crRoot + "htmlfile\\shell\\open\\command", "",
              "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" -nohome");
    cr.String(crRoot + ".txt", "", "txtfile");
    cr.String(crRoot + "txtfile", "", "Text Document");
    cr.String(crRoot + "txtfile\\shell\\open\\command", "", W() + "\\NOTEPAD.EXE %1");
    cr.String(crRoot + ".reg", "", "regfile");
    cr.String(crRoot + "regfile", "", "Registration Entries");
    cr.String(crRoot + "regfile\\shell\\open\\command", "", "regedit.exe \"%1\"");
    cr.String(crRoot + ".bat", "", "batfile");
    cr.String(crRoot + "batfile", "", "MS-DOS Batch File");
    cr.String(crRoot + "batfile\\shell\\open\\command", "", "\"%1\" %*");
    cr.String(crRoot + ".lnk", "", "lnkfile");
    cr.String(crRoot + "lnkfile", "", "Shortcut");
    cr.String(crRoot + "lnkfile", "IsShortcut", "");
    cr.String(crRoot + "Directory\\shell\\open\\command", "", "Explorer.exe /idlist,%I,%L");
    cr.String(crRoot + "Folder\\shell\\open\\command", "", "Explorer.exe /idlist,%I,%L");
    cr.String(crRoot + "CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}", "", "Recycle Bin");
    cr.String(crRoot + "CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}", "", "FileSystem Object");
    cr.String(crRoot + "CLSID\\{0D43FE01-F093-11CF-8940-00A0C9054228}\\InProcServer32", "",
              S() + "\\scrrun.dll");

    // The user's settings.
    const std::string ucv = cu + "Software\\Microsoft\\Windows\\CurrentVersion";
    const std::string folders = ucv + "\\Explorer\\Shell Folders";
    const std::vector<std::pair<std::string, std::string>> shellFolders = {
        {"AppData", W() + "\\Application Data"},
        {"Cache", W() + "\\Temporary Internet Files"},
        {"Cookies", W() + "\\Cookies"},
        {"Desktop", W() + "\\Desktop"},
        {"Favorites", W() + "\\Favorites"},
        {"Fonts", W() + "\\Fonts"},
        {"History", W() + "\\History"},
        {"NetHood", W() + "\\NetHood"},
        {"Personal", "C:\\My Documents"},
        {"Programs", W() + "\\Start Menu\\Programs"},
        {"Recent", W() + "\\Recent"},
        {"SendTo", W() + "\\SendTo"},
        {"Start Menu", W() + "\\Start Menu"},
        {"Startup", W() + "\\Start Menu\\Programs\\StartUp"},
        {"Templates", W() + "\\ShellNew"}};
    for (const auto& [name, path] : shellFolders) user.String(folders, name, path);
    // The same list fills Shell Folders and, without Personal and Fonts, User Shell Folders.
    for (const auto& [name, path] : shellFolders)
      if (name != "Personal" && name != "Fonts")
        user.String(ucv + "\\Explorer\\User Shell Folders", name, path);
    user.String(ucv + "\\Explorer", "Logon User Name", "Anna");
    user.String(ucv + "\\Run", "TaskMonitor", W() + "\\taskmon.exe");
    user.String(ucv + "\\RunServices", "SystemTray", "SysTray.Exe");
    user.Key(ucv + "\\RunOnce");
    user.Key(ucv + "\\Policies\\Explorer");
    const std::string intl = cu + "Control Panel\\International";
    user.String(intl, "Locale", "00000409");
    user.String(intl, "sShortDate", "M/d/yyyy");
    user.String(intl, "sLongDate", "dddd, MMMM dd, yyyy");
    user.String(intl, "sTimeFormat", "h:mm:ss tt");
    user.String(intl, "sDate", "/");
    user.String(intl, "sTime", ":");
    user.String(intl, "s1159", "AM");
    user.String(intl, "s2359", "PM");
    user.String(intl, "iDate", "0");
    user.String(intl, "iTime", "0");
    user.String(intl, "sDecimal", ".");
    user.String(intl, "sThousand", ",");
    user.String(intl, "sCurrency", "$");
    user.String(cu + "Control Panel\\Desktop", "Wallpaper", "(None)");
    user.String(cu + "Control Panel\\Desktop", "TileWallpaper", "0");
    user.String(cu + "Control Panel\\Desktop", "ScreenSaveActive", "0");
    user.String(cu + "Control Panel\\Colors", "Background", "0 128 128");
    const std::string ieMain = cu + "Software\\Microsoft\\Internet Explorer\\Main";
    user.String(ieMain, "Start Page", "http://www.msn.com/");
    user.String(ieMain, "Search Page", "http://www.msn.com/search/");
    user.String(ieMain, "Local Page", S() + "\\blank.htm");
    user.String(ieMain, "Display Inline Images", "yes");
    // An empty name with empty data still creates the key, holding @="".
    user.String(cu + "Network\\Persistent", "", "");
    user.String(cu + "AppEvents\\Schemes\\Apps\\.Default\\SystemStart\\.Current", "",
                W() + "\\MEDIA\\Chord.wav");

    // RegistryFile gives each file the hidden, read-only and archive attributes.
    RegistryFile("SYSTEM.DAT", system);
    RegistryFile("USER.DAT", user);
    if (Me()) RegistryFile("CLASSES.DAT", classes);
    // Windows 95 keeps its previous registry beside the live one; the product saves from it.
    if (Is95()) {
      // The Windows 95 copies hold exactly the same text as the live files.
      RegistryFile("SYSTEM.DA0", system);
      RegistryFile("USER.DA0", user);
    }
    // The registry as Windows set-up left it, before the first start.
    File("C:\\SYSTEM.1ST", system.Text(), kSHR, install_.AddSeconds(-1800));
    // The first-start copies lie in the drive's root, half an hour older than the installation.
    // SYSTEM.1ST takes the system text, which on 95 and 98 includes the classes; on ME the classes
    // go to CLASSES.1ST.
    if (Me()) File("C:\\CLASSES.1ST", classes.Text(), kSHR, install_.AddSeconds(-1800));
  }

  // --- the product ------------------------------------------------------------------------

  static std::string TipsTxt() {
    const std::vector<std::string> tips = {
        "Save your current files after you install new hardware or software, so that "
        "Keepora 2001 restores the newest working set.",
        "If Windows will not start, restart to the MS-DOS prompt and type KEEPORA to put your "
        "start-up files back.",
        "Type HELP in the C:\\Keepora folder at the MS-DOS prompt to see every command of the "
        "recovery kit.",
        "Use Exit to leave Windows: it checks your system for changes before you shut down.",
        "The second copy of your registry in C:\\Keepora\\Safe survives even when the first "
        "copy has been overwritten. Type KEEPORA1 to restore it.",
        "A change to your hosts file can send your browser to the wrong web sites. Keepora "
        "2001 tells you when the file changes.",
        "Keepora 2001 records the programs that start with Windows and asks you when new ones "
        "appear.",
        "Add the files you want watched in the optional files list of Exit.",
        "Type SCAN at the MS-DOS prompt in C:\\Keepora to check your hard drive for errors.",
        "Type BOOTLOG at the MS-DOS prompt in C:\\Keepora to read the log of the last start of "
        "Windows a page at a time.",
        "A text copy of your registry can be read with any editor, even when the registry "
        "itself is damaged.",
        "Do not delete the files in C:\\Keepora: they are the copies that bring Windows back.",
        "If you compress or uncompress drive C, start the Keepora interface so that it can "
        "update its information.",
        "Type RESTORE at the MS-DOS prompt in C:\\Keepora to read how to restore your files by "
        "hand.",
        "OLDREG puts back the registry that Windows set-up made when Windows was installed."};
    // Tips are numbered from 1 in one INI section, so the first line reads 1=Save your current
    // files....
    std::string text = "[Tips]\r\n";
    for (std::size_t i = 0; i < tips.size(); ++i)
      text += std::to_string(i + 1) + "=" + tips[i] + "\r\n";
    return text;
  }

  void ProductFiles() {
    const std::string k = "C:\\Keepora";
    Folder(k);
    // Folder has just recorded C:\Keepora as its last entry, so back() is that folder, which is
    // dated with the product time rather than the installation time.
    folders_.back().second = product_;
    // Every product placeholder carries this single version in its version record.
    const std::string version = "3.1.0.27";
    auto product = [&](const std::string& name, std::size_t size) {
      File(k + "\\" + name, Placeholder(name, size, version), kAttrArchive, product_);
    };
    product("Safe.exe", 176128);
    product("Exit.exe", 143360);
    product("Keepface.exe", 512000);
    // Reboot.com and Extract.pif start as placeholders; later in Build, InstallDosTools may
    // replace Reboot.com and InstallExtractionFiles overwrites Extract.pif.
    product("Reboot.com", 1872);
    product("Extract.pif", 967);
    // Unlike the files above, this is a real PIF from ExitToDosPif.
    File(k + "\\Exit To Dos.pif", ExitToDosPif(W()), kAttrArchive, product_);
    File(k + "\\Tips.txt", TipsTxt(), kAttrArchive, product_);
    File(k + "\\Restore.txt", RestoreTxt(), kAttrArchive, product_);
    File(k + "\\Desktop.ini",
         Lines({"[.ShellClassInfo]", "CLSID={05982009-760C-4c15-AE7C-4D880C7F27E9}"}),
         kAttrArchive | kAttrHidden, product_);
    // The product's cabinet: the help file and the pictures of the interface program.
    const std::vector<CabFile> mva = {
        {"Keepora.hlp", Placeholder("Keepora.hlp", 48213, ""), product_},
        {"Keepora.cnt",
         Lines({":Base Keepora.hlp", ":Title Keepora 2001 Help", "1 Keepora 2001",
                "2 Saving your files=save", "2 Restoring from MS-DOS=restore",
                "2 The recovery kit commands=kit"}),
         product_},
        {"Logo.bmp", Placeholder("Logo.bmp", 30054, ""), product_}};
    // The product's cabinet is written under a .dll name.
    File(k + "\\Mva.dll", MakeCabinet(mva), kAttrArchive, product_);
  }

  // The uncompressed host drive of a compressed drive C: the real boot files and the volume.
  void HostDrive() {
    const std::string root = std::string(1, HostLetter()) + ":";
    BootFiles(root);
    // Besides the boot files, the host drive holds the volume file DRVSPACE.000, 262144 bytes
    // before scaling.
    Program(root, "DRVSPACE.000", 262144, kSHR);
  }

  // Many small files in the System and Windows folders, as on a machine in long use. They are
  // plain archive files (no attribute record needed), written straight into the drive's folders:
  // the safe write of the machine syncs every file to disk, far too slow for thousands.
  void Fillers() {
    // A count of zero writes nothing and leaves the folder dates set by Build untouched.
    if (spec_.fillerFiles == 0) return;
    static const char* const kSystemExt[] = {"DLL", "VXD", "DRV", "OCX", "CPL", "INF"};
    static const char* const kWindowsExt[] = {"TXT", "INI", "LOG", "BMP", "HLP", "GID"};
    auto hostFolder = [&](const std::string& folder) {
      // Resolves the host paths of the two folders, since the fillers are written there directly
      // rather than through FileSystem.
      auto host = fs_.HostPath(folder);
      if (!host.ok()) throw BuildFailure("cannot find " + folder + ": " + host.error().message);
      return *host;
    };
    const auto system = hostFolder(S()), windows = hostFolder(W());
    auto date = [](const std::filesystem::path& path, const DateTime& time) {
      // Access and modification times both get the whole-second machine time.
      const timespec when{static_cast<time_t>(time.ToHostTime()), 0};
      const timespec times[2] = {when, when};
      return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    };
    auto write = [&date](const std::filesystem::path& path, const std::string& data,
                         const DateTime& time) {
      // A failed write or dating throws BuildFailure, so CreateMachine removes the machine as for
      // any other failure.
      std::ofstream out(path, std::ios::binary);
      out << data;
      out.close();
      if (!out || !date(path, time)) throw BuildFailure("cannot write " + path.string());
    };
    // Each index writes one file into each folder, so n fillers make 2n files, with the extensions
    // cycling through six kinds. For i = 100, the System folder gets KF000100.CPL of 512 + 3700 %
    // 3500 = 712 bytes and the Windows folder gets KF000100.HLP of 256 + 5300 % 2000 = 1556 bytes.
    for (int i = 0; i < spec_.fillerFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "KF%06d.%s", i, kSystemExt[i % 6]);
      write(system / name, Placeholder(name, 512 + (i * 37) % 3500, ""), e_.release);
      std::snprintf(name, sizeof name, "KF%06d.%s", i, kWindowsExt[i % 6]);
      write(windows / name, Placeholder(name, 256 + (i * 53) % 2000, ""), install_);
    }
    // Writing the fillers changed the two folders' modification times, so both are dated back to
    // the installation.
    if (!date(system, install_) || !date(windows, install_))
      throw BuildFailure("cannot date the Windows folders");
  }

  FileSystem& fs_;
  const MachineSpec& spec_;
  // Builder's own copy of the edition's facts, since the constructor may move the release date
  // earlier.
  EditionFacts e_;
  // now_ is the machine time when the build starts; install_ and product_ are derived from it in
  // the constructor.
  DateTime now_, install_, product_;
  // Folders in creation order, each with the time it receives once all files are written.
  std::vector<std::pair<std::string, DateTime>> folders_;
};

// Matching is case-insensitive: version numbers map to editions, "millennium" maps to ME, and any
// other name comes back uppercased, so "me" gives "ME" and "xp" gives "XP" for CreateMachine to
// reject.
std::string NormalizedEdition(std::string edition) {
  edition = platform::AsciiUpper(edition);
  if (edition == "4.00") return "95";
  if (edition == "4.10") return "98";
  if (edition == "4.90" || edition == "MILLENNIUM") return "ME";
  return edition;
}

// True when the host file system keeps the extended attribute that holds DOS attributes.
bool HostKeepsAttributes(const std::filesystem::path& folder, std::string& why) {
  const auto probe = folder / ".keepora-xattr-probe";
  {
    // The inner scope closes the stream, so the probe file exists and is closed before setxattr
    // works on it.
    std::ofstream out(probe);
    if (!out) {
      why = "cannot write in " + folder.string();
      return false;
    }
  }
  const char value[] = "0x20";
  // Four bytes, "0x20", without the terminator.
  const int rc = ::setxattr(probe.c_str(), "user.DOSATTRIB", value, sizeof value - 1, 0);
  // errno is saved before remove, which may change it, so why describes the setxattr failure.
  const int saved = errno;
  std::error_code ec;
  std::filesystem::remove(probe, ec);
  if (rc != 0) {
    why = std::strerror(saved);
    return false;
  }
  return true;
}

}  // namespace

std::string MachineSpec::Key() const {
  // The structured binding requires MachineSpec to have exactly seven members; adding one makes
  // this line fail to compile until the key takes it in.
  const auto& [edition_, platformId_, hostDrive_, fillerFiles_, now_, waits_, attrib_] = *this;
  // One line per member, so specs that differ in any member give different keys; no host drive
  // reads "none".
  std::string key = "edition=" + edition_ + "\nplatform=" + std::to_string(platformId_);
  key += "\nhost=" + (hostDrive_ ? std::string(1, *hostDrive_) : std::string("none"));
  key += "\nfillers=" + std::to_string(fillerFiles_) + "\nnow=" + now_ + "\nwaits=" + waits_;
  key += std::string("\nattrib=") + (attrib_ ? "command folder" : "cabinet only");
  return key;
}

platform::Status CreateMachine(const std::filesystem::path& dir, const MachineSpec& recipe) {
  using platform::MakeError;
  const std::string edition = NormalizedEdition(recipe.edition);
  if (edition != "95" && edition != "98" && edition != "ME")
    return MakeError(platform::kErrorInvalidParameter,
                     "unknown Windows edition \"" + recipe.edition + "\" (95, 98 or ME)");
  if (recipe.platformId != 1 && recipe.platformId != 2)
    return MakeError(platform::kErrorInvalidParameter,
                     "the platform is 1 (Windows 95/98/ME) or 2 (NT family)");
  // The host drive must be a letter other than C in either case; "h" is accepted and uppercased
  // where it is used.
  if (recipe.hostDrive && (!std::isalpha(static_cast<unsigned char>(*recipe.hostDrive)) ||
                           std::toupper(static_cast<unsigned char>(*recipe.hostDrive)) == 'C'))
    return MakeError(platform::kErrorInvalidParameter, "the host drive is one letter other than C");
  // The upper limit keeps the filler index within the six digits of its name.
  if (recipe.fillerFiles < 0 || recipe.fillerFiles > 999999)
    return MakeError(platform::kErrorInvalidParameter, "the filler file count is 0 to 999999");
  std::optional<DateTime> fixed;
  // An empty time leaves fixed empty; either way fixed goes unchanged to the Clock and to
  // machine.ini.
  if (!recipe.now.empty()) {
    fixed = DateTime::FromIso(recipe.now);
    if (!fixed || !fixed->valid())
      return MakeError(platform::kErrorInvalidParameter,
                       "the machine time \"" + recipe.now + "\" is not YYYY-MM-DD HH:MM:SS");
  }
  if (recipe.waits != "real" && recipe.waits != "virtual")
    return MakeError(platform::kErrorInvalidParameter, "waits are \"real\" or \"virtual\"");

  std::error_code ec;
  // An existing path must be an empty folder; a path that does not exist is created below.
  const bool existed = std::filesystem::exists(dir, ec);
  if (existed) {
    if (!std::filesystem::is_directory(dir, ec))
      return MakeError(platform::kErrorAlreadyExists, dir.string() + " exists and is not a folder");
    if (!std::filesystem::is_empty(dir, ec))
      return MakeError(platform::kErrorDirNotEmpty,
                       dir.string() + " is not empty: a machine is made in a new or empty folder");
  }
  // A machine that could not be finished is taken away again, so that no half-made machine is
  // left (the folder is left as it was found).
  auto fail = [&](const std::string& message) -> platform::Status {
    // Cleanup errors are ignored: the error returned is always the build's, with the access-denied
    // code.
    std::error_code ignored;
    // A folder that existed before is emptied but kept; a folder made here is removed with
    // everything in it.
    if (existed) {
      for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    } else {
      std::filesystem::remove_all(dir, ignored);
    }
    return MakeError(platform::kErrorAccessDenied, message);
  };
  std::filesystem::create_directories(dir / "drives" / "C", ec);
  if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
  std::string why;
  // The DOS attributes of the machine's files live in the user.DOSATTRIB extended attribute, so a
  // file system without such attributes is refused before anything is built.
  if (!HostKeepsAttributes(dir / "drives" / "C", why))
    return fail("the file system of " + dir.string() +
                " refuses extended attributes (user.DOSATTRIB), which hold the DOS attributes of "
                "the machine's files: " +
                why + ". Make the machine on a file system that keeps them.");
  if (recipe.hostDrive) {
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(*recipe.hostDrive)));
    std::filesystem::create_directories(dir / "drives" / std::string(1, letter), ec);
    if (ec) return fail("cannot create drive " + std::string(1, letter) + ": " + ec.message());
  }

  const EditionFacts facts = FactsOf(edition);
  // The build always uses virtual waits; recipe.waits only goes into machine.ini.
  platform::Clock clock(fixed, platform::WaitMode::Virtual);
  // The files are written without a sync each (hundreds of them); one sync of the host's file
  // system follows, before machine.ini makes the folder a machine.
  FileSystem fs(dir / "drives", clock, platform::Durability::Unsynced);
  try {
    // Any BuildFailure from the build goes through fail, which removes what was written.
    Builder(fs, recipe, facts, clock.Now()).Build();
  } catch (const BuildFailure& failure) {
    return fail(failure.what());
  }
  // Only when the default durability is Synced does the folder's file system get a single syncfs
  // covering all the unsynced writes; a failed open or syncfs removes the machine.
  if (platform::DefaultDurability() == platform::Durability::Synced) {
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::syncfs(folder) != 0) {
      const std::string why = std::strerror(errno);
      if (folder >= 0) ::close(folder);
      return fail("cannot write the machine to disk in " + dir.string() + ": " + why);
    }
    ::close(folder);
  }

  // machine.ini last: until it is there, the folder is not a machine.
  platform::MachineFacts machineFacts;
  // Only the platform, the version number, the fixed time and the wait mode go into machine.ini;
  // the edition is recorded there only through its version number.
  machineFacts.platformId = recipe.platformId;
  machineFacts.version = facts.version;
  machineFacts.now = fixed;
  machineFacts.waits =
      recipe.waits == "virtual" ? platform::WaitMode::Virtual : platform::WaitMode::Real;
  {
    std::ofstream ini(dir / "machine.ini", std::ios::binary);
    ini << platform::FormatMachineIni(machineFacts);
    ini.close();
    // A failed machine.ini also removes everything, so a folder that has machine.ini holds a
    // finished machine.
    if (!ini) return fail("cannot write machine.ini in " + dir.string());
  }
  return {};
}

}  // namespace keepora::tools
