# Writes OUTPUT, a C++ source that holds the bytes of each file in BINARIES (a list) under its
# name without extension, as DosProgramList() of tools/dos/DosPrograms.h returns them. The
# names in BINARIES are separated by |.
string(REPLACE "|" ";" BINARIES "${BINARIES}")
set(body "")
set(entries "")
set(index 0)
foreach(binary ${BINARIES})
  get_filename_component(name ${binary} NAME_WE)
  file(READ ${binary} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char kProgram${index}[] = {${bytes}};\n")
  string(APPEND entries "      {\"${name}\", std::string_view(kProgram${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new
  "// Generated from tools/dos/*.asm by tools/dos/Embed.cmake; do not edit.\n"
  "#include \"tools/dos/DosPrograms.h\"\n\n"
  "namespace keepora::tools {\n\nnamespace {\n${body}}  // namespace\n\n"
  "const std::vector<DosProgram>& DosProgramList() {\n"
  "  static const std::vector<DosProgram> programs = {\n${entries}  };\n"
  "  return programs;\n}\n\n}  // namespace keepora::tools\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
