#include "app/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/MainFormController.h"
#include "app/RunLog.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"

namespace {

// One saved value: its key, its default, and the control it comes from and goes to. Booleans are
// kept as 1 or 0; any value other than 0 reads as true.
struct TSetting {
  std::string_view Key;
  int Default;
  int (*Read)(TMainFormController& form);
  void (*Apply)(TMainFormController& form, int value);
};

const TSetting kSettings[] = {
    {"SelectedFunction", 0,
     [](TMainFormController& form) { return form.FunctionSelection().ItemIndex(); },
     [](TMainFormController& form, int value) { form.FunctionSelection().SetItemIndex(value); }},
    {"FasterValidation", 0,
     [](TMainFormController& form) { return form.View().FasterValidationChecked() ? 1 : 0; },
     [](TMainFormController& form, int value) {
       form.View().SetFasterValidationChecked(value != 0);
     }},
    {"ShowErrorDialog", 0,
     [](TMainFormController& form) { return form.View().ShowErrorDialogChecked() ? 1 : 0; },
     [](TMainFormController& form, int value) {
       form.View().SetShowErrorDialogChecked(value != 0);
     }},
};

constexpr mode_t kUserOnlyFile = S_IRUSR | S_IWUSR;
constexpr mode_t kUserOnlyDirectory = S_IRWXU;

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  const std::size_t close = line.find(']');
  if (line.empty() || line.front() != '[' || close == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(1, close - 1));
}

struct TKeyValue {
  std::string_view Key;
  std::string_view Value;
};

std::optional<TKeyValue> KeyValue(std::string_view line) {
  line = TrimBlanks(line);
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == ';' || equals == std::string_view::npos) return std::nullopt;
  return TKeyValue{TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
}

// The lines of the first section of that name: from its header line to the next header.
struct TSectionLines {
  std::size_t Header;
  std::size_t End;
};

std::optional<TSectionLines> FindSection(const std::vector<std::string>& lines,
                                         std::string_view section) {
  for (std::size_t header = 0; header < lines.size(); ++header) {
    const std::optional<std::string_view> name = SectionName(lines[header]);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = header + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    return TSectionLines{header, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, TSectionLines section,
                                   std::string_view key) {
  for (std::size_t i = section.Header + 1; i < section.End; ++i) {
    const std::optional<TKeyValue> entry = KeyValue(lines[i]);
    if (entry && SameName(entry->Key, key)) return i;
  }
  return std::nullopt;
}

// The file's lines; none when it does not exist. False when it exists but cannot be read.
bool ReadProfileLines(const std::string& fileName, std::vector<std::string>& lines) {
  lines.clear();
  if (!FileExists(fileName)) return true;
  std::string content;
  if (ReadFileContent(fileName, content) != 0) return false;
  lines = SplitLines(content);
  return true;
}

// Creates the missing directories of the path to `fileName`, for the user only.
void CreateDirectoriesFor(const std::string& fileName) {
  for (std::size_t slash = fileName.find('/', 1); slash != std::string::npos;
       slash = fileName.find('/', slash + 1)) {
    mkdir(fileName.substr(0, slash).c_str(), kUserOnlyDirectory);
  }
}

void PutEntry(std::vector<std::string>& lines, std::string_view section, std::string entry,
              std::string_view key) {
  const std::optional<TSectionLines> found = FindSection(lines, section);
  if (!found) {
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(entry));
    return;
  }
  if (const std::optional<std::size_t> existing = FindKey(lines, *found, key)) {
    lines[*existing] = std::move(entry);
    return;
  }
  // A new key goes after the section's last line that is not blank.
  std::size_t position = found->End;
  while (position > found->Header + 1 && TrimBlanks(lines[position - 1]).empty()) --position;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
}

}  // namespace

std::string UserSettingsFileName() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string directory;
  if (configHome != nullptr && configHome[0] == '/') {
    directory = configHome;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* user = getpwuid(getuid());
      home = user != nullptr ? user->pw_dir : "";
    }
    directory = std::string(home) + "/.config";
  }
  return directory + "/" + std::string(SettingsBaseName);
}

std::string ReadProfileString(const std::string& fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  std::vector<std::string> lines;
  if (!ReadProfileLines(fileName, lines)) return std::string(defaultValue);
  const std::optional<TSectionLines> found = FindSection(lines, section);
  if (!found) return std::string(defaultValue);
  const std::optional<std::size_t> line = FindKey(lines, *found, key);
  if (!line) return std::string(defaultValue);
  return std::string(KeyValue(lines[*line])->Value);
}

int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key,
                       int defaultValue) {
  const std::string text = ReadProfileString(fileName, section, key, "");
  int32_t value = 0;
  return TryReferenceStrToInt32(text.data(), text.size(), value) ? value : defaultValue;
}

void WriteProfileString(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::vector<std::string> lines;
  const bool read = ReadProfileLines(fileName, lines);
  if (read) {
    PutEntry(lines, section, std::string(key) + "=" + std::string(value), key);
    CreateDirectoriesFor(fileName);
  }
  if (!read || ReplaceFileContent(fileName, JoinLinesCrLf(lines), kUserOnlyFile) != 0) {
    throw Exception("Unable to write to " + fileName);
  }
}

void ReadSettings(TMainFormController& form) {
  for (const TSetting& setting : kSettings) {
    setting.Apply(form, ReadProfileInteger(form.SettingsFileName(), SettingsSection, setting.Key,
                                           setting.Default));
  }
}

void WriteSettings(TMainFormController& form) {
  for (const TSetting& setting : kSettings) {
    WriteProfileString(form.SettingsFileName(), SettingsSection, setting.Key,
                       std::to_string(setting.Read(form)));
  }
}
