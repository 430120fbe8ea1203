/*
 * Returns the fixed text of C:\Keepora\Restore.txt, with CR LF line ends.
 */
#include "tools/ProductTexts.h"

namespace keepora::tools {

std::string RestoreTxt() { return "Keepora 2001 - restoring your start-up files\r\n"; }

}  // namespace keepora::tools
