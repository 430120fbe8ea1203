// Windows 9x names: the 8.3 aliases of long names and DOS wildcards. Pure text, shared by every
// host that makes or matches names itself.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace keepora::platform {

// Case-insensitive name order (ASCII letters); names equal but for case keep a stable byte order.
// The order of folder listings and searches.
bool NameLess(std::string_view a, std::string_view b);

// The alias of a long name is STEM~N.EXT: the first cleaned characters of its base (six, fewer as
// N grows longer), the first three of its extension, N the first number that no name of the
// folder holds, the long names taking theirs in name order. Only names holding "~" can be
// spelled like an alias, so the taken set holds those alone.

// The cleaned base and extension (at most three characters) an alias is made of.
std::pair<std::string, std::string> AliasParts(std::string_view longName);

// Gives longName the first alias not in taken, starting the count at *next, and adds it to taken.
// *next is left past the number given: the candidates of one stem and extension are the same
// strings for every long name that shares them, and a taken alias stays taken, so the next long
// name of the group can start there.
template <class Taken>
std::string NextAlias(std::string_view longName, Taken& taken, unsigned* next) {
  const auto [cleanBase, cleanExt] = AliasParts(longName);
  for (unsigned n = *next;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    const size_t keep = std::min<size_t>(6, 8 - std::min<size_t>(tail.size(), 7));
    std::string candidate = cleanBase.substr(0, keep) + tail;
    if (!cleanExt.empty()) candidate += "." + cleanExt;
    if (taken.count(candidate) == 0) {
      taken.insert(candidate);
      *next = n + 1;
      return candidate;
    }
  }
}

}  // namespace keepora::platform
