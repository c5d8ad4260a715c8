#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TMainFormController;

inline constexpr std::string_view SettingsBaseName = "Norvik.Ini";
inline constexpr std::string_view SettingsSection = "Settings";

// The user's settings file: Norvik.Ini in $XDG_CONFIG_HOME, or in ~/.config when that is unset or
// not an absolute path.
std::string UserSettingsFileName();

// Profile-file reading and writing. A file is made of "[section]" lines and "key=value" lines;
// section and key names compare without regard to case, blanks around names and values do not
// count, a value enclosed in a pair of double or single quotes is read without them, lines starting
// with ";" are comments, and a UTF-8 byte-order mark at the start of the file is no part of its
// first line. A settings file may hold at most SettingsFileSizeLimit bytes; one that is larger, not
// a regular file or unreadable is not used.
inline constexpr std::size_t SettingsFileSizeLimit = 1024 * 1024;

// The value of `key` in `section`; `defaultValue` when the file, the section or the key is missing
// or the file cannot be used.
std::string ReadProfileString(const std::string& fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue);
// The value through the reference conversion; `defaultValue` when missing or not a number.
int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key,
                       int defaultValue);
// Sets `key` in `section` to `value`, creating the file (readable by the user only), its directory,
// the section or the key as needed and leaving every other line as it is, its line break and a
// byte-order mark included; added lines take the file's first line break (CR LF in a new file).
// The file is replaced through ReplaceFileContent, so it is never left half-written while its
// directory is writable. "Unable to write to <file>: <reason>" when that fails or the existing file
// cannot be used.
void WriteProfileString(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view value);

struct TProfileEntry {
  std::string Key;
  std::string Value;
};
// Sets every key of `entries` in `section` as WriteProfileString does, in one replacement of the
// file: after a crash or a kill it holds all the new values or none of them.
void WriteProfileStrings(const std::string& fileName, std::string_view section,
                         const std::vector<TProfileEntry>& entries);

// The saved selection, check boxes and options, from form.SettingsFileName(), in this order. A
// settings file that cannot be used gives the defaults, and the returned message says why:
// "Unable to read <file>: <reason>. The default settings are used."; a value of ValidationJobs,
// CallTimeout, MaxTime or UntilPercent that cannot be used gives its default, and the message says
// so, one line each ("CallTimeout=-1 in <file> is not a whole number from 0 to 86400; 10 is
// used."); empty when all could be used. Baseline is an entry's name, UntilPercent a decimal
// number of percent.
std::string ReadSettings(TMainFormController& form);
// Writes them, all in one replacement of the file.
void WriteSettings(TMainFormController& form);

// The candidate libraries loaded at the next start: a colon-separated list of libraries and
// folders under this key, written whenever the loaded libraries change.
inline constexpr std::string_view CandidateLibrariesKey = "CandidateLibraries";
std::vector<std::string> ReadCandidateLibraries(const std::string& fileName);
void WriteCandidateLibraries(const std::string& fileName, const std::vector<std::string>& files);
