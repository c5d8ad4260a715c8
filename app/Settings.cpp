/*
 * Keeps the main window's settings in an INI-style text file. LoadProfile parses the file into
 * lines, lookups go by section and key, and writing changes or adds single entries before the
 * whole text is put back, so comments, unknown keys and line breaks survive. The table kSettings
 * drives both ReadSettings and WriteSettings; the baseline and the interval width are handled
 * beside it because they are not whole numbers. Reading falls back to defaults, and ReadSettings
 * returns a message for the user, while a failed write throws an Exception.
 */
#include "app/Settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/MainFormController.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "results/RunLog.h"
#include "validation/WorkerLimit.h"

namespace {

// The whole numbers a setting without a control accepts; a value outside them, or no number at
// all, gives the default and is told to the user, since no control shows what is used instead.
struct TSettingRange {
  int Minimum;
  // A function instead of a number, so that a limit can be worked out when a value is checked.
  int (*Maximum)();
};

// One saved value: its key, its default, and the control or option it comes from and goes to.
// Booleans are kept as 1 or 0; any value other than 0 reads as true.
struct TSetting {
  std::string_view Key;
  int Default;
  int (*Read)(TMainFormController& form);
  void (*Apply)(TMainFormController& form, int value);
  // Without a range, any whole number is passed to Apply, and text that is no number gives the
  // default without a message.
  std::optional<TSettingRange> Range = std::nullopt;
};

// The upper limit comes from a call made for each check, so the file may hold a number that one
// machine accepts and another reports.
constexpr TSettingRange kValidationJobsRange{0, MaximumValidationJobs};
// A day: longer than any call of a working candidate, short enough for the watchdog's arithmetic.
constexpr TSettingRange kCallTimeoutRange{0, [] { return 86400; }};

// An entry here is enough for a setting to be both read and saved. Keys missing from the file are
// added in this order. The lambdas capture nothing, which is what lets them convert to the plain
// function pointers of TSetting.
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
    {"ExtendedValidation", 1,
     [](TMainFormController& form) { return form.Options().ExtendedValidation ? 1 : 0; },
     [](TMainFormController& form, int value) { form.Options().ExtendedValidation = value != 0; }},
    {"IsolatedValidation", 0,
     [](TMainFormController& form) { return form.Options().IsolatedValidation ? 1 : 0; },
     [](TMainFormController& form, int value) { form.Options().IsolatedValidation = value != 0; }},
    {"PreciseBenchmark", 0,
     [](TMainFormController& form) { return form.Options().PreciseBenchmark ? 1 : 0; },
     [](TMainFormController& form, int value) { form.Options().PreciseBenchmark = value != 0; }},
    {"RelativeFigures", 0,
     [](TMainFormController& form) { return form.Options().RelativeFigures ? 1 : 0; },
     [](TMainFormController& form, int value) { form.Options().RelativeFigures = value != 0; }},
    {"UnpredictableInput", 0,
     [](TMainFormController& form) { return form.Options().UnpredictableInput ? 1 : 0; },
     [](TMainFormController& form, int value) { form.Options().UnpredictableInput = value != 0; }},
    {"ValidationJobs", 0, [](TMainFormController& form) { return form.Options().ValidationJobs; },
     [](TMainFormController& form, int value) { form.Options().ValidationJobs = value; },
     kValidationJobsRange},
    {"CallTimeout", 10, [](TMainFormController& form) { return form.Options().CallTimeoutSeconds; },
     [](TMainFormController& form, int value) { form.Options().CallTimeoutSeconds = value; },
     kCallTimeoutRange},
    {"MaxTime", 300, [](TMainFormController& form) { return form.Options().MaxTimeSeconds; },
     [](TMainFormController& form, int value) { form.Options().MaxTimeSeconds = value; },
     kCallTimeoutRange},
};

