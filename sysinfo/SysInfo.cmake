# System identification: the processor, its target class and the description texts.
find_package(Threads REQUIRED)
add_library(s32_sysinfo STATIC QuilvarCPUID.cpp SystemInfoUnit.cpp ElfNotes.cpp TextFormat.cpp)
target_link_libraries(s32_sysinfo PUBLIC s32_contract Threads::Threads)

# The program's file version as an ELF note. An OBJECT library, so every executable that links it
# carries the note whatever it references.
configure_file(VersionNote.S.in ${CMAKE_CURRENT_BINARY_DIR}/VersionNote.S @ONLY)
add_library(s32_version_note OBJECT ${CMAKE_CURRENT_BINARY_DIR}/VersionNote.S)
