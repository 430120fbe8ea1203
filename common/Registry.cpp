// Module Registry: profile (INI) access, the machine's facts and registry access.
#include "common/Registry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "common/FileOperations.h"

namespace keepora {

namespace {

using platform::RegValue;
using platform::RootKey;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Trims blanks (spaces only) at both ends.
std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Drops the last character; an empty text has none to drop (the step fails, as the system's
// string call would).
std::string DropLast(const std::string& text) {
  if (text.empty()) FailStep("no character to drop");
  return text.substr(0, text.size() - 1);
}

// A directory call into a buffer of 255 characters that starts as spaces: the system writes the
// text and its terminator when they fit, and nothing otherwise. Then the buffer is cut: drop the
// last character, trim, drop the last character again.
std::string DirectoryFromBuffer(const std::string& reported) {
  std::string buffer(255, ' ');
  if (reported.size() + 1 <= buffer.size()) {
    buffer.replace(0, reported.size(), reported);
    buffer[reported.size()] = '\0';
  }
  return DropLast(TrimSpaces(DropLast(buffer)));
}

bool ValidRoot(int root) {
  return root >= 1 && root <= 6;
}
RootKey Root(int root) {
  return static_cast<RootKey>(root);
}

// Opens a key: 0, kErrorFileNotFound, or kErrorInvalidHandle for an unknown root code.
uint32_t OpenKey(Program& p, int root, const std::string& keyPath) {
  if (!ValidRoot(root)) return platform::kErrorInvalidHandle;
  return p.machine.registry().OpenKey(Root(root), keyPath);
}

uint32_t LittleEndian32(const std::string& data) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < data.size(); ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  return value;
}

// Each byte as upper-case hexadecimal digits without a leading zero, no separator.
std::string HexForm(const std::string& data) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : data) {
    if (byte >= 16) text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// The system's conversion of a value to a signed 32-bit integer (decimal text, rounded to the
// nearest even whole number); nothing when it is no number or out of range.
std::optional<int32_t> ToLong(const std::string& value) {
  const std::string text = TrimSpaces(value);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || TrimSpaces(end) != "" || !std::isfinite(number)) return std::nullopt;
  const double rounded = std::nearbyint(number);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(rounded);
}

// A number read from a short text, for the shell library verdict: digits with an optional sign
// and fraction; nothing for anything else.
std::optional<double> ReadNumber(const std::string& text) {
  const std::string t = TrimSpaces(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0' || !std::isfinite(number)) return std::nullopt;
  return number;
}

// The profile folder: AppData cut before the second backslash found from its fourth character.
std::string ProfileFolder(Program& p) {
  const std::string appData = FolderFromRegistry(p, "appdata");
  int found = 0;
  for (size_t i = 3; i < appData.size(); ++i) {
    if (appData[i] == '\\' && ++found == 2) return appData.substr(0, i);
  }
  return appData;
}

// Expandable strings may name folders that are themselves expandable; this keeps a value that
// names itself from looping.
int expansionDepth = 0;

// Replaces one leading token of an expandable string (the text still ends in its NUL).
std::string ReplaceToken(Program& p, const std::string& text) {
  if (expansionDepth > 4) return text;
  struct DepthGuard {
    DepthGuard() { ++expansionDepth; }
    ~DepthGuard() { --expansionDepth; }
  } guard;

  const bool quoted = !text.empty() && text.front() == '"';
  const std::string rest = quoted ? text.substr(1) : text;
  struct Token {
    std::string_view name;
    int folder;  // 0 drive, 1 Windows, 2 program files, 3 common files, 4 app data, 5 profile
  };
  static const Token kQuoted[] = {{"%systemdrive%", 0},  {"%systemroot%", 1},
                                  {"%programfiles%", 2}, {"%commonprogramfiles%", 3},
                                  {"%userappdata%", 4},  {"%userprofile%", 5}};
  std::string replaced = rest;
  for (size_t i = quoted ? 0 : 1; i < std::size(kQuoted); ++i) {
    const Token& token = kQuoted[i];
    if (!StartsWithNoCase(rest, token.name)) continue;
    std::string folder;
    switch (token.folder) {
      case 0:
        folder = p.WindowsDirectory.substr(0, 2);
        break;
      case 1:
        folder = p.WindowsDirectory;
        break;
      case 2:
        folder = FolderFromRegistry(p, "programfiles");
        break;
      case 3:
        folder = FolderFromRegistry(p, "commonfiles");
        break;
      case 4:
        folder = FolderFromRegistry(p, "appdata");
        break;
      default:
        folder = ProfileFolder(p);
        break;
    }
    replaced = folder + rest.substr(token.name.size());
    break;
  }
  return quoted ? "\"" + replaced : replaced;
}

std::string JoinMultiString(Program& p, const std::string& data) {
  std::string text;
  for (char c : data) {
    if (c == '\0') {
      text += "; ";
      p.ui.DoEvents();
    } else {
      text += c;
    }
  }
  if (text.size() < 2) return "";
  text.resize(text.size() - 2);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Deletes one key the way the tree walk does: open with create semantics, delete, close.
void DeleteOpenedKey(Program& p, int root, const std::string& keyPath) {
  auto& registry = p.machine.registry();
  if (registry.CreateKey(Root(root), keyPath) == platform::kErrorSuccess) {
    (void)registry.DeleteKey(Root(root), keyPath);
  }
}

// A subkey name as the enumeration reports it into a 255-character buffer.
std::optional<std::string> SubkeyAt(Program& p, int root, const std::string& keyPath,
                                    uint32_t index) {
  auto name = p.machine.registry().EnumKey(Root(root), keyPath, index);
  if (!name || name->size() > 254) return std::nullopt;
  return *name;
}

// Enumerates the subkeys of keyPath, which lie `level` levels below the key being deleted, and
// deletes them. Returns false when keyPath itself is found gone at the top level (the
// operation ends).
bool WalkSubkeys(Program& p, int root, const std::string& keyPath, int level) {
  for (uint32_t index = 0;; ++index) {
    if (OpenKey(p, root, keyPath) != platform::kErrorSuccess) {
      if (level == 1) return false;
      break;
    }
    const auto name = SubkeyAt(p, root, keyPath, index);
    p.ui.DoEvents();
    if (!name) break;
    const std::string child = keyPath + "\\" + *name;
    if (level < 6) {
      WalkSubkeys(p, root, child, level + 1);
    }
    DeleteOpenedKey(p, root, child);
  }
  return true;
}

void SettleShellLibraryVerdict(Program& p) {
  if (!p.ShellLibraryVerdict.empty()) return;
  const std::string library = p.SystemDirectory + "\\SHLWAPI.DLL";
  if (!FileExists(p, library)) {
    p.ShellLibraryVerdict = "BAD";
    return;
  }
  const std::string version = FileVersionOf(p, library);
  std::optional<double> number;
  bool low = false;
  if (!version.empty() && version[0] == '4') {
    number = ReadNumber(version.size() > 2 ? version.substr(2, 2) : "");
    low = number && *number < 72;
  } else {
    number = ReadNumber(version.substr(0, 1));
    low = number && *number < 5;
  }
  p.ShellLibraryVerdict = number && low ? "BAD" : "OK";
}

}  // namespace

// ---- Profile files.

std::string ReadProfileText(Program& p, const std::string& file, const std::string& section,
                            const std::string& key) {
  return p.machine.profiles().GetString(file, section, key, "", 255);
}

int16_t ReadProfileNumber(Program& p, const std::string& file, const std::string& section,
                          const std::string& key) {
  const auto value = static_cast<int32_t>(p.machine.profiles().GetInt(file, section, key, 0));
  if (value < -32768 || value > 32767) FailStep("Overflow reading [" + section + "] " + key);
  return static_cast<int16_t>(value);
}

void WriteProfileText(Program& p, const std::string& file, const std::string& section,
                      const std::string& key, const std::string& value) {
  (void)p.machine.profiles().WriteString(file, section, key, value);
}

void WriteProfileTexts(Program& p, const std::string& file,
                       const std::vector<platform::ProfileWrite>& writes) {
  (void)p.machine.profiles().WriteStrings(file, writes);
}

// ---- Facts.

void ReadWindowsDirectory(Program& p) {
  p.WindowsDirectory = DirectoryFromBuffer(p.machine.Facts().windowsDirectory);
}

void ReadSystemDirectory(Program& p) {
  p.SystemDirectory = DirectoryFromBuffer(p.machine.Facts().systemDirectory);
}

void ReadWindowsVersion(Program& p) {
  const auto& facts = p.machine.Facts();
  p.PlatformId = facts.platformId;
  std::string version =
      std::to_string(facts.MajorVersion()) + "." + std::to_string(facts.MinorVersion());
  if (version.size() < 4) version += "0";
  p.WindowsVersion = version;
}

// ---- Registry.

std::string ReadRegistryValue(Program& p, int root, const std::string& keyPath,
                              const std::string& valueName) {
  const uint32_t opened = OpenKey(p, root, keyPath);
  if (opened == platform::kErrorFileNotFound || !ValidRoot(root)) return "";
  auto value = p.machine.registry().QueryValue(Root(root), keyPath, valueName);
  if (!value) return "";
  const std::string& data = value->data;
  std::string text;
  bool stringType = false;
  switch (value->type) {
    case platform::kRegSz:
      text = data;
      stringType = true;
      break;
    case platform::kRegExpandSz:
      text = data.size() > 1 ? ReplaceToken(p, data) : "";
      stringType = true;
      break;
    case platform::kRegDword:
      text = std::to_string(LittleEndian32(data));
      break;
    case platform::kRegNone:
    case platform::kRegBinary:
    case platform::kRegResourceRequirementsList:
      text = data.size() <= 8 ? std::to_string(static_cast<int32_t>(LittleEndian32(data)))
                              : HexForm(data);
      break;
    case platform::kRegDwordBigEndian:
    case platform::kRegResourceList:
    case platform::kRegFullResourceDescriptor:
      text = HexForm(data);
      break;
    case platform::kRegMultiSz:
      text = JoinMultiString(p, data);
      break;
    default:
      text = "";
      break;
  }
  if (stringType && !text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

long WriteRegistryValue(Program& p, int root, const std::string& keyPath,
                        const std::string& valueName, const std::string& value, int type) {
  if (!ValidRoot(root)) return platform::kErrorInvalidHandle;
  auto& registry = p.machine.registry();
  RegValue stored;
  switch (type) {
    case platform::kRegSz:
      stored.type = platform::kRegSz;
      stored.data = value + std::string(1, '\0');
      break;
    case platform::kRegBinary:
    case platform::kRegDword: {
      const auto number = ToLong(value);
      if (!number) return platform::kErrorInvalidParameter;
      const auto bits = static_cast<uint32_t>(*number);
      stored.type = static_cast<uint32_t>(type);
      for (int i = 0; i < 4; ++i) stored.data += static_cast<char>((bits >> (8 * i)) & 0xFF);
      break;
    }
    default:
      return 0;
  }
  // The key is opened, never created: a missing key makes the write fail.
  const uint32_t opened = registry.OpenKey(Root(root), keyPath);
  if (opened != platform::kErrorSuccess) return static_cast<long>(opened);
  return static_cast<long>(registry.SetValue(Root(root), keyPath, valueName, stored));
}

void CreateRegistryKey(Program& p, int root, const std::string& keyPath) {
  if (!ValidRoot(root)) return;
  (void)p.machine.registry().CreateKey(Root(root), keyPath);
}

void DeleteRegistryValue(Program& p, int root, const std::string& keyPath,
                         const std::string& valueName) {
  if (!ValidRoot(root)) return;
  auto& registry = p.machine.registry();
  if (registry.CreateKey(Root(root), keyPath) == platform::kErrorSuccess) {
    (void)registry.DeleteValue(Root(root), keyPath, valueName);
  }
}

void DeleteRegistryKey(Program& p, int root, const std::string& keyPath) {
  if (p.WindowsVersion.empty()) ReadWindowsVersion(p);
  if (!ValidRoot(root)) return;
  // A path that names no key below the root (empty, or only backslashes) would have the walk
  // delete every key of the root itself: that is never what a caller means, so nothing is deleted.
  if (keyPath.find_first_not_of('\\') == std::string::npos) return;
  auto& registry = p.machine.registry();
  if (p.PlatformId != 2) {
    // The 9x registry removes the subkeys with the key.
    DeleteOpenedKey(p, root, keyPath);
    return;
  }
  SettleShellLibraryVerdict(p);
  for (int pass = 1; pass <= 5; ++pass) {
    if (p.ShellLibraryVerdict == "OK") {
      if (registry.DeleteTree(Root(root), keyPath) != platform::kErrorSuccess) return;
    }
    if (!WalkSubkeys(p, root, keyPath, 1)) return;
    DeleteOpenedKey(p, root, keyPath);
    p.ui.DoEvents();
    if (!RegistryKeyExists(p, root, keyPath)) return;
  }
}

bool RegistryKeyExists(Program& p, int root, const std::string& keyPath) {
  return OpenKey(p, root, keyPath) != platform::kErrorFileNotFound;
}

std::string CountRegistryValues(Program& p, int root, const std::string& keyPath) {
  const uint32_t opened = OpenKey(p, root, keyPath);
  if (opened == platform::kErrorFileNotFound) return "";
  if (opened != platform::kErrorSuccess) return "0";
  auto count = p.machine.registry().CountValues(Root(root), keyPath);
  return std::to_string(count ? *count : 0);
}

std::string FolderFromRegistry(Program& p, const std::string& folderName) {
  const std::string name = Lower(folderName);
  static const std::string kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
  static const std::string kShellFolders =
      "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\shell folders";
  std::string folder;
  if (name == "programfiles") {
    folder = ReadRegistryValue(p, kHkeyLocalMachine, kCurrentVersion, "ProgramfilesDir");
  } else if (name == "commonfiles" || name == "commonfilesdir") {
    folder = ReadRegistryValue(p, kHkeyLocalMachine, kCurrentVersion, "CommonfilesDir");
  } else {
    folder = ReadRegistryValue(p, kHkeyCurrentUser, kShellFolders, name);
    if (folder.empty()) {
      folder = ReadRegistryValue(p, kHkeyLocalMachine, kShellFolders, "Common " + name);
    }
  }
  if (!folder.empty()) return folder;
  p.MsgBox("The Registry is missing information about the location of your " + name +
           "  This program will now shutdown.");
  if (p.PlatformId == 2) {
    p.MsgBox("You may not have enough permissions to read the Registry.");
  }
  p.EndProgram();
}

}  // namespace keepora
