// The product's shell folder class: the store folder C:\Keepora shown with the product's icon, an
// Open command that browses it and a command that uninstalls the product. Written at every start
// when the icon entry is not the product's own.
#include <string>

#include "Safe/Stages.h"
#include "common/Registry.h"

namespace keepora::safe {

namespace {

constexpr const char* kClass = "CLSID\\{05982009-760C-4c15-AE7C-4D880C7F27E9}";
constexpr const char* kIcon = "C:\\Keepora\\Safe.exe,0";

constexpr int kString = 1;
constexpr int kBinary = 3;

struct ClassValue {
  const char* subKey;  // below the class key ("" = the class key itself)
  const char* name;    // "" = the default value
  const char* data;    // a binary value is given as the number its four bytes hold
  int type;
};

// In the order they are written.
const ClassValue kClassValues[] = {
    {"", "", "Keepora", kString},
    {"\\DefaultIcon", "", kIcon, kString},
    {"\\Shell\\Uninstall Keepora\\command", "", "C:\\Keepora\\Exit.exe Uninstall", kString},
    {"\\Shell\\Open\\command", "", "Explorer.exe C:\\Keepora", kString},
    {"\\Settings", "", "C:\\Keepora", kString},
    {"\\ShellFolder", "Attributes", "0", kBinary},  // four bytes 00 00 00 00
    {"\\InprocServer32", "", "Shell32.dll", kString},
    {"\\InprocServer32", "ThreadingModel", "Apartment", kString},
};

}  // namespace

void InstallFolderClass(SafeApp& app) {
  const std::string classKey = kClass;
  if (ReadRegistryValue(app, kHkeyClassesRoot, classKey + "\\DefaultIcon", "") == kIcon) return;
  for (const ClassValue& value : kClassValues) {
    const std::string keyPath = classKey + value.subKey;
    app.Step("folder class " + keyPath, [&] {
      CreateRegistryKey(app, kHkeyClassesRoot, keyPath);
      WriteRegistryValue(app, kHkeyClassesRoot, keyPath, value.name, value.data, value.type);
    });
  }
}

}  // namespace keepora::safe
