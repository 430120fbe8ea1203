/*
 * Defines the platform contract: a list of cases, each running a few steps against a Place's
 * machine (files, attributes, searches, short names, profile files and registry) and turning the
 * outcomes into one short text compared with the expected text. Helpers render status codes as
 * "ok" or "error N", attributes as letters, search results as space-joined names and registry
 * values as type and hex bytes, so a single string captures several results. Cases() builds the
 * list once. Prepare must run before a case to empty the place's folder and registry key, and
 * CleanUp removes both afterwards. Some cases carry a note describing a platform whose results
 * differ from the expected text.
 */
#include "tests/contract/PlatformContract.h"

#include <cstdio>

namespace keepora::contract {

namespace {

using platform::FileInfo;
using platform::Result;
using platform::RootKey;
using platform::Status;

// Shorthand for the four DOS attribute bits used by the steps and by Letters.
constexpr uint32_t kR = platform::kAttrReadOnly, kH = platform::kAttrHidden,
                   kS = platform::kAttrSystem, kA = platform::kAttrArchive;

// "ok" or "error N".
std::string Code(uint32_t code) {
  // Zero is success; any other code prints in decimal, e.g. 5 gives "error 5".
  return code == 0 ? "ok" : "error " + std::to_string(code);
}
std::string Code(const Status& status) {
  return Code(status.code());
}
// Works for any Result, including a failed one whose value can't be used, so a step can put a
// failure into its output string.
template <class T>
std::string CodeOf(const Result<T>& result) {
  return Code(result.code());
}

// "RHSA"-style letters of the DOS attributes ("-" for none), folders as "D".
std::string Letters(uint32_t attributes) {
  std::string out;
  if (attributes & kR) out += 'R';
  if (attributes & kH) out += 'H';
  if (attributes & kS) out += 'S';
  if (attributes & platform::kAttrDirectory) out += 'D';
  if (attributes & kA) out += 'A';
  return out.empty() ? "-" : out;
}
// Returns the letters when the attributes can be read, otherwise the error text, so a missing path
// still gives a comparable string.
std::string LettersOf(Place& p, const std::string& path) {
  const Result<uint32_t> attributes = p.machine.files().GetAttributes(path);
  return attributes ? Letters(*attributes) : CodeOf(attributes);
}

// A failed search gives its error text. An empty list gives "(none)", so it can't be confused with
// a blank name. Names are joined by single spaces in the order Find returns them.
std::string Names(const Result<std::vector<FileInfo>>& found) {
  if (!found) return CodeOf(found);
  std::string out;
  for (const FileInfo& info : *found) out += (out.empty() ? "" : " ") + info.name;
  return out.empty() ? "(none)" : out;
}

// The status is dropped. Steps that need the write result call WriteFile themselves.
void Write(Place& p, const std::string& name, const std::string& data = "x") {
  (void)p.machine.files().WriteFile(p.File(name), data);
}

// Returns the file's content on success, otherwise the error text, within the place's folder.
std::string Read(Place& p, const std::string& name) {
  const Result<std::string> data = p.machine.files().ReadFile(p.File(name));
  return data ? *data : CodeOf(data);
}

// The registry value as "TYPE:HEX".
std::string ValueText(const Result<platform::RegValue>& value) {
  if (!value) return CodeOf(value);
  std::string out = std::to_string(value->type) + ":";
  for (unsigned char c : value->data) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", c);
    out += hex;
  }
  return out;
}

// Every profile case uses this one file in the place's folder, which Prepare empties between
// cases.
std::string Ini(Place& p) {
  return p.File("check.ini");
}

// Notes attached to cases whose expected text the described platform does not produce.
const char* const kWineArchive =
    "Wine reports every file as archive and does not keep the bit (hidden and system come from "
    "user.DOSATTRIB)";
const char* const kWineShortNames = "Wine makes short names of its own (LONG~5R1, not LONGFI~1)";

// Each entry holds a group, a description, the expected text, a step taking the Place, and
// optionally a note. Expected strings join several results with spaces, in the order the step
// appends them.
std::vector<Case> MakeCases() {
  return {
      // --- files ---
      {"files", "a new file reads back whole and is archive", "abc\r\n A",
       [](Place& p) {
         Write(p, "new.txt", "abc\r\n");
         return Read(p, "new.txt") + " " + LettersOf(p, p.File("new.txt"));
       }},
      {"files", "a read-only file is neither replaced nor deleted", "error 5 error 5 old",
       [](Place& p) {
         Write(p, "ro.txt", "old");
         (void)p.machine.files().SetAttributes(p.File("ro.txt"), kR);
         // Both the rewrite and the delete are refused with 5, and the content is still "old".
         const std::string written = Code(p.machine.files().WriteFile(p.File("ro.txt"), "new"));
         const std::string deleted = Code(p.machine.files().DeleteFile(p.File("ro.txt")));
         return written + " " + deleted + " " + Read(p, "ro.txt");
       }},
      {"files", "a missing file, and a file in a missing folder", "error 2 error 3",
       [](Place& p) {
         // A missing file (2) and a file in a missing folder (3) must report different codes.
         return CodeOf(p.machine.files().Stat(p.File("missing.txt"))) + " " +
                CodeOf(p.machine.files().Stat(p.File("nofolder\\missing.txt")));
       }},
      {"files", "names match without regard to case and keep their spelling",
       "ReadMe.txt 5 ReadMe.txt",
       [](Place& p) {
         Write(p, "ReadMe.txt", "hello");
         // Stat with the name in capitals still finds the file and reports its name as written;
         // the wildcard search does the same.
         const Result<FileInfo> info = p.machine.files().Stat(p.File("README.TXT"));
         const std::string name = info ? info->name : CodeOf(info);
         const std::string size = info ? std::to_string(info->size) : "";
         return name + " " + size + " " + Names(p.machine.files().Find(p.File("readme.*"), 0));
       }},
      {"files", "appending adds to the end", "one two",
       [](Place& p) {
         Write(p, "log.txt", "one");
         (void)p.machine.files().AppendFile(p.File("log.txt"), " two");
         return Read(p, "log.txt");
       }},
      {"files", "a move onto an existing file fails and keeps both", "fails a b",
       [](Place& p) {
         Write(p, "a.txt", "a");
         Write(p, "b.txt", "b");
         // MoveFile does not overwrite an existing file. A failed Status converts to false, and
         // both files keep their content.
         const Status moved = p.machine.files().MoveFile(p.File("a.txt"), p.File("b.txt"));
         return std::string(moved ? "moved" : "fails") + " " + Read(p, "a.txt") + " " +
                Read(p, "b.txt");
       }},
      {"files", "a move to a free name", "ok error 2 a",
       [](Place& p) {
         Write(p, "a.txt", "a");
         const Status moved = p.machine.files().MoveFile(p.File("a.txt"), p.File("c.txt"));
         return Code(moved) + " " + CodeOf(p.machine.files().Stat(p.File("a.txt"))) + " " +
                Read(p, "c.txt");
       }},
      {"files", "folders: made once, removed only when empty", "ok error 183 fails ok",
       [](Place& p) {
         auto& files = p.machine.files();
         // The second CreateDirectory reports 183. RemoveDirectory on a folder that still holds a
         // file fails until the file is deleted.
         const std::string made = Code(files.CreateDirectory(p.File("sub")));
         const std::string again = Code(files.CreateDirectory(p.File("sub")));
         Write(p, "sub\\in.txt");
         const std::string full = files.RemoveDirectory(p.File("sub")) ? "removed" : "fails";
         (void)files.DeleteFile(p.File("sub\\in.txt"));
         return made + " " + again + " " + full + " " + Code(files.RemoveDirectory(p.File("sub")));
       }},
      // --- attributes ---
      {"attributes", "attributes set are read back", "RH HS -",
       [](Place& p) {
         Write(p, "f.txt");
         auto& files = p.machine.files();
         (void)files.SetAttributes(p.File("f.txt"), kR | kH);
         // SetAttributes replaces the whole set rather than adding to it: after R|H, setting H|S
         // drops R, and 0 gives "-".
         const std::string first = LettersOf(p, p.File("f.txt"));
         (void)files.SetAttributes(p.File("f.txt"), kH | kS);
         const std::string second = LettersOf(p, p.File("f.txt"));
         (void)files.SetAttributes(p.File("f.txt"), 0);
         return first + " " + second + " " + LettersOf(p, p.File("f.txt"));
       },
       kWineArchive},
      {"attributes", "a replaced file keeps its attributes and gains archive", "HA new",
       [](Place& p) {
         Write(p, "h.txt", "old");
         (void)p.machine.files().SetAttributes(p.File("h.txt"), kH);
         // Rewriting a hidden file keeps H and adds A.
         Write(p, "h.txt", "new");
         return LettersOf(p, p.File("h.txt")) + " " + Read(p, "h.txt");
       }},
      {"attributes",
       "a copy keeps the source's attributes and gains archive; a read-only target "
       "is not replaced",
       "HA c error 5 ro",
       [](Place& p) {
         auto& files = p.machine.files();
         Write(p, "src.txt", "c");
         (void)files.SetAttributes(p.File("src.txt"), kH);
         (void)files.CopyFile(p.File("src.txt"), p.File("copy.txt"));
         Write(p, "ro.txt", "ro");
         (void)files.SetAttributes(p.File("ro.txt"), kR);
         // A copy onto a read-only target is refused with 5 and the target keeps "ro"; the earlier
         // copy took H from its source and gained A.
         const std::string refused = Code(files.CopyFile(p.File("src.txt"), p.File("ro.txt")));
         return LettersOf(p, p.File("copy.txt")) + " " + Read(p, "copy.txt") + " " + refused + " " +
                Read(p, "ro.txt");
       }},
      {"attributes", "a folder reads as a folder", "D",
       [](Place& p) { return LettersOf(p, p.folder); }},
      // --- search ---
      {"search", "a search with normal attributes leaves out hidden and system files and folders",
       "a.txt | a.txt h.txt s.txt sub",
       [](Place& p) {
         auto& files = p.machine.files();
         Write(p, "a.txt");
         Write(p, "h.txt");
         Write(p, "s.txt");
         (void)files.SetAttributes(p.File("h.txt"), kH);
         (void)files.SetAttributes(p.File("s.txt"), kS);
         (void)files.CreateDirectory(p.File("sub"));
         // Mask 0 leaves out hidden files, system files and folders. Adding H|S|D to the mask
         // includes all of them.
         return Names(files.Find(p.File("*.*"), 0)) + " | " +
                Names(files.Find(p.File("*.*"), kH | kS | platform::kAttrDirectory));
       }},
      {"search", "*. finds the names without an extension", "noext",
       [](Place& p) {
         Write(p, "noext");
         Write(p, "a1.txt");
         // "*." matches only names without a dot, so noext is found and a1.txt is not.
         return Names(p.machine.files().Find(p.File("*."), 0));
       },
       "Wine's search matches \"*.\" to every name"},
      {"search", "? stands for one character", "a1.txt a2.txt",
       [](Place& p) {
         Write(p, "a1.txt");
         Write(p, "a2.txt");
         Write(p, "a10.txt");
         // "?" matches exactly one character, so a10.txt is left out.
         return Names(p.machine.files().Find(p.File("a?.txt"), 0));
       }},
      {"search", "the file list: files only, hidden and system ones too, in name order",
       "3 a.txt B.txt c.txt",
       [](Place& p) {
         auto& files = p.machine.files();
         Write(p, "c.txt");
         Write(p, "B.txt");
         Write(p, "a.txt");
         (void)files.SetAttributes(p.File("B.txt"), kH | kS);
         (void)files.CreateDirectory(p.File("sub"));
         std::string names;
         // ListFiles includes hidden and system files, skips folders and sorts names in any case
         // (a, B, c). CountFiles must agree with a count of 3.
         for (const FileInfo& info : files.ListFiles(p.folder)) names += " " + info.name;
         const Result<size_t> count = files.CountFiles(p.folder);
         return (count ? std::to_string(*count) : CodeOf(count)) + names;
       }},
      {"search", "a search in a missing folder", "error 3",
       [](Place& p) { return CodeOf(p.machine.files().Find(p.File("nofolder\\*.*"), 0)); }},
      // --- short names ---
      {"short names", "a long name's short form", "LONGFI~1.TXT LONGFI~2.TXT",
       [](Place& p) {
         Write(p, "Long File Name.txt");
         Write(p, "Long File Other.txt");
         std::string out;
         for (const char* name : {"Long File Name.txt", "Long File Other.txt"}) {
           // Two long names sharing their first six letters get ~1 and ~2. Only the part after the
           // last backslash is compared, so the folder's own short form doesn't matter.
           const Result<std::string> shortPath = p.machine.files().ShortPathOf(p.File(name));
           if (!shortPath) return CodeOf(shortPath);
           out += (out.empty() ? "" : " ") + shortPath->substr(shortPath->rfind('\\') + 1);
         }
         return out;
       },
       kWineShortNames},
      {"short names", "a missing path has no short form", "fails",
       [](Place& p) {
         return p.machine.files().ShortPathOf(p.File("missing file.txt")) ? "found" : "fails";
       }},
      {"short names", "a long name is found by its short form", "Long Folder Name",
       [](Place& p) {
         (void)p.machine.files().CreateDirectory(p.File("Long Folder Name"));
         const Result<std::string> shortPath =
             p.machine.files().ShortPathOf(p.File("Long Folder Name"));
         if (!shortPath) return CodeOf(shortPath);
         // Looking up by the short path must report the folder's long name.
         const Result<FileInfo> info = p.machine.files().Stat(*shortPath);
         return info ? info->name : CodeOf(info);
       }},
      // --- profile ---
      {"profile", "a missing key and an empty one both read as the default", "[] [] [dflt]",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         // An empty value, a missing key and a missing section all return the default passed in,
         // here "" for the first two.
         ini.WriteString(Ini(p), "Sect", "Empty", "");
         return "[" + ini.GetString(Ini(p), "Sect", "Empty", "", 255) + "] [" +
                ini.GetString(Ini(p), "Sect", "Missing", "", 255) + "] [" +
                ini.GetString(Ini(p), "Nowhere", "Key", "dflt", 255) + "]";
       }},
      {"profile", "section and key names match without regard to case; a write replaces the value",
       "two",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         ini.WriteString(Ini(p), "FailSafe", "System.ini", "one");
         ini.WriteString(Ini(p), "FAILSAFE", "SYSTEM.INI", "two");
         return ini.GetString(Ini(p), "failsafe", "system.INI", "", 255);
       }},
      {"profile", "accented letters match without regard to case, as in the registry", "same",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         ini.WriteString(Ini(p), "Caf\xE9", "\xC9t\xE9", "same");
         // The section and key are looked up with their accented letters in the other case and
         // must still match.
         return ini.GetString(Ini(p), "CAF\xC9", "\xC9T\xC9", "", 255);
       },
       "Wine's profile functions (here, in a prefix made without a locale) match accented letters "
       "only in the same case"},
      {"profile", "a value longer than the buffer is cut to what fits", "254",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         ini.WriteString(Ini(p), "S", "Long", std::string(300, 'x'));
         // A buffer of 255 leaves one place for the terminator, so 300 letters come back as 254.
         return std::to_string(ini.GetString(Ini(p), "S", "Long", "", 255).size());
       }},
      {"profile", "numbers: the leading digits, else the default", "12 0 7 4294967295",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         ini.WriteString(Ini(p), "N", "Mixed", "12abc");
         ini.WriteString(Ini(p), "N", "Word", "abc");
         ini.WriteString(Ini(p), "N", "Minus", "-1");
         // "12abc" gives 12 and "abc" gives 0, not the default. A missing key gives the default 7,
         // and "-1" prints as 4294967295.
         return std::to_string(ini.GetInt(Ini(p), "N", "Mixed", 7)) + " " +
                std::to_string(ini.GetInt(Ini(p), "N", "Word", 7)) + " " +
                std::to_string(ini.GetInt(Ini(p), "N", "Missing", 7)) + " " +
                std::to_string(ini.GetInt(Ini(p), "N", "Minus", 7));
       }},
      {"profile", "the file's lines after writes", "[S]\r\nA=1\r\nB=2\r\n",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         ini.WriteString(Ini(p), "S", "A", "1");
         ini.WriteString(Ini(p), "S", "B", "2");
         // Each line ends in CR LF, and the second key follows the first in the same section.
         return Read(p, "check.ini");
       }},
      {"profile", "a bare file name is the file in the Windows directory", "same",
       [](Place& p) {
         auto& ini = p.machine.profiles();
         const std::string bare = "KPCHECK.INI";
         // The bare name goes to the Windows directory, outside the place's folder, so the step
         // deletes the file itself.
         const std::string full = p.machine.Facts().windowsDirectory + "\\" + bare;
         ini.WriteString(bare, "S", "K", "same");
         const std::string read = ini.GetString(full, "s", "k", "", 255);
         (void)p.machine.files().DeleteFile(full);
         return read;
       }},
      // --- registry ---
      {"registry", "a key made with the keys above it is found in any case", "error 2 ok ok",
       [](Place& p) {
         auto& reg = p.machine.registry();
         // OpenKey fails with 2 before the key exists. CreateKey makes A and B in one call, and
         // the lowercase path opens the same key.
         const std::string before = Code(reg.OpenKey(RootKey::CurrentUser, p.key + "\\A\\B"));
         const std::string made = Code(reg.CreateKey(RootKey::CurrentUser, p.key + "\\A\\B"));
         return before + " " + made + " " +
                Code(reg.OpenKey(RootKey::CurrentUser, p.key + "\\a\\b"));
       }},
      {"registry", "a value is not written under a missing key, nor the key made",
       "error 2 error 2",
       [](Place& p) {
         auto& reg = p.machine.registry();
         // SetValue under a missing key fails with 2 and does not create the key.
         const std::string set =
             Code(reg.SetValue(RootKey::CurrentUser, p.key + "\\Missing", "V", {1, "x"}));
         return set + " " + Code(reg.OpenKey(RootKey::CurrentUser, p.key + "\\Missing"));
       }},
      {"registry", "values read back with their type and bytes; names match in any case",
       "1:7800 4:05000000 3:FFFFFFFF 1:6400",
       [](Place& p) {
         auto& reg = p.machine.registry();
         (void)reg.CreateKey(RootKey::CurrentUser, p.key);
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "Text", {1, std::string("x\0", 2)});
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "Number", {4, std::string("\5\0\0\0", 4)});
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "Bytes", {3, std::string(4, '\xFF')});
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "", {1, std::string("d\0", 2)});
         // Names are looked up in other cases ("TEXT", "number"). The empty name reads the default
         // value set above.
         return ValueText(reg.QueryValue(RootKey::CurrentUser, p.key, "TEXT")) + " " +
                ValueText(reg.QueryValue(RootKey::CurrentUser, p.key, "number")) + " " +
                ValueText(reg.QueryValue(RootKey::CurrentUser, p.key, "Bytes")) + " " +
                ValueText(reg.QueryValue(RootKey::CurrentUser, p.key, ""));
       }},
      {"registry", "a missing value", "error 2",
       [](Place& p) {
         (void)p.machine.registry().CreateKey(RootKey::CurrentUser, p.key);
         return ValueText(p.machine.registry().QueryValue(RootKey::CurrentUser, p.key, "None"));
       }},
      {"registry", "values counted and deleted; subkeys enumerated to their end",
       "2 1 Sub error 259",
       [](Place& p) {
         auto& reg = p.machine.registry();
         (void)reg.CreateKey(RootKey::CurrentUser, p.key + "\\Sub");
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "A", {1, std::string("a\0", 2)});
         (void)reg.SetValue(RootKey::CurrentUser, p.key, "B", {1, std::string("b\0", 2)});
         // DeleteValue with "a" removes "A", so the count drops from 2 to 1. EnumKey at index 1,
         // past the only subkey, reports 259.
         const Result<uint32_t> two = reg.CountValues(RootKey::CurrentUser, p.key);
         (void)reg.DeleteValue(RootKey::CurrentUser, p.key, "a");
         const Result<uint32_t> one = reg.CountValues(RootKey::CurrentUser, p.key);
         const Result<std::string> first = reg.EnumKey(RootKey::CurrentUser, p.key, 0);
         const Result<std::string> past = reg.EnumKey(RootKey::CurrentUser, p.key, 1);
         return (two ? std::to_string(*two) : CodeOf(two)) + " " +
                (one ? std::to_string(*one) : CodeOf(one)) + " " +
                (first ? *first : CodeOf(first)) + " " + CodeOf(past);
       }},
      {"registry", "deleting a key removes its subkeys (Windows 9x)", "ok error 2",
       [](Place& p) {
         auto& reg = p.machine.registry();
         (void)reg.CreateKey(RootKey::CurrentUser, p.key + "\\Gone\\Deeper\\Deepest");
         // DeleteKey on Gone also removes Deeper and Deepest, so opening Gone fails with 2.
         const std::string deleted = Code(reg.DeleteKey(RootKey::CurrentUser, p.key + "\\Gone"));
         return deleted + " " + Code(reg.OpenKey(RootKey::CurrentUser, p.key + "\\Gone"));
       }},
  };
}

