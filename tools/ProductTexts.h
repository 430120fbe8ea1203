// Text files that come with the product and that the installer leaves in C:\Keepora.
#pragma once

#include <string>

namespace keepora::tools {

// C:\Keepora\Restore.txt: the restore instructions that Restore.bat opens (CR LF lines).
std::string RestoreTxt();

}  // namespace keepora::tools
