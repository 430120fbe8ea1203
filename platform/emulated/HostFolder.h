// The one way the emulated host opens, makes, lists, renames and deletes its own files under a
// machine folder (records, locks, snapshots): a path is taken relative to the folder and never
// leaves it through a link. openat2 resolves it with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; where
// the host lacks openat2, each folder on the way is opened in turn without following a link. A
// link met on the way, or in the place named, is refused with a message that names it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace keepora::platform::host {

// The message for a link in the place of a machine folder's own file or folder.
Error LinkRefused(const std::filesystem::path& where);

class HostFolder {
 public:
  // root: the folder itself, as the user named it (a link there is the user's own choice).
  explicit HostFolder(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }

  // Opens rel with the open(2) flags given (O_NOFOLLOW and O_CLOEXEC added); the caller closes
  // the descriptor.
  Result<int> Open(const std::filesystem::path& rel, int flags, mode_t mode = 0644) const;
  // The entry at rel as it is (a link is not followed); nothing when there is none.
  Result<std::optional<struct stat>> Stat(const std::filesystem::path& rel) const;
  // Makes rel and the folders on the way to it that are missing.
  Status MakeFolders(const std::filesystem::path& rel) const;
  // The names in the folder rel, in name order.
  Result<std::vector<std::string>> List(const std::filesystem::path& rel) const;
  // Deletes a file or an empty folder; a link there is refused.
  Status Remove(const std::filesystem::path& rel) const;
  // Deletes rel and everything in it (links inside it are deleted as links, never followed); a
  // link in rel's place is refused. Nothing there is fine.
  Status RemoveTree(const std::filesystem::path& rel) const;
  // Renames from to to, replacing a file or an empty folder at to; a link at either is refused.
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) const;

  // The descriptor of the folder rel ("" or "." for the root itself).
  Result<int> OpenFolder(const std::filesystem::path& rel) const;

 private:
  // The folder that holds rel, and rel's last name.
  Result<int> OpenParent(const std::filesystem::path& rel, std::string& leaf) const;
  Error Failed(const std::filesystem::path& rel, const std::string& what, int error) const;

  std::filesystem::path root_;
};

// Every link under the folder, relative to it, in name order (a link is not followed).
std::vector<std::filesystem::path> FindLinks(const std::filesystem::path& folder);

}  // namespace keepora::platform::host
