// The files a machine holds for set-up's extractions: the product's program information file
// Extract.pif, and where ATTRIB.EXE lies when the Windows command folder lacks it.
#pragma once

#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Result.h"
#include "tools/MachineBuilder.h"

namespace keepora::tools {

// A program information file (the basic section, the 386 enhanced section and the Windows 4.0
// section, 967 bytes) that runs program with a hidden window closed on exit.
std::string MakePif(const std::string& title, const std::string& program);

// Writes C:\Keepora\Extract.pif (the store's own EXTRACT.EXE) dated productTime, and, when the
// recipe keeps ATTRIB.EXE only in the installation cabinet, removes it from the command folder of
// windowsDirectory.
platform::Status InstallExtractionFiles(platform::FileSystem& files, const MachineSpec& recipe,
                                        const std::string& windowsDirectory,
                                        const platform::DateTime& productTime);

}  // namespace keepora::tools
