#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The descriptor of the first note named `name` with type `type` in the note sections of the ELF
// file `fileName` (of this host's class and byte order); nothing when the file cannot be read, is
// no such ELF file or has no such note.
std::optional<std::string> FindElfNote(const std::string& fileName, std::string_view name,
                                       uint32_t type);
