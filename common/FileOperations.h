// Module FileOperations: file tests, and the file primitives the programs use. The primitives
// fail the step (StepFailed) where the Windows call would raise an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Program.h"
#include "platform/FileSystem.h"

namespace keepora {

bool FileExists(Program& p, const std::string& path);
bool FolderExists(Program& p, const std::string& path);
std::string ShortPathOf(Program& p, const std::string& path);
std::string FileVersionOf(Program& p, const std::string& path);

// Primitives (fail the step on error).
uint32_t GetAttr(Program& p, const std::string& path);
void SetAttr(Program& p, const std::string& path, uint32_t attributes);
uint64_t FileLen(Program& p, const std::string& path);
platform::DateTime FileDateTime(Program& p, const std::string& path);
void FileCopy(Program& p, const std::string& source, const std::string& target);
void Kill(Program& p, const std::string& path);
void MkDir(Program& p, const std::string& path);
void RenameFile(Program& p, const std::string& source, const std::string& target);
std::string ReadTextFile(Program& p, const std::string& path);
// Replaces the file with the lines, each ended by CR LF (written beside, renamed into place).
void WriteTextLines(Program& p, const std::string& path, const std::vector<std::string>& lines);
void WriteTextFile(Program& p, const std::string& path, const std::string& content);
void AppendTextFile(Program& p, const std::string& path, const std::string& content);
// The file list control File1 pointed at a folder: its files, hidden and system included.
std::vector<platform::FileInfo> ListFolderFiles(Program& p, const std::string& folder);
// The same list walked one file at a time without holding it (a folder that is not there shows
// nothing), and its length.
void ForEachFolderFile(Program& p, const std::string& folder,
                       const std::function<void(const platform::FileInfo&)>& visit);
std::size_t CountFolderFiles(Program& p, const std::string& folder);
// Directory search (Dir): names matching the pattern; includeAttributes as in FileSystem::Find.
std::vector<std::string> DirSearch(Program& p, const std::string& pattern,
                                   uint32_t includeAttributes = 0);

}  // namespace keepora
