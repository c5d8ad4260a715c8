#pragma once

#include <string>
#include <string_view>

class TMainFormController;

inline constexpr std::string_view SettingsBaseName = "Norvik.Ini";
inline constexpr std::string_view SettingsSection = "Settings";

// The user's settings file: Norvik.Ini in $XDG_CONFIG_HOME, or in ~/.config when that is unset or
// not an absolute path.
std::string UserSettingsFileName();

// Profile-file reading and writing. A file is made of "[section]" lines and "key=value" lines;
// section and key names compare without regard to case, blanks around names and values do not
// count, and lines starting with ";" are comments.

// The value of `key` in `section`; `defaultValue` when the file, the section or the key is missing.
std::string ReadProfileString(const std::string& fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue);
// The value through the reference conversion; `defaultValue` when missing or not a number.
int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key,
                       int defaultValue);
// Sets `key` in `section` to `value`, creating the file (readable by the user only), its directory,
// the section or the key as needed and leaving every other line as it is. The file is replaced
// whole through a temporary file, so it is never left half-written. "Unable to write to %s" with
// the file name when that fails.
void WriteProfileString(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view value);

// The saved selection and check boxes, from form.SettingsFileName(), in this order.
void ReadSettings(TMainFormController& form);
// Writes them, each value at once.
void WriteSettings(TMainFormController& form);
