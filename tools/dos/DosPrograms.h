// The machine's MS-DOS programs (tools/dos/*.asm), built into keepora-machine.
#pragma once

#include <string_view>
#include <vector>

namespace keepora::tools {

struct DosProgram {
  std::string_view name;   // the source's name: "choice", "attrib", "reboot", "keyfeed", ...
  std::string_view bytes;  // the .COM image
};

// Every program that was assembled; empty when the build had no nasm.
const std::vector<DosProgram>& DosProgramList();

// The program of that name, or nullptr.
inline const DosProgram* FindDosProgram(std::string_view name) {
  for (const auto& program : DosProgramList())
    if (program.name == name) return &program;
  return nullptr;
}

}  // namespace keepora::tools
