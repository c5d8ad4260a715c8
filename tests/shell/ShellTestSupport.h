#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"

// A fresh directory in the temporary folder ($TMPDIR or /tmp) that is the current directory for the
// lifetime of the object.
class TTemporaryDirectory {
 public:
  TTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "s32_shell_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TTemporaryDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TTemporaryDirectory(const TTemporaryDirectory&) = delete;
  TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names of the files the directory holds, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

inline std::string FileContent(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& fileName, const std::string& content) {
  std::ofstream(fileName, std::ios::binary) << content;
}

// Permission checks do not hold back the superuser.
inline bool RunningAsSuperuser() {
  return geteuid() == 0;
}

// Makes a directory refuse new entries and renames for its lifetime while the files in it stay
// writable: read-only for an ordinary user; immutable for the superuser, whom permissions do not
// stop, where the file system has the attribute. Refusing() tells whether either worked.
class TUnwritableDirectoryScope {
 public:
  explicit TUnwritableDirectoryScope(const std::string& path) : path_(path) {
    if (!RunningAsSuperuser()) {
      readOnly_ = chmod(path.c_str(), 0555) == 0;
      return;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  ~TUnwritableDirectoryScope() {
    if (readOnly_) chmod(path_.c_str(), 0755);
    if (!immutable_) return;
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  TUnwritableDirectoryScope(const TUnwritableDirectoryScope&) = delete;
  TUnwritableDirectoryScope& operator=(const TUnwritableDirectoryScope&) = delete;

  bool Refusing() const { return readOnly_ || immutable_; }
  // The system's reason when a new entry is refused.
  const char* Reason() const {
    return immutable_ ? "Operation not permitted" : "Permission denied";
  }

 private:
  std::string path_;
  bool readOnly_ = false;
  bool immutable_ = false;
};

// Replaces the registry and the current candidate for its lifetime.
class TRegistryScope {
 public:
  TRegistryScope() : saved_(RegisteredFunctions), savedCurrent_(StrToInt32Function) {
    RegisteredFunctions.clear();
  }
  ~TRegistryScope() {
    RegisteredFunctions = saved_;
    StrToInt32Function = savedCurrent_;
  }
  TRegistryScope(const TRegistryScope&) = delete;
  TRegistryScope& operator=(const TRegistryScope&) = delete;

 private:
  std::vector<TFunctionEntry> saved_;
  TStrToInt32Function savedCurrent_;
};
