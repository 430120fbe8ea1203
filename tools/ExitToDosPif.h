// The product's "Exit To Dos.pif": the program information file with which the exit dialog has
// Windows restart the computer in MS-DOS mode.
#pragma once

#include <string>

namespace keepora::tools {

// The file's bytes: the command interpreter of the Windows directory given, run in MS-DOS mode.
std::string ExitToDosPif(const std::string& windowsDirectory = "C:\\WINDOWS");

}  // namespace keepora::tools
