// The registry of Windows itself, through the ANSI registry functions. Every call opens the key it
// needs and closes it before it returns.
#include "platform/Registry.h"

#include <vector>

#include "platform/win32/Win32.h"

namespace keepora::platform {

struct Registry::Impl {
  int platformId = 1;
};

namespace {

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RootKey::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RootKey::CurrentUser:
      return HKEY_CURRENT_USER;
    case RootKey::Users:
      return HKEY_USERS;
    case RootKey::CurrentConfig:
      return HKEY_CURRENT_CONFIG;
    case RootKey::DynData:
      return HKEY_DYN_DATA;
  }
  return HKEY_CURRENT_USER;
}

// The rights every open asks for: query and set values, create and enumerate subkeys, notify,
// create links.
constexpr REGSAM kAccess = 0x3F;

// An open key, closed at the end of its scope.
class Key {
 public:
  Key(RootKey root, std::string_view path) {
    status_ = ::RegOpenKeyExA(RootHandle(root), std::string(path).c_str(), 0, kAccess, &key_);
    if (status_ != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }
  LONG status() const { return status_; }

 private:
  HKEY key_ = nullptr;
  LONG status_ = ERROR_SUCCESS;
};

// Deletes a key with every subkey below it (the Windows 9x meaning of RegDeleteKeyA, done the same
// way on any Windows).
LONG DeleteWithSubkeys(HKEY parent, const std::string& path) {
  HKEY key = nullptr;
  LONG status = ::RegOpenKeyExA(parent, path.c_str(), 0, kAccess, &key);
  if (status != ERROR_SUCCESS) return status;
  for (;;) {
    char name[256];
    if (::RegEnumKeyA(key, 0, name, sizeof name) != ERROR_SUCCESS) break;
    if (DeleteWithSubkeys(key, name) != ERROR_SUCCESS) break;
  }
  ::RegCloseKey(key);
  return ::RegDeleteKeyA(parent, path.c_str());
}

}  // namespace

Registry::Registry(FileSystem&, std::string, std::string, int platformId, std::filesystem::path)
    : impl_(std::make_unique<Impl>()) {
  impl_->platformId = platformId;
}

Registry::~Registry() = default;

uint32_t Registry::OpenKey(RootKey root, std::string_view path) const {
  return static_cast<uint32_t>(Key(root, path).status());
}

uint32_t Registry::CreateKey(RootKey root, std::string_view path) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LONG status =
      ::RegCreateKeyExA(RootHandle(root), std::string(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, &disposition);
  if (status == ERROR_SUCCESS) ::RegCloseKey(key);
  return static_cast<uint32_t>(status);
}

uint32_t Registry::DeleteKey(RootKey root, std::string_view path) {
  // A path that names no key below the root would delete the root's keys: never meant.
  if (path.find_first_not_of('\\') == std::string_view::npos) return ERROR_INVALID_PARAMETER;
  if (impl_->platformId != 2) return static_cast<uint32_t>(DeleteTree(root, path));
  return static_cast<uint32_t>(::RegDeleteKeyA(RootHandle(root), std::string(path).c_str()));
}

uint32_t Registry::DeleteTree(RootKey root, std::string_view path) {
  if (path.find_first_not_of('\\') == std::string_view::npos) return ERROR_INVALID_PARAMETER;
  return static_cast<uint32_t>(DeleteWithSubkeys(RootHandle(root), std::string(path)));
}

Result<RegValue> Registry::QueryValue(RootKey root, std::string_view path,
                                      std::string_view name) const {
  Key key(root, path);
  if (key.get() == nullptr)
    return win32::ErrorOf(static_cast<DWORD>(key.status()), "Cannot open " + std::string(path));
  const std::string valueName(name);
  DWORD type = 0;
  DWORD size = 0;
  LONG status = ::RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS)
    return win32::ErrorOf(static_cast<DWORD>(status), "Cannot read " + valueName);
  std::vector<BYTE> data(size + 1, 0);
  status = ::RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size);
  if (status != ERROR_SUCCESS)
    return win32::ErrorOf(static_cast<DWORD>(status), "Cannot read " + valueName);
  RegValue value;
  value.type = type;
  value.data.assign(reinterpret_cast<const char*>(data.data()), size);
  return value;
}

uint32_t Registry::SetValue(RootKey root, std::string_view path, std::string_view name,
                            const RegValue& value) {
  Key key(root, path);
  if (key.get() == nullptr) return static_cast<uint32_t>(key.status());
  return static_cast<uint32_t>(::RegSetValueExA(key.get(), std::string(name).c_str(), 0, value.type,
                                                reinterpret_cast<const BYTE*>(value.data.data()),
                                                static_cast<DWORD>(value.data.size())));
}

uint32_t Registry::DeleteValue(RootKey root, std::string_view path, std::string_view name) {
  Key key(root, path);
  if (key.get() == nullptr) return static_cast<uint32_t>(key.status());
  return static_cast<uint32_t>(::RegDeleteValueA(key.get(), std::string(name).c_str()));
}

Result<std::string> Registry::EnumKey(RootKey root, std::string_view path, uint32_t index) const {
  Key key(root, path);
  if (key.get() == nullptr)
    return win32::ErrorOf(static_cast<DWORD>(key.status()), "Cannot open " + std::string(path));
  char name[256];
  const LONG status = ::RegEnumKeyA(key.get(), index, name, sizeof name);
  if (status != ERROR_SUCCESS)
    return win32::ErrorOf(static_cast<DWORD>(status), "No subkey " + std::to_string(index));
  return std::string(name);
}

Result<std::vector<std::string>> Registry::ValueNames(RootKey root, std::string_view path) const {
  Key key(root, path);
  if (key.get() == nullptr)
    return win32::ErrorOf(static_cast<DWORD>(key.status()), "Cannot open " + std::string(path));
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[16384];
    DWORD size = sizeof name;
    const LONG status =
        ::RegEnumValueA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

Result<uint32_t> Registry::CountValues(RootKey root, std::string_view path) const {
  Key key(root, path);
  if (key.get() == nullptr)
    return win32::ErrorOf(static_cast<DWORD>(key.status()), "Cannot open " + std::string(path));
  char className[256];
  DWORD classSize = sizeof className;
  DWORD values = 0;
  const LONG status =
      ::RegQueryInfoKeyA(key.get(), className, &classSize, nullptr, nullptr, nullptr, nullptr,
                         &values, nullptr, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS)
    return win32::ErrorOf(static_cast<DWORD>(status),
                          "Cannot count the values of " + std::string(path));
  return static_cast<uint32_t>(values);
}

Result<std::string> Registry::Export(std::optional<std::string>) const {
  // On Windows the registry editor itself exports (REGEDIT /E), as the programs start it.
  return MakeError(kErrorInvalidFunction, "The registry is exported by REGEDIT on Windows");
}

Status Registry::Import(std::string_view) {
  return MakeError(kErrorInvalidFunction, "The registry is imported by REGEDIT on Windows");
}

}  // namespace keepora::platform