// The two settings that are no whole numbers: the baseline's name and the interval width.
constexpr std::string_view kBaselineKey = "Baseline";
constexpr std::string_view kUntilKey = "UntilPercent";
// Wider than any interval worth waiting for.
constexpr double kMostUntilPercent = 100;

// "0.5" as 0.5; none for anything but a decimal number from 0 to kMostUntilPercent.
std::optional<double> UntilPercentOf(const std::string& text) {
  double value = 0;
  // from_chars reads a point as the decimal separator whatever the locale is. The whole text has
  // to be used up, so "5%" is refused although it begins with a number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range test so that "nan", which from_chars accepts, fails it as well:
  // comparisons with NaN are false.
  if (!(value >= 0 && value <= kMostUntilPercent)) return std::nullopt;
  return value;
}

// Two decimals are written and then shortened: 0.5 goes from "0.50" to "0.5", and 10 from "10.00"
// over "10." to "10". Finer values are rounded, so 0.256 is saved as "0.26".
std::string UntilPercentText(double value) {
  char text[32];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  std::string shown(text, error == std::errc{} ? end : text);
  while (shown.size() > 1 && shown.back() == '0') shown.pop_back();
  // The point stops the removal of zeros, which keeps 100 from shrinking to "1"; it is then
  // dropped itself if no decimals are left.
  if (!shown.empty() && shown.back() == '.') shown.pop_back();
  return shown;
}

constexpr mode_t kUserOnlyFile = S_IRUSR | S_IWUSR;
constexpr mode_t kUserOnlyDirectory = S_IRWXU;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text of nothing but blanks gives an empty view; without this return the positions below would
  // be npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A value enclosed in a pair of double or single quotes is the text between them.
