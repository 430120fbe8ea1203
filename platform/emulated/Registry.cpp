/*
 * Keeps an emulated Windows 9x registry as registry text files in the Windows directory
 * (SYSTEM.DAT, USER.DAT, CLASSES.DAT), plus a store held only in memory for HKEY_DYN_DATA. Each
 * store caches a Node tree parsed from its file and reads the file again when the host stamp or
 * the text changes. Locate maps a root key and path to a store and the key names from that store's
 * top. On ME, the classes live in CLASSES.DAT; on other editions they live under
 * HKLM\SOFTWARE\Classes in SYSTEM.DAT. Reads go through Find. Every change runs through Change,
 * which takes the host lock, applies the edit to refreshed trees, then writes each store the edit
 * marked dirty. Export and Import convert between the trees and REGEDIT4 text.
 */
#include "platform/Registry.h"

#include <array>
#include <cerrno>
#include <functional>
#include <iostream>

#include "platform/FileSystem.h"
#include "platform/RegText.h"
#include "platform/emulated/HostFile.h"
#include "platform/emulated/HostFolder.h"

namespace keepora::platform {

namespace {

using reg::Node;

using host::HostLock;
using Stamp = host::HostStamp;

// The stamp of a registry file; nothing when it is not a regular file.
std::optional<Stamp> StampOf(const std::filesystem::path& file) {
  // An unknown stamp becomes nullopt, which Refresh takes as the signal to resolve the path again
  // or to treat the file as missing.
  const Stamp s = host::StampOf(file);
  if (!s.known()) return std::nullopt;
  return s;
}

// These values index Impl::stores, and kStoreCount sizes that array, so it must stay last.
enum StoreId { kSystem = 0, kUser = 1, kClasses = 2, kDyn = 3, kStoreCount = 4 };

// Gives the long root name, which export headers use and which Refresh compares with
// Store::rootName to check each section of a file.
const char* RootName(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RootKey::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RootKey::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RootKey::Users:
      return "HKEY_USERS";
    case RootKey::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
    case RootKey::DynData:
      return "HKEY_DYN_DATA";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// Accepts the long names and the short aliases, compared without case in CP1252; HKEY_DYN_DATA has
// no short alias here.
std::optional<RootKey> RootFromName(std::string_view name) {
  // The array size must equal the number of pairs listed.
  static const std::array<std::pair<const char*, RootKey>, 11> kNames = {{
      {"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
      {"HKCR", RootKey::ClassesRoot},
      {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
      {"HKLM", RootKey::LocalMachine},
      {"HKEY_CURRENT_USER", RootKey::CurrentUser},
      {"HKCU", RootKey::CurrentUser},
      {"HKEY_USERS", RootKey::Users},
      {"HKU", RootKey::Users},
      {"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
      {"HKCC", RootKey::CurrentConfig},
      {"HKEY_DYN_DATA", RootKey::DynData},
  }};
  for (const auto& [n, r] : kNames)
    if (EqualsCp1252NoCase(name, n)) return r;
  return std::nullopt;
}

// Splits "ROOT\path" into the root and the path below it.
std::optional<std::pair<RootKey, std::string_view>> SplitFullName(std::string_view fullName) {
  // Without a backslash the whole name is the root: "HKLM" gives (LocalMachine, ""), and
  // "HKLM\Software\X" gives (LocalMachine, "Software\X").
  std::size_t bs = fullName.find('\\');
  auto root = RootFromName(fullName.substr(0, bs));
  if (!root) return std::nullopt;
  return std::make_pair(
      *root, bs == std::string_view::npos ? std::string_view{} : fullName.substr(bs + 1));
}

// Key and value names holding CR or LF are refused, since AppendTree writes the stores back as
// line-based text.
bool ValidName(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

// Holds the stores with their cache state; stores is mutable so that const reads can refresh them.
struct Registry::Impl {
  // Unknown means the file must be read again, Missing means there is no file, Bad means it was
  // read but cannot be used, and Good means tree matches text.
  enum class State { Unknown, Missing, Bad, Good };

  struct Store {
    std::string fileName;  // "" for the volatile HKEY_DYN_DATA
    std::string rootName;  // the key name the file's sections start with
    // The Windows directory, a backslash and fileName; this stays empty for the dynamic store.
    std::string windowsPath;
    // The host path last resolved; Refresh drops it when no stamp can be taken there.
    std::optional<std::filesystem::path> hostPath;
    State state = State::Unknown;
    // The stamp seen at the last read; an equal stamp on a known state skips reading again.
    std::optional<Stamp> stamp;
    std::unique_ptr<Node> tree = std::make_unique<Node>();
    std::optional<std::string> text;  // the file's text that tree was made from
    std::string problem;              // why the file cannot be used
    // Makes Report print a problem once; every new Bad state clears it so the new problem is
    // shown.
    bool reported = false;
    // Set by edits inside Change and cleared before and after it, so only that change's stores are
    // written.
    bool dirty = false;
  };

  // Where a key lives: its store and the key names from the store's top.
  struct Location {
    Store* store = nullptr;
    std::vector<std::string> parts;
    // Counts only the names below any prefix Locate adds; 0 means the caller named a root key
    // itself.
    std::size_t userParts = 0;  // how many of parts the caller named
    // Key names the caller gave that lead to the store's top (HKLM\SOFTWARE\Classes on ME).
    std::vector<std::string> shownPrefix;
  };

  FileSystem& files;
  std::string windowsDirectory;
  std::string edition;
  // The value 2 makes DeleteKey refuse keys that still have subkeys.
  int platformId;
  // The host file that Change locks around every edit.
  std::filesystem::path lockFile;
  mutable std::array<Store, kStoreCount> stores;

  Impl(FileSystem& f, std::string w, std::string e, int p, std::filesystem::path l)
      : files(f),
        windowsDirectory(std::move(w)),
        edition(std::move(e)),
        platformId(p),
        lockFile(std::move(l)) {
    // Strips trailing backslashes so that "C:\WINDOWS\" yields "C:\WINDOWS\SYSTEM.DAT" without a
    // doubled backslash.
    while (!windowsDirectory.empty() && windowsDirectory.back() == '\\')
      windowsDirectory.pop_back();
    auto setup = [&](StoreId id, const char* file, const char* root) {
      stores[id].fileName = file;
      stores[id].rootName = root;
      // The dynamic store gets no path; Refresh and Write return early on its empty fileName.
      if (*file) stores[id].windowsPath = windowsDirectory + "\\" + file;
    };
    setup(kSystem, "SYSTEM.DAT", "HKEY_LOCAL_MACHINE");
    setup(kUser, "USER.DAT", "HKEY_USERS");
    setup(kClasses, "CLASSES.DAT", "HKEY_CLASSES_ROOT");
    setup(kDyn, "", "HKEY_DYN_DATA");
    // The dynamic store has no file to read, so it is usable from the start and Refresh never
    // changes its state.
    stores[kDyn].state = State::Good;
  }

  // The comparison is exact and case-sensitive.
  bool IsMe() const { return edition == "ME"; }

  // ---- Files

  void Report(Store& s) const {
    if (s.reported) return;
    s.reported = true;
    std::cerr << "keepora: the registry file " << s.windowsPath;
    if (s.hostPath) std::cerr << " (" << s.hostPath->string() << ")";
    std::cerr << " cannot be read as registry text (" << s.problem
              << "); its keys read as absent and no change is written to it; the file is left "
                 "as it is.\n";
  }

  // Brings the cached keys of a store up to date with its file.
  void Refresh(Store& s) const {
    if (s.fileName.empty()) return;
    std::optional<Stamp> now;
    // The cached host path is tried first; if it yields no stamp, for example because the file
    // moved, the Windows path is resolved again.
    if (s.hostPath) now = StampOf(*s.hostPath);
    if (!now) {
      auto host = files.HostPath(s.windowsPath);
      s.hostPath.reset();
      if (host.ok()) {
        now = StampOf(*host);
        if (now) s.hostPath = *host;
      }
    }
    // With no file, the keys read as absent and Usable reports file-not-found, so a change never
    // creates the file.
    if (!now) {
      s.state = State::Missing;
      s.stamp.reset();
      s.tree = std::make_unique<Node>();
      s.text.reset();
      return;
    }
    // An unchanged stamp on a store already read skips the read.
    if (s.state != State::Unknown && s.stamp && *s.stamp == *now) return;
    s.stamp = now;
    auto text = files.ReadFile(s.windowsPath);
    // A failed read leaves an empty tree and marks the store Bad; clearing reported lets the next
    // Find or Usable print the reason.
    if (!text.ok()) {
      s.state = State::Bad;
      s.problem = text.error().message;
      s.reported = false;
      s.tree = std::make_unique<Node>();
      s.text.reset();
      return;
    }
    // A change of attributes, or the same text written again, leaves the keys as they were.
    if ((s.state == State::Good || s.state == State::Bad) && s.text == *text) return;
    s.tree = std::make_unique<Node>();
    s.text = std::move(*text);
    // On a parse error, the empty tree made just above stays in place.
    auto sections = reg::ParseRegText(*s.text);
    if (!sections.ok()) {
      s.state = State::Bad;
      s.problem = sections.error().message;
      s.reported = false;
      return;
    }
    for (const auto& section : *sections) {
      std::size_t bs = section.keyName.find('\\');
      std::string_view top = std::string_view(section.keyName).substr(0, bs);
      auto root = RootFromName(top);
      // Each section must name this store's own root, and aliases pass because RootName turns them
      // into the long form, so [HKLM\X] is accepted in SYSTEM.DAT. A [-key] deletion section makes
      // the whole file Bad and discards every key already built.
      if (!root || RootName(*root) != s.rootName || section.remove) {
        s.state = State::Bad;
        s.problem = "line " + std::to_string(section.line) + ": the key [" + section.keyName +
                    "] does not belong in this file";
        s.reported = false;
        s.tree = std::make_unique<Node>();
        return;
      }
      Node* node = s.tree.get();
      // A section naming only the root puts its values on the top of the tree.
      if (bs != std::string::npos)
        for (const auto& part : reg::SplitKeyPath(std::string_view(section.keyName).substr(bs + 1)))
          node = &node->AddChild(part);
      for (const auto& v : section.values) {
        if (v.remove) {
          s.state = State::Bad;
          s.problem = "line " + std::to_string(section.line) + ": a deletion in a registry file";
          s.reported = false;
          s.tree = std::make_unique<Node>();
          return;
        }
        node->SetValue(v.name, v.value);
      }
    }
    // The store becomes Good only after every section has been accepted.
    s.state = State::Good;
    s.reported = false;
  }

  // The error of a store that cannot take a change (0 when it can).
  uint32_t Usable(Store& s) const {
    Refresh(s);
    switch (s.state) {
      case State::Good:
        return kErrorSuccess;
      case State::Missing:
        return kErrorFileNotFound;
      default:
        Report(s);
        return kErrorBadFormat;
    }
  }

  uint32_t Write(Store& s) {
    // The dynamic store keeps its changes in memory only.
    if (s.fileName.empty()) return kErrorSuccess;
    // The whole store is written again from its tree, after the REGEDIT4 header.
    std::string text(reg::kRegedit4Header);
    text += "\r\n";
    reg::AppendTree(text, s.rootName, *s.tree, true);
    // Windows holds its registry files open: their DOS attributes do not stop a change, and a
    // change leaves them as they were.
    auto attributes = files.GetAttributes(s.windowsPath);
    // A read-only attribute is lifted for the write, and the original attributes are put back
    // afterwards whatever the outcome; failures of the attribute calls are ignored.
    if (attributes.ok() && (*attributes & kAttrReadOnly))
      (void)files.SetAttributes(s.windowsPath, *attributes & ~kAttrReadOnly);
    Status written = files.WriteFile(s.windowsPath, text);
    if (attributes.ok()) (void)files.SetAttributes(s.windowsPath, *attributes);
    // Unknown forces the next Refresh to read the file whatever its stamp.
    s.state = State::Unknown;  // read again when the write did not go through
    if (!written.ok()) {
      std::cerr << "keepora: the registry file " << s.windowsPath
                << " could not be written: " << written.error().message << "\n";
      // Uses the write's own error code, or access-denied when the status carries none.
      return written.code() ? written.code() : kErrorAccessDenied;
    }
    // After a good write, recording the new stamp and text marks the tree as matching the file, so
    // the next Refresh reads nothing.
    if (s.hostPath) {
      s.stamp = StampOf(*s.hostPath);
      if (s.stamp) {
        s.state = State::Good;
        s.text = std::move(text);
      }
    }
    return kErrorSuccess;
  }

  // Runs a change under the lock, on up-to-date keys, and writes every store it changed.
  uint32_t Change(const std::function<uint32_t()>& apply) {
    // The lock covers both the edit and the writes; without it, the change fails before any store
    // is touched.
    HostLock lock(lockFile);
    if (!lock.held()) return kErrorAccessDenied;  // a change unlocked could lose another's update
    for (auto& s : stores) s.dirty = false;
    uint32_t result = apply();
    for (auto& s : stores) {
      if (!s.dirty) continue;
      s.dirty = false;
      uint32_t code = Write(s);
      // The first error is kept, and an edit error wins over write errors; the remaining dirty
      // stores are still written.
      if (result == kErrorSuccess) result = code;
    }
    return result;
  }

  // ---- Keys

  static bool IsClassesPath(const std::vector<std::string>& parts) {
    // Checks, without case, whether the caller's path starts with SOFTWARE\Classes, which on ME
    // lives in CLASSES.DAT.
    return parts.size() >= 2 && EqualsCp1252NoCase(parts[0], "SOFTWARE") &&
           EqualsCp1252NoCase(parts[1], "Classes");
  }

  // Worked cases: HKCU with "Software\X" maps to USER.DAT with parts [.DEFAULT, Software, X] and
  // userParts 2. On ME, HKLM with "SOFTWARE\Classes\.txt" maps to CLASSES.DAT with parts [.txt],
  // shownPrefix [SOFTWARE, Classes] and userParts 1.
  Location Locate(RootKey root, std::string_view path) const {
    Location at;
    std::vector<std::string> user = reg::SplitKeyPath(path);
    at.userParts = user.size();
    auto prefixed = [&](std::initializer_list<const char*> prefix) {
      for (const char* p : prefix) at.parts.emplace_back(p);
      at.parts.insert(at.parts.end(), user.begin(), user.end());
    };
    switch (root) {
      case RootKey::ClassesRoot:
        if (IsMe()) {
          at.store = &stores[kClasses];
          prefixed({});
        } else {
          at.store = &stores[kSystem];
          prefixed({"SOFTWARE", "Classes"});
        }
        break;
      case RootKey::LocalMachine:
        if (IsMe() && IsClassesPath(user)) {
          at.store = &stores[kClasses];
          // The two leading names move into shownPrefix so Export can still print them, and
          // userParts counts only the names below. HKLM\SOFTWARE\Classes itself thus acts as a
          // root, with userParts 0.
          at.shownPrefix.assign(user.begin(), user.begin() + 2);
          at.parts.assign(user.begin() + 2, user.end());
          at.userParts = at.parts.size();
        } else {
          at.store = &stores[kSystem];
          prefixed({});
        }
        break;
      case RootKey::CurrentConfig:
        at.store = &stores[kSystem];
        prefixed({"Config", "0001"});
        break;
      case RootKey::CurrentUser:
        at.store = &stores[kUser];
        prefixed({".DEFAULT"});
        break;
      case RootKey::Users:
        at.store = &stores[kUser];
        prefixed({});
        break;
      case RootKey::DynData:
        at.store = &stores[kDyn];
        prefixed({});
        break;
    }
    return at;
  }

  // The key, or nullptr. A root key itself always exists while its file can be read.
  const Node* Find(const Location& at) const {
    Refresh(*at.store);
    // A Bad store is reported here, and any store that is not Good yields no key.
    if (at.store->state == State::Bad) Report(*at.store);
    if (at.store->state != State::Good) return nullptr;
    const Node* node = at.store->tree.get();
    for (const auto& part : at.parts) {
      node = node->Child(part);
      if (!node) break;
    }
    // A root whose prefix keys do not exist yet, such as HKEY_CLASSES_ROOT on 98 with no
    // SOFTWARE\Classes, reads as a shared static empty node, which must never be edited.
    if (!node && at.userParts == 0) {
      static const Node kEmpty;
      return &kEmpty;
    }
    return node;
  }

  // Can return Find's shared empty node, which has no values; SetValue replaces it through Create
  // before editing.
  Node* FindMutable(const Location& at) { return const_cast<Node*>(Find(at)); }

  // All names are checked before any node is added, so a bad name leaves the tree as it was. The
  // store turns dirty only when a key is new, so creating an existing key writes nothing.
  Node* Create(const Location& at, uint32_t& code) {
    code = Usable(*at.store);
    if (code) return nullptr;
    for (const auto& part : at.parts)
      if (!ValidName(part)) {
        code = kErrorInvalidParameter;
        return nullptr;
      }
    Node* node = at.store->tree.get();
    for (const auto& part : at.parts) {
      bool created = false;
      node = &node->AddChild(part, &created);
      if (created) at.store->dirty = true;
    }
    return node;
  }

  uint32_t Delete(const Location& at, bool onlyEmpty) {
    if (uint32_t code = Usable(*at.store)) return code;
    // A root key, including HKLM\SOFTWARE\Classes on ME, cannot be deleted.
    if (at.userParts == 0) return kErrorAccessDenied;
    Node* parent = at.store->tree.get();
    for (std::size_t i = 0; i + 1 < at.parts.size(); ++i) {
      parent = parent->Child(at.parts[i]);
      if (!parent) return kErrorFileNotFound;
    }
    Node* node = parent->Child(at.parts.back());
    if (!node) return kErrorFileNotFound;
    // When onlyEmpty is set, a key that still has subkeys is refused.
    if (onlyEmpty && !node->children().empty()) return kErrorAccessDenied;
    parent->RemoveChild(at.parts.back());
    at.store->dirty = true;
    return kErrorSuccess;
  }

  // The names of the keys on the way to a key, as stored (for export headers).
  std::vector<std::string> StoredNames(const Location& at) const {
    std::vector<std::string> names;
    const Node* node = at.store->tree.get();
    for (const auto& part : at.parts) {
      node = node ? node->Child(part) : nullptr;
      names.push_back(node ? node->name() : part);
    }
    return names;
  }

  // The subkeys of a key; on ME, HKLM\SOFTWARE shows the Classes key kept in CLASSES.DAT.
  std::vector<std::string> SubkeyNames(const Location& at, const Node& node) const {
    std::vector<std::string> names;
    for (const auto& c : node.children()) names.push_back(c->name());
    // On ME, the SOFTWARE key of SYSTEM.DAT lists "Classes" last when it has no Classes child of
    // its own and CLASSES.DAT can be read.
    if (IsMe() && at.store == &stores[kSystem] && at.parts.size() == 1 &&
        EqualsCp1252NoCase(at.parts[0], "SOFTWARE") && !node.Child("Classes") &&
        (Refresh(stores[kClasses]), stores[kClasses].state == State::Good))
      names.push_back("Classes");
    return names;
  }

  // A key ready for export: on ME, a key of SYSTEM.DAT above HKLM\SOFTWARE\Classes is shown
  // with the classes of CLASSES.DAT in place.
  const Node* ExportView(const Location& at, std::unique_ptr<Node>& holder) const {
    const Node* node = Find(at);
    if (!node) return nullptr;
    if (!IsMe() || at.store != &stores[kSystem] || at.parts.size() > 1) return node;
    if (at.parts.size() == 1 && !EqualsCp1252NoCase(at.parts[0], "SOFTWARE")) return node;
    Store& classes = stores[kClasses];
    Refresh(classes);
    if (classes.state != State::Good) return node;
    holder = node->Clone();
    Node* software = holder.get();
    if (at.parts.empty()) {
      software = software->Child("SOFTWARE");
      if (!software) software = &holder->AddChild("SOFTWARE");
    }
    Node* target = software->Child("Classes");
    if (!target) target = &software->AddChild("Classes");
    target->ReplaceContent(*classes.tree);
    return holder.get();
  }
};

Registry::Registry(FileSystem& files, std::string windowsDirectory, std::string edition,
                   int platformId, std::filesystem::path lockFile)
    : impl_(std::make_unique<Impl>(files, std::move(windowsDirectory), std::move(edition),
                                   platformId, std::move(lockFile))) {}

Registry::~Registry() = default;

// Only checks that the key exists; nothing is created or written.
uint32_t Registry::OpenKey(RootKey root, std::string_view path) const {
  return impl_->Find(impl_->Locate(root, path)) ? kErrorSuccess : kErrorFileNotFound;
}

uint32_t Registry::CreateKey(RootKey root, std::string_view path) {
  auto at = impl_->Locate(root, path);
  return impl_->Change([&] {
    uint32_t code = kErrorSuccess;
    // The key Create returns is not needed; only its code is.
    impl_->Create(at, code);
    return code;
  });
}

uint32_t Registry::DeleteKey(RootKey root, std::string_view path) {
  auto at = impl_->Locate(root, path);
  // On platform 2, DeleteKey refuses a key with subkeys; otherwise it removes the whole tree, like
  // DeleteTree.
  bool nt = impl_->platformId == 2;
  return impl_->Change([&] { return impl_->Delete(at, nt); });
}

uint32_t Registry::DeleteTree(RootKey root, std::string_view path) {
  auto at = impl_->Locate(root, path);
  return impl_->Change([&] { return impl_->Delete(at, false); });
}

Result<RegValue> Registry::QueryValue(RootKey root, std::string_view path,
                                      std::string_view name) const {
  const Node* node = impl_->Find(impl_->Locate(root, path));
  if (!node) return MakeError(kErrorFileNotFound, "no such key");
  const RegValue* value = node->Value(name);
  if (!value) return MakeError(kErrorFileNotFound, "no such value");
  return *value;
}

uint32_t Registry::SetValue(RootKey root, std::string_view path, std::string_view name,
                            const RegValue& value) {
  // The name is checked before the lock is taken.
  if (!ValidName(name)) return kErrorInvalidParameter;
  auto at = impl_->Locate(root, path);
  return impl_->Change([&]() -> uint32_t {
    if (uint32_t code = impl_->Usable(*at.store)) return code;
    Node* node = impl_->FindMutable(at);
    if (!node) return kErrorFileNotFound;
    // A root kept below prefix keys, such as HKEY_CLASSES_ROOT on 98 with parts [SOFTWARE,
    // Classes] or HKEY_CURRENT_CONFIG, may be Find's empty node; Create makes the real key first.
    if (at.userParts == 0 && !at.parts.empty()) {
      // A root key kept below another key (HKEY_CLASSES_ROOT on 98): make it real.
      uint32_t code = kErrorSuccess;
      node = impl_->Create(at, code);
      if (!node) return code;
    }
    // The store turns dirty only when SetValue reports a change, so setting a value again
    // unchanged writes nothing.
    if (node->SetValue(name, value)) at.store->dirty = true;
    return kErrorSuccess;
  });
}

uint32_t Registry::DeleteValue(RootKey root, std::string_view path, std::string_view name) {
  auto at = impl_->Locate(root, path);
  return impl_->Change([&]() -> uint32_t {
    if (uint32_t code = impl_->Usable(*at.store)) return code;
    Node* node = impl_->FindMutable(at);
    // A missing key or value changes nothing and writes nothing.
    if (!node || !node->Value(name)) return kErrorFileNotFound;
    node->RemoveValue(name);
    at.store->dirty = true;
    return kErrorSuccess;
  });
}

// The full list is built on every call; an index equal to the count or above gives
// kErrorNoMoreItems.
Result<std::string> Registry::EnumKey(RootKey root, std::string_view path, uint32_t index) const {
  auto at = impl_->Locate(root, path);
  const Node* node = impl_->Find(at);
  if (!node) return MakeError(kErrorFileNotFound, "no such key");
  auto names = impl_->SubkeyNames(at, *node);
  if (index >= names.size()) return MakeError(kErrorNoMoreItems, "no more subkeys");
  return names[index];
}

Result<std::vector<std::string>> Registry::ValueNames(RootKey root, std::string_view path) const {
  const Node* node = impl_->Find(impl_->Locate(root, path));
  if (!node) return MakeError(kErrorFileNotFound, "no such key");
  std::vector<std::string> names;
  for (const auto& [n, v] : node->values()) names.push_back(n);
  return names;
}

Result<uint32_t> Registry::CountValues(RootKey root, std::string_view path) const {
  const Node* node = impl_->Find(impl_->Locate(root, path));
  if (!node) return MakeError(kErrorFileNotFound, "no such key");
  return static_cast<uint32_t>(node->values().size());
}

// Without a name, exports the roots of SYSTEM.DAT and USER.DAT; on ME, ExportView brings in the
// classes.
Result<std::string> Registry::Export(std::optional<std::string> keyName) const {
  std::string out(reg::kRegedit4Header);
  out += "\r\n";
  if (!keyName) {
    for (RootKey root : {RootKey::LocalMachine, RootKey::Users}) {
      auto at = impl_->Locate(root, "");
      std::unique_ptr<Node> holder;
      // A missing or Bad store is left out of the export rather than failing it.
      if (impl_->Find(at) && at.store->state == Impl::State::Good) {
        const Node* node = impl_->ExportView(at, holder);
        reg::AppendTree(out, RootName(root), *node, true);
      }
    }
    return out;
  }
  auto split = SplitFullName(*keyName);
  if (!split) return MakeError(kErrorFileNotFound, "no root key in " + *keyName);
  auto at = impl_->Locate(split->first, split->second);
  std::unique_ptr<Node> holder;
  const Node* node = impl_->ExportView(at, holder);
  if (!node) return MakeError(kErrorFileNotFound, "no key " + *keyName);
  // The header is the long root name, then the caller's shownPrefix, then the stored names of the
  // caller's parts only. For example, HKCU\software\x over ".DEFAULT\Software\X" yields names
  // [.DEFAULT, Software, X] and, with userParts 2, "HKEY_CURRENT_USER\Software\X".
  std::string fullName = RootName(split->first);
  for (const auto& part : at.shownPrefix) fullName += "\\" + part;
  auto names = impl_->StoredNames(at);
  for (std::size_t i = names.size() - at.userParts; i < names.size(); ++i)
    fullName += "\\" + names[i];
  // The last argument is true only when a whole root is exported.
  reg::AppendTree(out, fullName, *node, at.userParts == 0 && at.shownPrefix.empty());
  return out;
}

Status Registry::Import(std::string_view text) {
  // Text that does not parse is refused before the lock is taken, and nothing is changed.
  auto sections = reg::ParseRegText(text);
  if (!sections.ok()) return sections.error();
  std::string problem;
  uint32_t result = impl_->Change([&]() -> uint32_t {
    uint32_t first = kErrorSuccess;
    // Keeps the first error and its reason; the later sections are still applied.
    auto note = [&](uint32_t code, const std::string& why) {
      if (first == kErrorSuccess) {
        first = code;
        problem = why;
      }
    };
    for (const auto& section : *sections) {
      auto split = SplitFullName(section.keyName);
      if (!split) {
        note(kErrorInvalidParameter, "unknown root key in [" + section.keyName + "]");
        continue;
      }
      auto at = impl_->Locate(split->first, split->second);
      if (section.remove) {
        uint32_t code = impl_->Delete(at, false);
        // Deleting a key that does not exist is not an error.
        if (code != kErrorSuccess && code != kErrorFileNotFound)
          note(code, "cannot delete [" + section.keyName + "]");
        continue;
      }
      uint32_t code = kErrorSuccess;
      Node* node = impl_->Create(at, code);
      if (!node) {
        note(code, "cannot create [" + section.keyName + "]");
        continue;
      }
      for (const auto& v : section.values) {
        if (v.remove) {
          // Removing an absent value is not an error, and marks nothing dirty.
          if (node->RemoveValue(v.name)) at.store->dirty = true;
        } else if (!ValidName(v.name)) {
          // A value with a bad name is skipped and noted; the other values are still set.
          note(kErrorInvalidParameter, "bad value name in [" + section.keyName + "]");
        } else if (node->SetValue(v.name, v.value)) {
          at.store->dirty = true;
        }
      }
    }
    return first;
  });
  if (result == kErrorSuccess) return Status::Ok();
  // An empty reason means every edit succeeded and a write failed, so result holds the write's
  // code.
  if (problem.empty()) problem = "the registry could not be written";
  return MakeError(result, problem);
}

}  // namespace keepora::platform
