// The registry's keys in memory and their text form, the registry editor's export format
// ("REGEDIT4", [KEY] sections, "name"="string", dword:, hex:, hex(N):, CR LF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "platform/Result.h"
#include "platform/Text.h"

namespace keepora::platform::reg {

// Key and value names match without regard to case, folded as the system code page
// (Windows-1252) folds them: Cp1252Fold and EqualsCp1252NoCase of platform/Text.h.

// One key: its name as created, its subkeys and values in stored order.
class Node {
 public:
  explicit Node(std::string name = {}) : name_(std::move(name)) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  const std::vector<std::pair<std::string, RegValue>>& values() const { return values_; }

  Node* Child(std::string_view name) const;
  // The subkey of that name, created (spelled as given) when missing; created tells which.
  Node& AddChild(std::string_view name, bool* created = nullptr);
  bool RemoveChild(std::string_view name);
  const RegValue* Value(std::string_view name) const;
  // Stores a value; false when the same value was already stored.
  bool SetValue(std::string_view name, const RegValue& value);
  bool RemoveValue(std::string_view name);
  // Replaces this key's values and subkeys by copies of other's (the name stays).
  void ReplaceContent(const Node& other);
  std::unique_ptr<Node> Clone() const;

 private:
  void IndexChildren();
  void IndexValues();
  std::optional<std::size_t> ValueAt(std::string_view name) const;

  std::string name_;
  std::vector<std::unique_ptr<Node>> children_;
  std::unordered_map<std::string, Node*> childIndex_;
  std::vector<std::pair<std::string, RegValue>> values_;
  std::unordered_map<std::string, std::size_t> valueIndex_;
};

// Parsed registry text.
struct TextValue {
  std::string name;
  bool remove = false;  // "name"=-
  RegValue value;
};
struct TextSection {
  std::string keyName;  // the full key name between the brackets
  bool remove = false;  // [-KEY]
  int line = 0;
  std::vector<TextValue> values;
};

// Parses a REGEDIT4 or "Windows Registry Editor Version 5.00" text (8-bit, UTF-16LE with a byte
// order mark, or UTF-8 with a byte order mark). The error names the line that cannot be read.
Result<std::vector<TextSection>> ParseRegText(std::string_view text);

inline constexpr std::string_view kRegedit4Header = "REGEDIT4\r\n";

// One value line (with CR LF), long hex data continued with a backslash.
std::string FormatValueLine(std::string_view name, const RegValue& value);
// "[fullName]", its values, a blank line.
void AppendSection(std::string& out, std::string_view fullName, const Node& node);
// The key and every key below it, each as a section, parents before their subkeys. A root key
// ("HKEY_LOCAL_MACHINE") has a section of its own only when it holds values.
void AppendTree(std::string& out, const std::string& fullName, const Node& node,
                bool isRoot = false);

// Splits a key path at backslashes, dropping empty parts.
std::vector<std::string> SplitKeyPath(std::string_view path);

}  // namespace keepora::platform::reg