std::string_view Unquoted(std::string_view value) {
  // A lone quote is shorter than a pair and stays, as do quotes that do not match. One pair is
  // removed, and blanks inside it are kept because trimming happens earlier, in KeyValue.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool SameName(std::string_view a, std::string_view b) {
  // Folds ASCII letters alone, so the comparison does not depend on the locale and other bytes
  // must match exactly.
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
  // "[ Main ] note" gives "Main": blanks within the brackets and text after them do not count. The
  // result is a view into the line, valid as long as that line's text is unchanged.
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
  // The first "=" divides the line, so "a=b=c" has the key "a" and the value "b=c". A line that
  // starts with ";" is a comment, and one without "=" is no entry; both stay in the file
  // untouched.
  const std::size_t equals = line.find('=');
  if (line.empty() || line.front() == ';' || equals == std::string_view::npos) return std::nullopt;
  return TKeyValue{TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
}

// One line of a settings file and the break that ends it: CR LF, LF, CR, or none for a last line
// without one. Each line keeps its own break when the file is written back.
struct TProfileLine {
  std::string Text;
  std::string Break;
};

struct TProfile {
  // Remembered so that the mark can be written back. It is cut off before parsing, since otherwise
  // a section header on the first line would not begin with "[".
  bool ByteOrderMark = false;
  std::vector<TProfileLine> Lines;
  // The break of the lines that writing adds: the file's first, CR LF in a file without one.
  std::string NewLineBreak = std::string(kCrLf);
};

TProfile ParsedProfile(std::string_view text) {
  TProfile profile;
  profile.ByteOrderMark = text.starts_with(kByteOrderMark);
  if (profile.ByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    // CR LF counts as one break. In "a\r\nb" the break starts at 1 with length 2, so i moves to 2
    // and the next line starts at 3.
    const std::size_t breakLength = text.substr(i, 2) == kCrLf ? 2 : 1;
    profile.Lines.push_back(
        {std::string(text.substr(start, i - start)), std::string(text.substr(i, breakLength))});
    i += breakLength - 1;
    start = i + 1;
  }
  // Text after the last break becomes a line with an empty break; a file that ends in a break gets
  // no extra empty line.
  if (start < text.size()) profile.Lines.push_back({std::string(text.substr(start)), ""});
  if (!profile.Lines.empty() && !profile.Lines.front().Break.empty()) {
    profile.NewLineBreak = profile.Lines.front().Break;
  }
  return profile;
}

std::string ProfileText(const TProfile& profile) {
  std::string text = profile.ByteOrderMark ? std::string(kByteOrderMark) : "";
  for (std::size_t i = 0; i < profile.Lines.size(); ++i) {
    const TProfileLine& line = profile.Lines[i];
    const bool last = i + 1 == profile.Lines.size();
    text += line.Text;
    // The last line of a file may have no break. If PutEntry has added lines after it, it needs
    // one now, or the new line would be joined to it. A profile without changes is written exactly
    // as it was read.
    text += line.Break.empty() && !last ? profile.NewLineBreak : line.Break;
  }
  return text;
}

// The lines of the first section of that name: from its header line to the next header.
struct TSectionLines {
  std::size_t Header;
  // One past the section's last line: a header at 2 and the next header at 5 give Header 2 and End
  // 5. For the file's last section it is the number of lines.
  std::size_t End;
};

std::optional<TSectionLines> FindSection(const std::vector<TProfileLine>& lines,
                                         std::string_view section) {
  // The first section of the name wins; a later one with the same name is not searched.
  for (std::size_t header = 0; header < lines.size(); ++header) {
    const std::optional<std::string_view> name = SectionName(lines[header].Text);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = header + 1;
    while (end < lines.size() && !SectionName(lines[end].Text)) ++end;
    return TSectionLines{header, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<TProfileLine>& lines, TSectionLines section,
                                   std::string_view key) {
  // Where a key occurs twice in the section, the first line is both the one read and the one
  // PutEntry replaces.
  for (std::size_t i = section.Header + 1; i < section.End; ++i) {
    const std::optional<TKeyValue> entry = KeyValue(lines[i].Text);
    if (entry && SameName(entry->Key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> ProfileValue(const TProfile& profile, std::string_view section,
                                        std::string_view key) {
  const std::optional<TSectionLines> found = FindSection(profile.Lines, section);
  if (!found) return std::nullopt;
  const std::optional<std::size_t> line = FindKey(profile.Lines, *found, key);
  if (!line) return std::nullopt;
  // FindKey returned this line because KeyValue could read it, so the result can be used without
  // another test. An empty value after "=" comes back as an empty text, which differs from the
  // none of a missing key.
  return std::string(Unquoted(KeyValue(profile.Lines[*line].Text)->Value));
}

int IntegerValue(const TProfile& profile, std::string_view section, std::string_view key,
                 int defaultValue) {
  const std::string text = ProfileValue(profile, section, key).value_or("");
  int32_t value = 0;
  return TryReferenceStrToInt32(text.data(), text.size(), value) ? value : defaultValue;
}

// The settings file as it is; an empty profile when there is none. 0 or the error of
// ReadFileContent.
int LoadProfile(const std::string& fileName, TProfile& profile) {
  std::string content;
  const int error = ReadFileContent(fileName, content, SettingsFileSizeLimit);
  // No file yet is an ordinary state: reading then gives defaults and the first write creates the
  // file. Other errors go back to the caller and leave `profile` as it was.
  if (error == ENOENT || error == ENOTDIR) {
    profile = {};
    return 0;
  }
  if (error == 0) profile = ParsedProfile(content);
  return error;
}

std::string SettingsErrorText(int error) {
  return error == EFBIG ? "File too large (the limit is 1 MiB)" : FileErrorText(error);
}

// Creates the missing directories of the path to `fileName`, for the user only.
void CreateDirectoriesFor(const std::string& fileName) {
  // The search starts at 1 to skip the root's slash: "/a/b/c.ini" makes "/a" and then "/a/b".
  for (std::size_t slash = fileName.find('/', 1); slash != std::string::npos;
       slash = fileName.find('/', slash + 1)) {
    // The result is not checked, because mkdir also fails for a directory that exists. A directory
    // that could not be made shows up as an error when the file itself is written.
    mkdir(fileName.substr(0, slash).c_str(), kUserOnlyDirectory);
  }
}

// `entry` is the complete "key=value" line, and `key` serves to find the line it replaces. A
// missing section is added at the end, an existing key is overwritten in place, and a new key goes
// into its section.
void PutEntry(TProfile& profile, std::string_view section, std::string entry,
              std::string_view key) {
  std::vector<TProfileLine>& lines = profile.Lines;
  const std::optional<TSectionLines> found = FindSection(lines, section);
  if (!found) {
    // A blank line sets the new section off, unless the file is empty or already ends with a blank
    // line.
    if (!lines.empty() && !TrimBlanks(lines.back().Text).empty()) {
      lines.push_back({"", profile.NewLineBreak});
    }
    lines.push_back({"[" + std::string(section) + "]", profile.NewLineBreak});
    lines.push_back({std::move(entry), profile.NewLineBreak});
    return;
  }
  if (const std::optional<std::size_t> existing = FindKey(lines, *found, key)) {
    // Just the text changes; the line keeps its place and its own break.
    lines[*existing].Text = std::move(entry);
    return;
  }
  // A new key goes after the section's last line that is not blank.
  std::size_t position = found->End;
  while (position > found->Header + 1 && TrimBlanks(lines[position - 1].Text).empty()) --position;
  // The blank lines before the next header stay below the new entry. With the header at 0, a key
  // at 1, a blank line at 2 and the next header at 3, the entry is inserted at 2.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position),
               {std::move(entry), profile.NewLineBreak});
}

// The value of `setting` in `profile`; none when it is missing or cannot be used, which a setting
// with a range adds to `message`.
std::optional<int> SettingValue(const TProfile& profile, const TSetting& setting,
                                const std::string& fileName, std::string& message) {
  const std::optional<std::string> text = ProfileValue(profile, SettingsSection, setting.Key);
  // A missing key is no mistake of the user's, so it gives the default without a message.
  if (!text) return std::nullopt;
  int32_t value = 0;
  const bool number = TryReferenceStrToInt32(text->data(), text->size(), value);
  if (!setting.Range) return number ? std::optional<int>(value) : std::nullopt;
  const int minimum = setting.Range->Minimum;
  const int maximum = setting.Range->Maximum();
  if (number && value >= minimum && value <= maximum) return value;
  // Messages pile up across the settings, one to a line. CallTimeout=90000, for example, is
  // reported with the range 0 to 86400 and the default 10.
  if (!message.empty()) message += "\n";
  message += std::string(setting.Key) + "=" + *text + " in " + fileName +
             " is not a whole number from " + std::to_string(minimum) + " to " +
             std::to_string(maximum) + "; " + std::to_string(setting.Default) + " is used.";
  return std::nullopt;
}

}  // namespace

std::string UserSettingsFileName() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string directory;
  // A relative path in the variable is ignored, as the XDG base directory rules ask. The next
  // choices are HOME and then the home directory in the user database.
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
  TProfile profile;
  // A file that cannot be read gives the default without telling the caller. A key that is present
  // with an empty value gives the empty text, not the default.
  if (LoadProfile(fileName, profile) != 0) return std::string(defaultValue);
  return ProfileValue(profile, section, key).value_or(std::string(defaultValue));
}

int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key,
                       int defaultValue) {
  TProfile profile;
  if (LoadProfile(fileName, profile) != 0) return defaultValue;
  return IntegerValue(profile, section, key, defaultValue);
}

void WriteProfileString(const std::string& fileName, std::string_view section, std::string_view key,
                        std::string_view value) {
  WriteProfileStrings(fileName, section, {{std::string(key), std::string(value)}});
}

void WriteProfileStrings(const std::string& fileName, std::string_view section,
                         const std::vector<TProfileEntry>& entries) {
  TProfile profile;
  int error = LoadProfile(fileName, profile);
  // Nothing is written after a failed load: the profile would lack the file's other entries, and
  // writing it would lose them.
  if (error == 0) {
    // The entries are put into one profile and written together, so the file does not pass through
    // states with some of them changed.
    for (const TProfileEntry& entry : entries) {
      PutEntry(profile, section, entry.Key + "=" + entry.Value, entry.Key);
    }
    CreateDirectoriesFor(fileName);
    error = ReplaceFileContent(fileName, ProfileText(profile), kUserOnlyFile);
  }
  if (error != 0) {
    throw Exception("Unable to write to " + fileName + ": " + SettingsErrorText(error));
  }
}

std::string ReadSettings(TMainFormController& form) {
  const std::string& fileName = form.SettingsFileName();
  TProfile profile;
  const int error = LoadProfile(fileName, profile);
  std::string message;
  for (const TSetting& setting : kSettings) {
    // After a failed load the defaults are still applied, so the window does not keep a mixture of
    // old and new values.
    if (error != 0) {
      setting.Apply(form, setting.Default);
      continue;
    }
    const std::optional<int> value = SettingValue(profile, setting, fileName, message);
    setting.Apply(form, value.value_or(setting.Default));
  }
  TWindowOptions& options = form.Options();
  // A fresh object supplies the defaults of the two settings outside the table. They are set
  // before the error return so that they are reset in that case as well.
  const TWindowOptions defaults;
  options.Baseline = defaults.Baseline;
  options.UntilPercent = defaults.UntilPercent;
  if (error != 0) {
    return "Unable to read " + fileName + ": " + SettingsErrorText(error) +
           ". The default settings are used.";
  }
  options.Baseline =
      ProfileValue(profile, SettingsSection, kBaselineKey).value_or(defaults.Baseline);
  // A missing key keeps the default set above. Text that UntilPercentOf refuses keeps it too, but
  // adds a line to the message.
  if (const std::optional<std::string> until = ProfileValue(profile, SettingsSection, kUntilKey)) {
    const std::optional<double> percent = UntilPercentOf(*until);
    if (percent) options.UntilPercent = *percent;
    if (!percent) {
      if (!message.empty()) message += "\n";
      message += std::string(kUntilKey) + "=" + *until + " in " + fileName +
                 " is not a number from 0 to 100; 0 is used.";
    }
  }
  // Empty when there is nothing to tell the user.
  return message;
}

void WriteSettings(TMainFormController& form) {
  std::vector<TProfileEntry> entries;
  // Goes through the same table as ReadSettings, so both sides use the same keys. Booleans arrive
  // here as 1 or 0 from their Read functions.
  for (const TSetting& setting : kSettings) {
    entries.push_back({std::string(setting.Key), std::to_string(setting.Read(form))});
  }
  entries.push_back({std::string(kBaselineKey), form.Options().Baseline});
  entries.push_back({std::string(kUntilKey), UntilPercentText(form.Options().UntilPercent)});
  WriteProfileStrings(form.SettingsFileName(), SettingsSection, entries);
}

std::vector<std::string> ReadCandidateLibraries(const std::string& fileName) {
  const std::string list = ReadProfileString(fileName, SettingsSection, CandidateLibrariesKey, "");
  std::vector<std::string> files;
  // "a.so::b.so" gives "a.so" from 0 to 4, skips the empty part at 5 and gives "b.so" from 6 to
  // 10. The minimum turns "no further colon" into the list's end; from then becomes larger than
  // the size, which ends the loop.
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t end = std::min(list.find(':', from), list.size());
    if (end > from) files.push_back(list.substr(from, end - from));
    from = end + 1;
  }
  return files;
}

void WriteCandidateLibraries(const std::string& fileName, const std::vector<std::string>& files) {
  // No files give an empty value, which ReadCandidateLibraries turns back into an empty vector;
  // the key itself stays in the file.
  std::string list;
  for (const std::string& file : files) list += (list.empty() ? "" : ":") + file;
  WriteProfileString(fileName, SettingsSection, CandidateLibrariesKey, list);
}
