// The machine's MS-DOS tools: real DOS programs in place of placeholder files.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"

namespace keepora::tools {

// Writes the MS-DOS programs of the Windows command folder (CHOICE.COM, ATTRIB.EXE, FIND.EXE,
// MORE.COM, EDIT.COM, EXTRACT.EXE) and the product's restart program C:\Keepora\Reboot.com,
// dated commandTime and productTime. Does nothing when keepora-machine was built without nasm
// (the placeholders stay).
platform::Status InstallDosTools(platform::FileSystem& files, const std::string& windowsDirectory,
                                 const platform::DateTime& commandTime,
                                 const platform::DateTime& productTime);

// The bytes of the machine's MS-DOS program that a file of that name (CHOICE.COM, Attrib.exe, ...)
// holds, or fallback when there is none (or keepora-machine was built without nasm).
std::string DosToolBytes(const std::string& fileName, std::string fallback);

}  // namespace keepora::tools
