#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The header lines of the two run logs: date, time, executable, version, compiler settings.
inline constexpr char ValidationLogHeader[] =
    "[%s %s] Running \"%s\" validation version %s with compiler settings: \"%s\".";
inline constexpr char BenchmarkLogHeader[] =
    "[%s %s] Running \"%s\" benchmark version %s with compiler settings: \"%s\".";
// The system line: operating system, processor, processor features.
inline constexpr char RunLogSystemLineFormat[] = "OS: \"%s\". CPU :\"%s / %s\".";

// The names of the run logs and the proposed results file, without directory: "StrToInt32", the
// program version and the processor target.
inline constexpr char ValidationLogNameFormat[] = "%s_%s_Validation_%s.txt";
inline constexpr char BenchmarkLogNameFormat[] = "%s_%s_Benchmark_%s.txt";
inline constexpr char ResultsFileNameFormat[] = "%s_%s_Results_%s.txt";
std::string RunFileName(const char* nameFormat);

// The current date in the user's short date format and the current time in the user's long time
// format (LC_TIME of the user's locale); each reads the clock itself.
std::string ShortDateText();
std::string LongTimeText();

// The file name, without its directory, of the file that a /proc link such as /proc/self/exe leads
// to; empty when the link cannot be read. The kernel marks a file whose name was removed or
// replaced meanwhile (an executable rebuilt during a long run) with " (deleted)"; the name comes
// without that mark.
std::string LinkedFileName(const std::string& procLink);

// The running executable's file name without its directory.
std::string ExecutableFileName();

std::string RunLogHeaderLine(const char* headerFormat);
std::string RunLogSystemLine();

// Splits `text` into lines ending at CR, LF or CR LF; a last line without a break is a line too,
// and a break at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

bool FileExists(const std::string& fileName);

// A file error beside the errno values: the file exists but is not a regular file.
inline constexpr int ENotRegularFile = -1;
// The reason for a file error, as messages show it.
std::string FileErrorText(int error);

// The whole content of a regular file; opening never waits for the writer of a FIFO. 0 or the
// error: an errno value, EISDIR for a directory, ENotRegularFile for anything else that is not a
// regular file and for a symbolic link that leads nowhere, EFBIG when it holds more than `maxSize`
// bytes.
int ReadFileContent(const std::string& fileName, std::string& content,
                    std::size_t maxSize = SIZE_MAX);

// Replaces the whole content of a regular file, or of the one a symbolic link leads to; a link that
// leads nowhere (dangling or looping) is refused with ENotRegularFile and stays as it is. The new
// content goes to a temporary file in the same directory, unnamed until it is complete where the
// file system allows, is flushed to disk and renamed over the file, so that the file holds either
// its old or its new content whatever happens meanwhile, a kill included. Temporary files that
// killed writers left behind ("<file>.<pid>.<n>.tmp") are removed first, once their process has
// ended. When the directory refuses the new name or the rename (read-only for the user, immutable,
// sticky) but the file itself is writable, the file is rewritten in place instead, flushed and
// synced: only then can a kill midway leave it partly written. An existing file keeps its owner and
// permissions, and one without any write permission is refused (EACCES); a new file gets
// `newFileMode` less the umask. 0 or the error, as for ReadFileContent.
int ReplaceFileContent(const std::string& fileName, std::string_view content, mode_t newFileMode);

// Replaces the whole content as ReplaceFileContent does, a new file with mode 0666 less the umask;
// "Cannot create file "%s". %s" on failure.
void ReplaceWholeFile(const std::string& fileName, std::string_view content);

// One block of a run log: the header line made from `headerFormat`, the system line, every report
// line and an empty line, then `linesAfterBlock` (a benchmark's noise verdict).
std::vector<std::string> RunLogBlock(const char* headerFormat, const std::string& systemLine,
                                     const std::vector<std::string>& reportLines,
                                     const std::vector<std::string>& linesAfterBlock = {});
// Appends `block` to the log `fileName`, each line ending in CR LF, after the log's old content
// kept byte for byte, and returns the lines of the file written. "Cannot open file "%s". %s" when
// an existing log cannot be read, "Cannot create file "%s". %s" when it cannot be written; the
// file is then unchanged.
std::vector<std::string> AppendRunLogBlock(const std::string& fileName,
                                           const std::vector<std::string>& block);
// Appends this machine's block (its system line) to the log `fileName`; `runLogLines` then holds
// the lines of the file written.
void AppendRunLog(std::vector<std::string>& runLogLines, const std::string& fileName,
                  const char* headerFormat, const std::vector<std::string>& reportLines,
                  const std::vector<std::string>& linesAfterBlock = {});

// The current directory, where the run logs go, as an absolute name; "." when it cannot be named.
std::string CurrentDirectory();
// The first of `folders` that the user can create files in, for a save dialog to propose; the
// last when none is. An installed program's own folder (/usr/bin) is not one for most users.
std::string WritableFolder(const std::vector<std::string>& folders);

// Writes the report's lines to `fileName` as plain text, replacing its content; "Cannot create
// file "%s". %s" on failure.
void SaveReportLines(const std::string& fileName, const std::vector<std::string>& reportLines);
