#include "results/RunLog.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "candidates/SysUtils.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/TextFormat.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// `format` applied to the current local time under the user's LC_TIME.
std::string CurrentTimeText(const char* format) {
  locale_t userTime = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  // The locale the environment names may not be installed; the C formats serve then.
  if (userTime == static_cast<locale_t>(0))
    userTime = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[256];
  const std::size_t length = strftime_l(text, sizeof text, format, &local, userTime);
  freelocale(userTime);
  return std::string(text, length);
}

[[noreturn]] void RaiseFileError(const char* format, const std::string& fileName, int error) {
  throw Exception(FormatText(format, fileName.c_str(), FileErrorText(error).c_str()));
}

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

// A symbolic link that leads nowhere: dangling, looping, or through a name that is no directory.
bool LeadsNowhere(int realpathError) {
  return realpathError == ENOENT || realpathError == ELOOP || realpathError == ENOTDIR;
}

// The file a symbolic link leads to, so that replacing the content keeps the link. A link that
// leads nowhere is ENotRegularFile: a file in its place would silently take the link's name. 0 or
// the error.
int ResolveFileName(const std::string& fileName, std::string& target) {
  target = fileName;
  struct stat link {};
  if (lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return 0;
  char* resolved = realpath(fileName.c_str(), nullptr);
  if (resolved == nullptr) return LeadsNowhere(errno) ? ENotRegularFile : errno;
  target = resolved;
  std::free(resolved);
  return 0;
}

bool IsSymbolicLink(const std::string& fileName) {
  struct stat link {};
  return lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

std::string DirectoryOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string BaseNameOf(const std::string& fileName) {
  return fileName.substr(fileName.rfind('/') + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Makes the rename itself durable; a file system that cannot sync a directory has done its part.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// ---- Temporary files of a replacement: "<file>.<pid>.<n>.tmp" ----

constexpr std::string_view kTemporarySuffix = ".tmp";

std::string NextTemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + "." + std::to_string(getpid()) + "." + std::to_string(counter++) +
         std::string(kTemporarySuffix);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that made `entry` as a temporary file of `baseName`; none when it is not one.
std::optional<pid_t> WriterOfTemporary(std::string_view entry, std::string_view baseName) {
  if (entry.size() <= baseName.size() + 1 || entry.substr(0, baseName.size()) != baseName ||
      entry[baseName.size()] != '.' || !entry.ends_with(kTemporarySuffix)) {
    return std::nullopt;
  }
  entry.remove_prefix(baseName.size() + 1);
  entry.remove_suffix(kTemporarySuffix.size());
  const std::size_t dot = entry.find('.');
  if (dot == std::string_view::npos || !AllDigits(entry.substr(0, dot)) ||
      !AllDigits(entry.substr(dot + 1)) || dot > 9) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dot))));
}

