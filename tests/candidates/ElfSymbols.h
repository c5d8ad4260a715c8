#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One entry of an ELF64 symbol table: its name, its link-time address and its size in bytes.
struct TElfSymbol {
  std::string Name;
  uint64_t Value = 0;
  uint64_t Size = 0;
};

// The symbol table (.symtab) of an ELF64 little-endian file, read once.
class TElfSymbols {
 public:
  // Parses an image of a whole ELF file; throws std::runtime_error when it is not one or has no
  // symbol table.
  explicit TElfSymbols(std::string_view image);

  // The symbols of the running program's own executable, /proc/self/exe.
  static const TElfSymbols& OwnExecutable();

  std::optional<TElfSymbol> Find(std::string_view name) const;
  // The symbols whose names begin with `prefix`, ordered by name.
  std::vector<TElfSymbol> WithPrefix(std::string_view prefix) const;

 private:
  // The first symbol of each name; a later local symbol of the same name does not replace it.
  std::unordered_map<std::string, TElfSymbol> byName_;
};

// The run-time address of a symbol of the own executable (which may be loaded anywhere).
uintptr_t RuntimeAddress(const TElfSymbol& symbol);
