// The files being written beside their targets: their names, their creation, and the clean-up
// of those left by runs that were killed before they could rename or remove them. Shared by
// FileSystem's whole-file writes and FileWriter.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace keepora::platform {
class FileSystem;
}

namespace keepora::platform::beside {

// Creates a new file for writing in folder, named so that no Windows path or search sees it
// (the colon cannot appear in a Windows name), and returns its descriptor (-1 with errno set on
// failure). The first time a process writes in a folder, the files left there by processes that
// no longer exist are removed first.
int CreateTemp(const std::filesystem::path& folder, std::filesystem::path& temp);

// Removes the files being written that processes which no longer exist left in folder; returns
// how many were removed.
int RemoveStaleTemps(const std::filesystem::path& folder);

// True for a host name CreateTemp makes.
bool IsTempName(std::string_view name);

// Where a write stands when the test hook is called.
enum class Point {
  BeforeRename,  // the new content is complete beside the target
  AfterRename,   // the target holds the new content
  FileSynced,    // synced writes only: the new content is on the disk (target: the file written)
  FolderSynced,  // synced writes only: the folder's names are on the disk (target: the folder)
};
// For crash tests only: called at each point of every write beside a target (whole-file writes,
// copies and FileWriter commits), with the target's host path. An empty function removes it.
using Hook = std::function<void(Point, const std::filesystem::path& target)>;
void SetTestHook(Hook hook);
void CallTestHook(Point point, const std::filesystem::path& target);

// Makes a folder's names durable after a rename into it, when the file system writes synced
// (machines made for tests do not), and calls the test hook at FolderSynced.
void SyncFolderOf(const FileSystem& files, const std::filesystem::path& folder);

}  // namespace keepora::platform::beside