bool ProcessHasEnded(pid_t pid) {
  return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// A writer killed before its rename leaves its temporary file; once that process is gone nobody
// will finish it.
void RemoveLeftoversOfEndedWriters(const std::string& target) {
  DIR* directory = opendir(DirectoryOf(target).c_str());
  if (directory == nullptr) return;
  const std::string baseName = BaseNameOf(target);
  while (const dirent* entry = readdir(directory)) {
    const std::optional<pid_t> writer = WriterOfTemporary(entry->d_name, baseName);
    if (writer && *writer != getpid() && ProcessHasEnded(*writer)) {
      unlinkat(dirfd(directory), entry->d_name, 0);
    }
  }
  closedir(directory);
}

// Writes the content into the new file, gives it the owner and permissions of the existing one and
// flushes it to disk.
int FillTemporary(int fd, std::string_view content, const struct stat* existing) {
  int error = WriteAll(fd, content);
  if (error == 0 && existing != nullptr) {
    // Only the superuser can keep another user's ownership (EPERM).
    if (fchown(fd, existing->st_uid, existing->st_gid) != 0 && errno != EPERM) error = errno;
    if (error == 0 && fchmod(fd, existing->st_mode & 07777) != 0) error = errno;
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  return error;
}

// File systems and kernels without unnamed temporary files.
bool UnnamedFilesUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Names the complete unnamed file `fd` beside `target`: through /proc, or by descriptor, which
// needs a privilege. 0 or the errno.
int LinkUnnamed(int fd, const std::string& target, std::string& temporaryName) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporaryName = NextTemporaryName(target);
    if (linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temporaryName.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(fd, "", AT_FDCWD, temporaryName.c_str(), AT_EMPTY_PATH) == 0)) {
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Creates a new file beside `target` under a name no other writer uses; -1 with errno on failure.
int CreateNamedTemporary(const std::string& target, mode_t mode, std::string& temporaryName) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporaryName = NextTemporaryName(target);
    const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The complete new content beside `target` under a temporary name. It is written unnamed where the
// file system allows, so that a kill leaves nothing; otherwise named from the start. 0 or errno.
int CreateCompleteTemporary(const std::string& target, std::string_view content, mode_t mode,
                            const struct stat* existing, std::string& temporaryName) {
  const int unnamed = open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (unnamed >= 0) {
    const int error = FillTemporary(unnamed, content, existing);
    const bool linked = error == 0 && LinkUnnamed(unnamed, target, temporaryName) == 0;
    close(unnamed);
    if (error != 0 || linked) return error;
  } else if (!UnnamedFilesUnsupported(errno)) {
    return errno;
  }
  const int fd = CreateNamedTemporary(target, mode, temporaryName);
  if (fd < 0) return errno;
  int error = FillTemporary(fd, content, existing);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(temporaryName.c_str());
  return error;
}

int ReplaceThroughTemporary(const std::string& target, std::string_view content, mode_t mode,
                            const struct stat* existing) {
  std::string temporaryName;
  if (const int error = CreateCompleteTemporary(target, content, mode, existing, temporaryName)) {
    return error;
  }
  if (rename(temporaryName.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temporaryName.c_str());
    return error;
  }
  SyncDirectory(DirectoryOf(target));
  return 0;
}

int WriteAllAt(int fd, std::string_view content) {
  off_t offset = 0;
  while (!content.empty()) {
    const ssize_t written = pwrite(fd, content.data(), content.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return 0;
}

// The new content over the old from the start, the file cut to its length, synced. The space is
// reserved first, so that a full disk fails before anything is overwritten.
int RewriteInPlace(const std::string& target, std::string_view content) {
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status {};
  int error = fstat(fd, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : ENotRegularFile;
  const auto length = static_cast<off_t>(content.size());
  if (error == 0 && length > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
    error = errno;
  }
  if (error == 0) error = WriteAllAt(fd, content);
  if (error == 0 && ftruncate(fd, length) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Why the open file `fd` gives no content to read; 0 when it does.
int UnreadableContent(int fd, std::size_t maxSize) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return ENotRegularFile;
  return static_cast<std::size_t>(status.st_size) > maxSize ? EFBIG : 0;
}

// Why an existing file cannot take new content; 0 when it can.
int RefusedTarget(const std::string& target, const struct stat& existing) {
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  if (!S_ISREG(existing.st_mode)) return ENotRegularFile;
  // A file without any write permission counts as read-only, for the superuser as well.
  if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return access(target.c_str(), W_OK) != 0 ? errno : 0;
}

}  // namespace

std::string RunFileName(const char* nameFormat) {
  return FormatText(nameFormat, "StrToInt32", ProgramVersionText().c_str(), TargetText().c_str());
}

std::string ShortDateText() {
  return CurrentTimeText("%x");
}

std::string LongTimeText() {
  return CurrentTimeText("%X");
}

std::string LinkedFileName(const std::string& procLink) {
  char path[PATH_MAX];
  const ssize_t length = readlink(procLink.c_str(), path, sizeof path - 1);
  if (length <= 0) return "";
  std::string target(path, static_cast<std::size_t>(length));
  // A name that really ends so is the linked file's own.
  constexpr std::string_view kDeletedMark = " (deleted)";
  if (target.ends_with(kDeletedMark) && !SameFile(target, procLink)) {
    target.resize(target.size() - kDeletedMark.size());
  }
  return BaseNameOf(target);
}

std::string ExecutableFileName() {
  const std::string name = LinkedFileName("/proc/self/exe");
  return name.empty() ? program_invocation_short_name : name;
}

std::string RunLogHeaderLine(const char* headerFormat) {
  // Date and time are read one after the other, each from the clock.
  const std::string date = ShortDateText();
  const std::string time = LongTimeText();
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
  return stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string FileErrorText(int error) {
  return error == ENotRegularFile ? "Not a regular file" : std::strerror(error);
}

int ReadFileContent(const std::string& fileName, std::string& content, std::size_t maxSize) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return LeadsNowhere(error) && IsSymbolicLink(fileName) ? ENotRegularFile : error;
  }
  content.clear();
  int error = UnreadableContent(fd, maxSize);
  char buffer[65536];
  while (error == 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    // The file may grow while it is read.
    if (static_cast<std::size_t>(got) > maxSize - content.size()) error = EFBIG;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return error;
}

int ReplaceFileContent(const std::string& fileName, std::string_view content, mode_t newFileMode) {
  std::string target;
  if (const int error = ResolveFileName(fileName, target)) return error;
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (const int error = RefusedTarget(target, existing)) return error;
  }
  RemoveLeftoversOfEndedWriters(target);
  const int error = ReplaceThroughTemporary(
      target, content, exists ? S_IRUSR | S_IWUSR : newFileMode, exists ? &existing : nullptr);
  // The file was found writable, so a refusal came from the directory.
  if (exists && (error == EACCES || error == EPERM)) return RewriteInPlace(target, content);
  return error;
}

void ReplaceWholeFile(const std::string& fileName, std::string_view content) {
  constexpr mode_t kNewFileMode = 0666;
  if (const int error = ReplaceFileContent(fileName, content, kNewFileMode)) {
    RaiseFileError("Cannot create file \"%s\". %s", fileName, error);
  }
}

std::vector<std::string> RunLogBlock(const char* headerFormat, const std::string& systemLine,
                                     const std::vector<std::string>& reportLines,
                                     const std::vector<std::string>& linesAfterBlock) {
  std::vector<std::string> block;
  block.push_back(RunLogHeaderLine(headerFormat));
  block.push_back(systemLine);
  block.insert(block.end(), reportLines.begin(), reportLines.end());
  block.emplace_back();
  block.insert(block.end(), linesAfterBlock.begin(), linesAfterBlock.end());
  return block;
}

std::vector<std::string> AppendRunLogBlock(const std::string& fileName,
                                           const std::vector<std::string>& block) {
  // The old content stays byte for byte, whatever its line breaks; only a last line without one
  // gets CR LF, so that the new block starts on a line of its own.
  std::string content;
  if (FileExists(fileName)) {
    if (const int error = ReadFileContent(fileName, content)) {
      RaiseFileError("Cannot open file \"%s\". %s", fileName, error);
    }
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') content += kCrLf;
  }
  content += JoinLinesCrLf(block);
  ReplaceWholeFile(fileName, content);
  return SplitLines(content);
}

void AppendRunLog(std::vector<std::string>& runLogLines, const std::string& fileName,
                  const char* headerFormat, const std::vector<std::string>& reportLines,
                  const std::vector<std::string>& linesAfterBlock) {
  runLogLines = AppendRunLogBlock(
      fileName, RunLogBlock(headerFormat, RunLogSystemLine(), reportLines, linesAfterBlock));
}

std::string CurrentDirectory() {
  char* name = getcwd(nullptr, 0);
  if (name == nullptr) return ".";
  std::string directory(name);
  std::free(name);
  return directory;
}

std::string WritableFolder(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        access(folder.c_str(), W_OK | X_OK) == 0) {
      return folder;
    }
  }
  return folders.empty() ? CurrentDirectory() : folders.back();
}

void SaveReportLines(const std::string& fileName, const std::vector<std::string>& reportLines) {
  ReplaceWholeFile(fileName, JoinLinesCrLf(reportLines));
}
