/*
 * Composes the run log's text and writes log and result files by replacing them whole.
 * AppendRunLog reads the existing log into lines, adds a header, a system line, the report and a
 * blank line, and hands the joined text to ReplaceFileContent. That function writes a temporary
 * file beside the target and renames it over the target, so a failure before the rename leaves the
 * old file as it was. The file helpers return 0 or an errno value; AppendRunLog and
 * SaveReportLines turn an error into an Exception.
 */
#include "app/RunLog.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "candidates/SysUtils.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/TextFormat.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// `format` applied to the current local time under the user's LC_TIME.
std::string CurrentTimeText(const char* format) {
  // A locale object of its own gives the user's date format without changing the locale of the
  // whole process; it has to be freed after use.
  locale_t userTime = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // The locale the environment names may not be installed; the C formats serve then.
  if (userTime == static_cast<locale_t>(0))
    userTime = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[256];
  // strftime_l returns 0 when the text does not fit the buffer, which then gives an empty string.
  const std::size_t length = strftime_l(text, sizeof text, format, &local, userTime);
  freelocale(userTime);
  return std::string(text, length);
}

// `format` must take two texts: the file name, then the system's words for `error`.
[[noreturn]] void RaiseFileError(const char* format, const std::string& fileName, int error) {
  throw Exception(FormatText(format, fileName.c_str(), std::strerror(error)));
}

// write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with the
// remaining 6. A call interrupted by a signal is repeated.
int WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The file a symbolic link leads to, so that replacing the content keeps the link.
std::string ResolvedFileName(const std::string& fileName) {
  struct stat link {};
  if (lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return fileName;
  // realpath allocates the result when given no buffer, hence the free below. If the link cannot
  // be resolved, its own name is used.
  char* resolved = realpath(fileName.c_str(), nullptr);
  if (resolved == nullptr) return fileName;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string DirectoryOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  // "log" gives ".", "/log" gives "/" and "/a/log" gives "/a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// Makes the rename itself durable; a file system that cannot sync a directory has done its part.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Creates a new file beside `fileName` under a name no other writer uses; -1 with errno on failure.
int CreateTemporaryBeside(const std::string& fileName, mode_t mode, std::string& temporaryName) {
  // The process number separates processes and the counter separates calls within one, as in
  // "run.log.1234.0.tmp". Lying in the target's directory, the file can be renamed over the target
  // without crossing file systems.
  static std::atomic<unsigned> counter{0};
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporaryName =
        fileName + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    // O_EXCL makes open fail if the name is already there, so a leftover file is not overwritten;
    // that case alone tries the next number.
    const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::string RunFileName(const char* nameFormat) {
  // `nameFormat` receives three texts in this order: the program's name, its version and the
  // target.
  return FormatText(nameFormat, "StrToInt32", ProgramVersionText().c_str(), TargetText().c_str());
}

std::string ShortDateText() {
  return CurrentTimeText("%x");
}

std::string LongTimeText() {
  return CurrentTimeText("%X");
}

std::string ExecutableFileName() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so its returned length marks the end.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return program_invocation_short_name;
  const std::string_view file(path, static_cast<std::size_t>(length));
  return std::string(file.substr(file.rfind('/') + 1));
}

std::string RunLogHeaderLine(const char* headerFormat) {
  // Date and time are read one after the other, each from the clock.
  const std::string date = ShortDateText();
  const std::string time = LongTimeText();
  // `headerFormat` receives five texts: date, time, executable, version and compiler settings, in
  // this order.
  return FormatText(headerFormat, date.c_str(), time.c_str(), ExecutableFileName().c_str(),
                    ProgramVersionText().c_str(), CompilerSettingsText().c_str());
}

std::string RunLogSystemLine() {
  const std::string system = OperatingSystemDescription();
  const std::string processor = ProcessorDescription();
  return FormatText(RunLogSystemLineFormat, system.c_str(), processor.c_str(),
                    ProcessorFeatureText().c_str());
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb\n\nc" gives "a", "b", "" and "c". A break at the very end adds no empty line, so
  // reading a log back and joining it again does not make it grow.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kCrLf;
  }
  return text;
}

bool FileExists(const std::string& fileName) {
  struct stat status {};
  // stat follows links, so a link to nothing counts as missing. A directory does too; AppendRunLog
  // then gets EISDIR from ReplaceFileContent.
  return stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

int ReadFileContent(const std::string& fileName, std::string& content) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  content.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // errno is saved before close, which may change it. After a read error `content` holds what
      // was read so far.
      const int error = got < 0 ? errno : 0;
      close(fd);
      return error;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

int ReplaceFileContent(const std::string& fileName, std::string_view content, mode_t newFileMode) {
  const std::string target = ResolvedFileName(fileName);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    // A file without any write permission counts as read-only, for the superuser as well.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        access(target.c_str(), W_OK) != 0) {
      return EACCES;
    }
  }
  std::string temporaryName;
  const int fd =
      CreateTemporaryBeside(target, exists ? S_IRUSR | S_IWUSR : newFileMode, temporaryName);
  if (fd < 0) return errno;
  int error = WriteAll(fd, content);
  if (error == 0 && exists) {
    // Owner and permissions stay; only the superuser can keep another user's ownership (EPERM).
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) error = errno;
    // Follows fchown because a change of owner can clear the set-user-ID and set-group-ID bits.
    if (error == 0 && fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file. close runs even after an error, and the first error is the one returned.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporaryName.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporaryName.c_str());
    return error;
  }
  SyncDirectory(DirectoryOf(target));
  return 0;
}

void AppendRunLog(std::vector<std::string>& runLogLines, const std::string& fileName,
                  const char* headerFormat, const std::vector<std::string>& reportLines) {
  if (FileExists(fileName)) {
    std::string content;
    // A log that exists but cannot be read stops here, before anything is written, so its earlier
    // runs are not replaced by the new one alone.
    if (const int error = ReadFileContent(fileName, content)) {
      RaiseFileError("Cannot open file \"%s\". %s", fileName, error);
    }
    runLogLines = SplitLines(content);
  } else {
    runLogLines.clear();
  }
  runLogLines.push_back(RunLogHeaderLine(headerFormat));
  runLogLines.push_back(RunLogSystemLine());
  runLogLines.insert(runLogLines.end(), reportLines.begin(), reportLines.end());
  // The empty line separates this run from the next one.
  runLogLines.emplace_back();
  constexpr mode_t kNewLogMode = 0666;
  if (const int error = ReplaceFileContent(fileName, JoinLinesCrLf(runLogLines), kNewLogMode)) {
    RaiseFileError("Cannot create file \"%s\". %s", fileName, error);
  }
}

// Replaces the file with just these lines; earlier content is not kept, unlike in AppendRunLog.
void SaveReportLines(const std::string& fileName, const std::vector<std::string>& reportLines) {
  constexpr mode_t kNewResultsMode = 0666;
  if (const int error = ReplaceFileContent(fileName, JoinLinesCrLf(reportLines), kNewResultsMode)) {
    RaiseFileError("Cannot create file \"%s\". %s", fileName, error);
  }
}
