/*
 * Turns the symbol table of an ELF64 image into a map from name to symbol, and link-time symbol
 * values into addresses in the running process. The constructor does all the parsing and copies
 * the names it keeps, so the image may be a temporary; later lookups touch only the map.
 * RuntimeAddress finds its load bias through OwnExecutable, so it fits symbols of the running
 * program's file alone.
 */
#include "tests/candidates/ElfSymbols.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "candidates/StrToInt32RTLUnit.h"

namespace {

// Copies a structure out of the image after checking that it lies inside it.
template <typename T>
T ReadAt(std::string_view image, uint64_t offset) {
  // Subtracting from the size cannot wrap once the first test has passed, while offset + sizeof(T)
  // could for a huge offset. A 64-byte structure at offset 40 of a 100-byte image has 60 bytes
  // left and throws.
  if (offset > image.size() || image.size() - offset < sizeof(T)) {
    throw std::runtime_error("ELF image truncated");
  }
  T value;
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

Elf64_Shdr SectionHeader(std::string_view image, const Elf64_Ehdr& header, uint64_t index) {
  if (index >= header.e_shnum) throw std::runtime_error("ELF section index out of range");
  return ReadAt<Elf64_Shdr>(image, header.e_shoff + index * header.e_shentsize);
}

std::string_view NameAt(std::string_view image, const Elf64_Shdr& strings, uint64_t offset) {
  if (offset >= strings.sh_size || strings.sh_offset > image.size() ||
      image.size() - strings.sh_offset < strings.sh_size) {
    throw std::runtime_error("ELF symbol name out of range");
  }
  const std::string_view table = image.substr(strings.sh_offset, strings.sh_size);
  // The search stays within the table, so a name without its NUL throws instead of running on into
  // the next section.
  const std::size_t end = table.find('\0', offset);
  if (end == std::string_view::npos) throw std::runtime_error("ELF symbol name unterminated");
  return table.substr(offset, end - offset);
}

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot open ") + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

TElfSymbols::TElfSymbols(std::string_view image) {
  const auto header = ReadAt<Elf64_Ehdr>(image, 0);
  // SectionHeader steps by e_shentsize but reads a whole Elf64_Shdr, so the two sizes must agree.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr)) {
    throw std::runtime_error("not an ELF64 little-endian image");
  }
  bool found = false;
  for (uint64_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr section = SectionHeader(image, header, index);
    if (section.sh_type != SHT_SYMTAB) continue;
    found = true;
    const Elf64_Shdr strings = SectionHeader(image, header, section.sh_link);
    // Whole entries only: with 24-byte entries, a size of 50 gives offsets 0 and 24.
    for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
         offset += sizeof(Elf64_Sym)) {
      const auto symbol = ReadAt<Elf64_Sym>(image, section.sh_offset + offset);
      // Undefined symbols live in another module, so their values are no addresses here.
      if (symbol.st_name == 0 || symbol.st_shndx == SHN_UNDEF) continue;
      std::string name(NameAt(image, strings, symbol.st_name));
      byName_.try_emplace(name, TElfSymbol{name, symbol.st_value, symbol.st_size});
    }
  }
  if (!found) throw std::runtime_error("ELF image without a symbol table");
}

const TElfSymbols& TElfSymbols::OwnExecutable() {
  static const TElfSymbols symbols(ReadFile("/proc/self/exe"));
  return symbols;
}

std::optional<TElfSymbol> TElfSymbols::Find(std::string_view name) const {
  const auto found = byName_.find(std::string(name));
  if (found == byName_.end()) return std::nullopt;
  return found->second;
}

std::vector<TElfSymbol> TElfSymbols::WithPrefix(std::string_view prefix) const {
  std::vector<TElfSymbol> matching;
  for (const auto& [name, symbol] : byName_) {
    if (name.starts_with(prefix)) matching.push_back(symbol);
  }
  // The map iterates in no particular order; sorting lets CompareCopies pair the parts of two
  // copies by index.
  std::sort(matching.begin(), matching.end(),
            [](const TElfSymbol& a, const TElfSymbol& b) { return a.Name < b.Name; });
  return matching;
}

uintptr_t RuntimeAddress(const TElfSymbol& symbol) {
  // The load bias is the same for every symbol; the reference conversion is always linked in.
  static const uintptr_t bias = [] {
    const std::optional<TElfSymbol> anchor =
        TElfSymbols::OwnExecutable().Find("ReferenceStrToInt32");
    if (!anchor) throw std::runtime_error("ReferenceStrToInt32 missing from the symbol table");
    const TStrToInt32Function reference = ReferenceStrToInt32;
    // With a link-time value of 0x1200 and a run-time address of 0x555555555200, the bias is
    // 0x555555554000.
    return reinterpret_cast<uintptr_t>(reference) - static_cast<uintptr_t>(anchor->Value);
  }();
  return bias + static_cast<uintptr_t>(symbol.Value);
}
