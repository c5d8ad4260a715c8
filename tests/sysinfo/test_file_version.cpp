// The version note: the test program's own, and hand-made ELF files.
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sysinfo/SystemInfoUnit.h"

namespace {

// Builds small ELF files in memory, writes them to a temporary file and checks the text and
// numbers that ReadFileVersion gives for them. Words and Note make the note bytes, ElfFile puts
// headers in front of them, and the fixture's Write and Read carry the result to disk and through
// the reader. Other tests read the running program itself, paths that hold no note, and cut copies
// of the program. The tests of one process share one path, so a Write replaces what the last one
// left.
template <typename T>
std::string Bytes(const T& value) {
  // Copies the object as it lies in memory, so numbers come out in the host's byte order; T has to
  // be trivially copyable.
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Rounds the length up to a multiple of `alignment`, which must not be 0: 11 bytes at 4 become 14
// / 4 * 4 = 12, while 16 bytes stay 16.
std::string Padded(std::string bytes, std::size_t alignment) {
  bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, '\0');
  return bytes;
}

std::string Note(const std::string& name, uint32_t type, const std::string& desc,
                 std::size_t alignment = 4) {
  // The header holds the lengths before padding. A version note has sizes 11 and 16 but takes 12 +
  // 12 + 16 = 40 bytes at alignment 4.
  ElfW(Nhdr)
      header = {static_cast<ElfW(Word)>(name.size()), static_cast<ElfW(Word)>(desc.size()), type};
  return Bytes(header) + Padded(name, alignment) + Padded(desc, alignment);
}

std::string Words(std::initializer_list<uint32_t> words) {
  std::string bytes;
  for (const uint32_t word : words) bytes += Bytes(word);
  return bytes;
}

// The explicit length keeps the final NUL, which counts as part of the name; built from the
// literal alone, the string would end after 10 characters.
const std::string VersionName("StrToInt32\0", 11);
// File version 2.3.4.5, product version 6.7.8.9.
const std::string VersionDesc = Words({0x00020003, 0x00040005, 0x00060007, 0x00080009});

// An ELF file of this host's class with one note section holding `notes`.
std::string ElfFile(const std::string& notes, uint64_t alignment = 4,
                    uint64_t noteOffsetShift = 0) {
  ElfW(Ehdr) header = {};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  // Class and byte order have to match the ElfW types and Bytes, which both follow the host.
  header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_EXEC;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shoff = sizeof header;
  header.e_shentsize = sizeof(ElfW(Shdr));
  // Section 0 is the reserved empty entry, so the note section is number 1.
  header.e_shnum = 2;
  ElfW(Shdr) none = {};
  ElfW(Shdr) noteSection = {};
  noteSection.sh_type = SHT_NOTE;
  // The notes follow the header and both section entries: 64 + 2 * 64 = 192 in a 64-bit file. A
  // shift moves only this offset, not the bytes, so 1000 points past the end of the file.
  noteSection.sh_offset = sizeof header + 2 * sizeof(ElfW(Shdr)) + noteOffsetShift;
  noteSection.sh_size = notes.size();
  noteSection.sh_addralign = alignment;
  return Bytes(header) + Bytes(none) + Bytes(noteSection) + notes;
}

class FileVersion : public testing::Test {
 protected:
  // Removing a missing file is no error, so tests that never call Write pass through here too.
  void TearDown() override { std::filesystem::remove(path_); }

  std::string Write(const std::string& contents) {
    // The temporary stream closes at the end of this statement, so the contents are on disk before
    // the path is returned.
    std::ofstream(path_, std::ios::binary) << contents;
    return path_;
  }

  std::string Read(const std::string& fileName, bool productVersion, TFileVersion& version) {
    // A reader that left the text untouched would show up as "stale" in the comparison.
    std::string text = "stale";
    version = ReadFileVersion(fileName, productVersion, text);
    return text;
  }

