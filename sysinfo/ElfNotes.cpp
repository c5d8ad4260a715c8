/*
 * Looks up one note in an ELF file by walking its section headers and searching each note section
 * in turn. The file header is checked first, because the structs used for reading have the layout
 * of this host's own class and byte order. Each note section is loaded whole into memory and
 * searched there, and the first match ends the search.
 */
#include "sysinfo/ElfNotes.h"

#include <link.h>

#include <cstring>
#include <fstream>

namespace {

using TElfHeader = ElfW(Ehdr);
using TSectionHeader = ElfW(Shdr);
using TNoteHeader = ElfW(Nhdr);

// Note sections beyond this size are not version notes; it keeps a corrupt header from asking
// for an absurd buffer.
constexpr uint64_t MaxNoteSectionSize = 1 << 20;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char HostByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char HostByteOrder = ELFDATA2MSB;
#endif

constexpr unsigned char HostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Succeeds only when all `size` bytes were read. The stream state is cleared first because an
// earlier short read leaves the fail bit set, and seekg would then do nothing.
bool ReadAt(std::ifstream& file, uint64_t offset, void* data, uint64_t size) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  return static_cast<uint64_t>(file.gcount()) == size;
}

// The section header size is checked as well, since FindElfNote steps through the table by
// sizeof(TSectionHeader).
bool IsHostElf(const TElfHeader& header) {
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == HostClass && header.e_ident[EI_DATA] == HostByteOrder &&
         header.e_shentsize == sizeof(TSectionHeader);
}

// Rounds up to the next multiple: 5 with alignment 4 gives 8, and 8 stays 8. The alignment must
// not be zero.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::optional<std::string> FindNoteInSection(const std::string& notes, uint64_t alignment,
                                             std::string_view name, uint32_t type) {
  uint64_t position = 0;
  while (position + sizeof(TNoteHeader) <= notes.size()) {
    TNoteHeader header;
    std::memcpy(&header, notes.data() + position, sizeof header);
    const uint64_t nameStart = position + sizeof header;
    const uint64_t descStart = nameStart + AlignUp(header.n_namesz, alignment);
    // The sizes in the header are 32-bit and the sum is 64-bit, so a huge size cannot wrap around
    // and pass. A note that runs past the section ends the search of that section.
    if (descStart + header.n_descsz > notes.size()) break;
    const std::string_view noteName(notes.data() + nameStart, header.n_namesz);
    // The stored name size counts the terminating zero, so a three-letter name is stored with size
    // 4.
    if (header.n_type == type && noteName.size() == name.size() + 1 &&
        noteName.substr(0, name.size()) == name && noteName.back() == '\0') {
      return notes.substr(descStart, header.n_descsz);
    }
    position = descStart + AlignUp(header.n_descsz, alignment);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindElfNote(const std::string& fileName, std::string_view name,
                                       uint32_t type) {
  std::ifstream file(fileName, std::ios::binary);
  TElfHeader header;
  if (!file || !ReadAt(file, 0, &header, sizeof header) || !IsHostElf(header)) return std::nullopt;
  for (uint64_t index = 0; index < header.e_shnum; ++index) {
    TSectionHeader section;
    // An unreadable section header ends the whole search, while an unreadable note section further
    // down is only skipped.
    if (!ReadAt(file, header.e_shoff + index * sizeof section, &section, sizeof section)) {
      return std::nullopt;
    }
    if (section.sh_type != SHT_NOTE || section.sh_size > MaxNoteSectionSize) continue;
    std::string notes(section.sh_size, '\0');
    if (!ReadAt(file, section.sh_offset, notes.data(), notes.size())) continue;
    const uint64_t alignment = section.sh_addralign == 8 ? 8 : 4;
    if (auto desc = FindNoteInSection(notes, alignment, name, type)) return desc;
  }
  return std::nullopt;
}