// Removes a folder with everything in it, through the machine's own calls.
void RemoveTree(platform::FileSystem& files, const std::string& folder) {
  const uint32_t all = kH | kS | platform::kAttrDirectory;
  // The mask includes hidden, system and folder entries, because a search with mask 0 leaves them
  // out.
  Result<std::vector<FileInfo>> entries = files.Find(folder + "\\*.*", all);
  if (entries) {
    for (const FileInfo& entry : *entries) {
      const std::string path = folder + "\\" + entry.name;
      if (entry.isDirectory()) {
        RemoveTree(files, path);
      } else {
        (void)files.SetAttributes(path, 0);
        (void)files.DeleteFile(path);
      }
    }
  }
  (void)files.SetAttributes(folder, 0);
  (void)files.RemoveDirectory(folder);
}

}  // namespace

// Built on the first call and kept. Every later call returns the same vector.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = MakeCases();
  return cases;
}

// Empties any leftover folder, then creates the parent when Stat can't find it, and then the
// folder itself. The registry key is deleted with its subkeys, so each case starts without it.
void Prepare(Place& place) {
  auto& files = place.machine.files();
  RemoveTree(files, place.folder);
  // Parent is everything before the last backslash, e.g. a folder "C:\Temp\Check" has the parent
  // "C:\Temp".
  const std::string parent = place.folder.substr(0, place.folder.rfind('\\'));
  if (!files.Stat(parent)) (void)files.CreateDirectory(parent);
  (void)files.CreateDirectory(place.folder);
  (void)place.machine.registry().DeleteTree(RootKey::CurrentUser, place.key);
}

// Removes the same folder and key as Prepare, without recreating either.
void CleanUp(Place& place) {
  RemoveTree(place.machine.files(), place.folder);
  (void)place.machine.registry().DeleteTree(RootKey::CurrentUser, place.key);
}

}  // namespace keepora::contract