  // The process id keeps test programs that run at the same time apart.
  const std::string path_ =
      (std::filesystem::temp_directory_path() / ("s32_version_" + std::to_string(getpid())))
          .string();
};

// Ties the test to the note linked into the test program: a new version number has to be entered
// here as well. ProgramVersionText leaves out the build number.
TEST_F(FileVersion, TheProgramCarriesItsVersion) {
  TFileVersion version;
  EXPECT_EQ(Read("/proc/self/exe", false, version), "1.0.7.179");
  EXPECT_EQ(version.Major, 1u);
  EXPECT_EQ(version.Minor, 0u);
  EXPECT_EQ(version.Release, 7u);
  EXPECT_EQ(version.Build, 179u);
  EXPECT_EQ(Read("/proc/self/exe", true, version), "1.0.7.179");
  EXPECT_EQ(ProgramVersionText(), "1.0.7");
}

// A wrong name, type or extent counts as no note, whereas a matching note whose desc is three
// words long gives an empty text. Cutting the 40-byte note to 30 bytes ends it 6 bytes into its
// desc.
TEST_F(FileVersion, NotesAreFoundAndCheckedByNameTypeAndSize) {
  struct {
    const char* Case;
    std::string Contents;
    // False takes the first two words of the desc, true the last two. Each word holds two numbers,
    // the high half first: 0x0001FFFF gives 1 and 65535.
    bool ProductVersion;
    const char* Text;
    TFileVersion Version;
  } const cases[] = {
      {"file version", ElfFile(Note(VersionName, 1, VersionDesc)), false, "2.3.4.5", {2, 3, 4, 5}},
      {"product version",
       ElfFile(Note(VersionName, 1, VersionDesc)),
       true,
       "6.7.8.9",
       {6, 7, 8, 9}},
      {"after another note",
       ElfFile(Note(std::string("GNU\0", 4), 3, Words({1, 2, 3})) +
               Note(VersionName, 1, VersionDesc)),
       false,
       "2.3.4.5",
       {2, 3, 4, 5}},
      {"eight-byte aligned",
       ElfFile(Note(std::string("GNU\0", 4), 5, Words({1, 2, 3}), 8) +
                   Note(VersionName, 1, VersionDesc, 8),
               8),
       false,
       "2.3.4.5",
       {2, 3, 4, 5}},
      {"large numbers",
       ElfFile(Note(VersionName, 1, Words({0xFFFF0000, 0x0001FFFF, 0, 0}))),
       false,
       "65535.0.1.65535",
       {65535, 0, 1, 65535}},
      {"desc of three words",
       ElfFile(Note(VersionName, 1, Words({1, 2, 3}))),
       false,
       "",
       {0, 0, 0, 0}},
      {"other name",
       ElfFile(Note(std::string("StrToInt33\0", 11), 1, VersionDesc)),
       false,
       "No version info",
       {}},
      {"name without NUL",
       ElfFile(Note("StrToInt32", 1, VersionDesc)),
       false,
       "No version info",
       {}},
      {"other type", ElfFile(Note(VersionName, 2, VersionDesc)), false, "No version info", {}},
      {"desc beyond the section",
       ElfFile(Note(VersionName, 1, VersionDesc).substr(0, 30)),
       false,
       "No version info",
       {}},
      {"section beyond the file",
       ElfFile(Note(VersionName, 1, VersionDesc), 4, 1000),
       false,
       "No version info",
       {}},
      {"not ELF", "#!/bin/sh\nexit 0\n", false, "No version info", {}},
      {"empty", "", false, "No version info", {}},
  };
  for (const auto& c : cases) {
    TFileVersion version;
    EXPECT_EQ(Read(Write(c.Contents), c.ProductVersion, version), c.Text) << c.Case;
    EXPECT_EQ(version.Major, c.Version.Major) << c.Case;
    EXPECT_EQ(version.Minor, c.Version.Minor) << c.Case;
    EXPECT_EQ(version.Release, c.Version.Release) << c.Case;
    EXPECT_EQ(version.Build, c.Version.Build) << c.Case;
  }
}

TEST_F(FileVersion, FilesWithoutTheNoteHaveNoVersionInfo) {
  TFileVersion version;
  for (const char* fileName : {"/bin/true", "/nonexistent/program", "/proc/self"}) {
    EXPECT_EQ(Read(fileName, false, version), "No version info") << fileName;
    EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0u) << fileName;
  }
}

// The cuts leave an empty file, the 16 identification bytes alone, a header one byte short, and a
// whole header whose section table lies past the end.
TEST_F(FileVersion, TruncatedProgramHasNoVersionInfo) {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(self)),
                            std::istreambuf_iterator<char>());
  // Makes sure that the longest cut, 65536 bytes, really drops something.
  ASSERT_GT(program.size(), 65536u);
  // The section headers sit at the end of the file; every one of these cuts loses them.
  for (const std::size_t length : {std::size_t{0}, std::size_t{16}, sizeof(ElfW(Ehdr)) - 1,
                                   sizeof(ElfW(Ehdr)), std::size_t{65536}}) {
    TFileVersion version;
    EXPECT_EQ(Read(Write(program.substr(0, length)), false, version), "No version info") << length;
  }
}

}  // namespace
