/*
 * Turns results documents (JSON) and plain-text run logs into the same benchmark and validation
 * structures. ReadResultsFile loads a file, decides by its content whether it is a validation or a
 * benchmark run, and picks the parser by the first non-blank character: '{' means JSON, anything
 * else a log. The JSON path looks members up leniently, so that absent figures become NaN and
 * absent texts empty; the log path splits the text into lines and reads the last block only. The
 * refusals thrown here are of type Exception and start with the source or name the file.
 */
#include "results/ResultFiles.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "candidates/SysUtils.h"
#include "results/JsonReader.h"

namespace {

// Marks a figure that was not given. NaN compares unequal even to itself, so test for it with
// std::isnan, not with ==.
constexpr double NoFigure = std::numeric_limits<double>::quiet_NaN();
// The order is that of the indexes in TFigures; ReadReportLine relies on the total being at index
// 3.
constexpr const char* FigureNames[FigureCount] = {"subbench1", "subbench2", "subbench3", "total"};

TFigures NoFigures() {
  return {NoFigure, NoFigure, NoFigure, NoFigure};
}

// Texts of the results document are the writer's Latin-1 code points.
std::string Latin1(const std::u32string& text) {
  std::string out;
  // Code points from 256 up have no Latin-1 byte and become '?', so the result has one byte per
  // character.
  for (const char32_t c : text) out += static_cast<char>(c < 256 ? c : '?');
  return out;
}

// Lets optional members be probed first, since TJson's operator[] throws for a missing one.
// `object` must hold a JSON object.
bool HasMember(const TJson& object, std::string_view key) {
  for (const std::string& name : object.Keys()) {
    if (name == key) return true;
  }
  return false;
}

// A member of another kind counts as absent. That matters for null, which JsonValue writes for NaN
// and infinities: such a figure comes back as the fallback.
double NumberOr(const TJson& object, const std::string& key, double fallback) {
  if (!HasMember(object, key)) return fallback;
  const TJson& value = object[key];
  return std::holds_alternative<double>(value.Value) ? value.Number() : fallback;
}

// An empty result covers three cases alike: no such member, a member that is not a string, and an
// empty string.
std::string TextOr(const TJson& object, std::string_view key) {
  if (!HasMember(object, key)) return "";
  const TJson& value = object[key];
  return std::holds_alternative<std::u32string>(value.Value) ? Latin1(value.String()) : "";
}

TRunEntry EntryFromJson(const TJson& result) {
  TRunEntry entry;
  entry.Name = TextOr(result, "name");
  entry.Placement = TextOr(result, "placement");
  entry.Failed = HasMember(result, "failed") && result["failed"].Bool();
  entry.Figures = entry.Uncertainties = entry.Relative = entry.RelativeUncertainties = NoFigures();
  // The member names are built from the figure's name: for "total" they are "total",
  // "total_uncertainty", "total_relative" and "total_relative_uncertainty". Those missing from the
  // document stay NaN.
  for (std::size_t k = 0; k < FigureCount; ++k) {
    const std::string name = FigureNames[k];
    entry.Figures[k] = NumberOr(result, name, NoFigure);
    entry.Uncertainties[k] = NumberOr(result, name + "_uncertainty", NoFigure);
    entry.Relative[k] = NumberOr(result, name + "_relative", NoFigure);
    entry.RelativeUncertainties[k] = NumberOr(result, name + "_relative_uncertainty", NoFigure);
  }
  return entry;
}

// Reads a benchmark document in three stages: syntax, then the presence of context and results,
// then the mode that marks a benchmark run. Only after these are the fields taken over.
TBenchmarkRun RunFromJson(std::string_view text, const std::string& source) {
  TJson document;
  try {
    document = TJsonReader::Read(text);
  } catch (const std::runtime_error& error) {
    throw Exception(source + " is not a results document: " + error.what());
  }
  // The kind is tested first, because HasMember throws on a value that is not an object.
  if (!std::holds_alternative<std::shared_ptr<TJsonObject>>(document.Value) ||
      !HasMember(document, "context") || !HasMember(document, "results")) {
    throw Exception(source + " is not a results document: no context and results");
  }
  const TJson& context = document["context"];
  if (!HasMember(context, "mode") || TextOr(context, "mode").empty()) {
    throw Exception(source + " holds no benchmark results");
  }
  TBenchmarkRun run;
  run.Source = source;
  run.Processor = TextOr(context, "processor");
  run.Target = TextOr(context, "target");
  run.Mode = TextOr(context, "mode");
  run.Date = TextOr(context, "date");
  run.NoisePercent = NumberOr(context, "noise_percent", NoFigure);
  run.NoiseText = TextOr(context, "noise_text");
  run.HasRelative = HasMember(context, "relative") && context["relative"].Bool();
  for (const TJson& result : document["results"].Array()) {
    run.Entries.push_back(EntryFromJson(result));
  }
  return run;
}

// Splits at '\n' and drops one '\r' before it, so logs with either line ending read alike. Empty
// lines are kept, as they end a block; a final '\n' adds no extra line, and a last line without
// one still counts.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Splits at runs of white space, so the column padding of a report doesn't matter.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// "48.4" or "48.4+-0.4" (a figure of a precise line), "+-0.6" (the total's uncertainty).
bool ReadNumber(std::string_view text, double& value) {
  // The whole text must be used up: "48.4x" is refused, not read as 48.4. Unlike stream input,
  // from_chars ignores the locale and skips no leading space.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// "48.4+-0.4" gives 48.4 and 0.4; "48.4" alone gives 48.4 and an uncertainty of NaN. Both parts
// must parse for the result to be true.
bool ReadFigure(std::string_view text, double& value, double& uncertainty) {
  const std::size_t plusMinus = text.find("+-");
  if (plusMinus == std::string_view::npos) {
    uncertainty = NoFigure;
    return ReadNumber(text, value);
  }
  return ReadNumber(text.substr(0, plusMinus), value) &&
         ReadNumber(text.substr(plusMinus + 2), uncertainty);
}

// A benchmark line, standard or precise, or a failure line; false for any other line.
bool ReadReportLine(const std::string& line, TRunEntry& entry, bool& precise) {
  const std::vector<std::string> fields = Fields(line);
  // A failure line has to have at least six fields too. On false, `entry` may be partly filled and
  // must not be used.
  if (fields.size() < 6 || fields[0].rfind("StrToInt32_", 0) != 0) return false;
  entry = TRunEntry{};
  entry.Name = fields[0];
  entry.Figures = entry.Uncertainties = entry.Relative = entry.RelativeUncertainties = NoFigures();
  // A failure line has a word where the placement would be, so the placement is not set and the
  // figures stay NaN.
  if (fields[1] == "Failed") {
    entry.Failed = true;
    return true;
  }
  entry.Placement = fields[1];
  // A precise line has seven fields: name, placement, three figures, the total's uncertainty, the
  // total. With "48.4+-0.4 50.1+-0.5 47.0+-0.3 +-0.6 145.5" after the placement, fields[5] is
  // "+-0.6" and fields[6] the total. A standard line has six, ending in the total.
  precise = fields.size() == 7 && fields[5].rfind("+-", 0) == 0;
  if (precise) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!ReadFigure(fields[2 + k], entry.Figures[k], entry.Uncertainties[k])) return false;
    }
    return ReadNumber(std::string_view(fields[5]).substr(2), entry.Uncertainties[3]) &&
           ReadNumber(fields[6], entry.Figures[3]);
  }
  if (fields.size() != 6) return false;
  for (std::size_t k = 0; k < FigureCount; ++k) {
    // Needed only for the call; the uncertainties of a standard line stay NaN.
    double uncertainty;
    if (!ReadFigure(fields[2 + k], entry.Figures[k], uncertainty)) return false;
  }
  return true;
}

bool IsHeaderLine(const std::string& line) {
  return line.rfind("[", 0) == 0 && line.find("] Running \"") != std::string::npos;
}

// "OS: "<system>". CPU :"<processor> / <features>"."
std::string ProcessorOfSystemLine(const std::string& line) {
  const std::size_t open = line.find("CPU :\"");
  if (open == std::string::npos) return "";
  // 6 is the length of the text searched for, up to and including its quote. The last " / " ends
  // the name, so a processor name may contain one itself. The check against `start` rules out a
  // slash from the system part, which would make the length wrap around.
  const std::size_t start = open + 6;
  const std::size_t slash = line.rfind(" / ");
  return slash == std::string::npos || slash < start ? "" : line.substr(start, slash - start);
}

// The target from a run log's file name, "StrToInt32_<version>_Benchmark_<target>.txt" (marker
// "_Benchmark_") or "..._Validation_<target>.txt".
std::string TargetOfLogName(const std::string& source, const std::string& marker) {
  // Without a '/' find_last_of gives npos, and npos + 1 is 0, so the whole source is the name.
  const std::string name = source.substr(source.find_last_of('/') + 1);
  const std::size_t at = name.find(marker);
  if (name.rfind("StrToInt32_", 0) != 0 || at == std::string::npos || name.size() < 4 ||
      name.compare(name.size() - 4, 4, ".txt") != 0) {
    return "";
  }
  // What lies between the marker and ".txt". For "StrToInt32_1_Benchmark_T1.txt" the length is 29
  // - 4 - 12 - 11 = 2, hence "T1".
  return name.substr(at + marker.size(), name.size() - 4 - at - marker.size());
}

// "Machine noise 0.7 %: quiet, ..."
double NoisePercentOf(const std::string& text) {
  const std::string opening = "Machine noise ";
  double percent = NoFigure;
  if (text.rfind(opening, 0) != 0) return percent;
  const std::size_t end = text.find(' ', opening.size());
  // If no space follows the number, `end` is npos and substr cuts the count to the rest of the
  // text. Text that doesn't start with a number leaves the percentage NaN.
  ReadNumber(std::string_view(text).substr(opening.size(), end - opening.size()), percent);
  return percent;
}

// Reads one block of a log: the header line, the system line, the entry lines up to an empty line,
// and the noise verdict right after that. Lines in between that are not report lines are skipped.
TBenchmarkRun RunFromLog(std::string_view text, const std::string& source) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // No break here: a log may hold several runs one after another, and the last header found is
    // the one that counts.
    if (IsHeaderLine(lines[i])) header = i;
  }
  if (header == lines.size()) {
    throw Exception(source + " is neither a results document nor a benchmark run log");
  }
  TBenchmarkRun run;
  run.Source = source;
  run.Target = TargetOfLogName(source, "_Benchmark_");
  run.NoisePercent = NoFigure;
  run.Mode = "standard";
  std::size_t i = header + 1;
  if (i < lines.size()) run.Processor = ProcessorOfSystemLine(lines[i++]);
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    TRunEntry entry;
    bool precise = false;
    if (!ReadReportLine(lines[i], entry, precise)) continue;
    // One precise line is enough to make the whole run precise.
    if (precise) run.Mode = "precise";
    run.Entries.push_back(std::move(entry));
  }
  // At this point `i` is at the empty line that ended the entries, or past the end if there was
  // none; in that case the noise fields keep their defaults.
  if (i + 1 < lines.size()) {
    run.NoiseText = lines[i + 1];
    run.NoisePercent = NoisePercentOf(run.NoiseText);
  }
  if (run.Entries.empty()) throw Exception(source + " holds no benchmark lines in its last block");
  return run;
}

}  // namespace

TBenchmarkRun ReadBenchmarkRun(std::string_view text, const std::string& source) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // The characters skipped are exactly JSON's white space, so this agrees with what TJsonReader
  // skips.
  if (first != std::string_view::npos && text[first] == '{') return RunFromJson(text, source);
  return RunFromLog(text, source);
}

namespace {

std::string FileContent(const std::string& fileName) {
  // Binary mode keeps the bytes as they are on every platform; Lines deals with the '\r'.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  return content.str();
}

// Decides by a text search before anything is parsed, so a malformed document still goes to one of
// the parsers and gets its error message there. A blank text counts as no validation run.
bool IsValidationText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '{') {
    // Only a validation run's context has "extended".
    return text.find("\"extended\":") != std::string_view::npos;
  }
  return text.find("\" validation version ") != std::string_view::npos;
}

TValidationRun ValidationFromJson(std::string_view text, const std::string& source) {
  TJson document;
  try {
    document = TJsonReader::Read(text);
  } catch (const std::runtime_error& error) {
    throw Exception(source + " is not a results document: " + error.what());
  }
  // The document is known to be an object here, as ReadResultsFile calls this only for a text that
  // starts with '{'.
  if (!HasMember(document, "context") || !HasMember(document, "results")) {
    throw Exception(source + " is not a results document: no context and results");
  }
  const TJson& context = document["context"];
  TValidationRun run{
      source, TextOr(context, "processor"), TextOr(context, "target"), TextOr(context, "date"), {}};
  for (const TJson& result : document["results"].Array()) {
    // Anything but the exact verdict "Passed" counts as failed, a missing verdict included.
    TValidationEntry entry{TextOr(result, "name"), TextOr(result, "placement"),
                           TextOr(result, "verdict") == "Passed", TextOr(result, "detail")};
    const double test = NumberOr(result, "failing_test", 0);
    // Puts the test's number in front of the detail: failing_test 12 with the detail "got 5"
    // becomes "test 12: got 5", and just "test 12" without a detail. With 0 or no number the
    // detail stays as it is.
    if (!entry.Passed && test > 0) {
      entry.Detail = "test " + std::to_string(static_cast<int>(test)) +
                     (entry.Detail.empty() ? "" : ": " + entry.Detail);
    }
    run.Entries.push_back(std::move(entry));
  }
  return run;
}

// "NAME<TAB>DIGIT<TAB>Passed|Failed"
TValidationRun ValidationFromLog(std::string_view text, const std::string& source) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsHeaderLine(lines[i])) header = i;
  }
  TValidationRun run{source, "", TargetOfLogName(source, "_Validation_"), "", {}};
  std::size_t i = header + 1;
  // Without a header, `i` is already past the end, both steps are skipped, and the check for empty
  // entries reports the file.
  if (i < lines.size()) run.Processor = ProcessorOfSystemLine(lines[i++]);
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    if (fields.size() != 3 || (fields[2] != "Passed" && fields[2] != "Failed")) continue;
    run.Entries.push_back({fields[0], fields[1], fields[2] == "Passed", ""});
  }
  if (run.Entries.empty()) throw Exception(source + " holds no validation lines in its last block");
  return run;
}

}  // namespace

TBenchmarkRun ReadBenchmarkRunFile(const std::string& fileName) {
  return ReadBenchmarkRun(FileContent(fileName), fileName);
}

TResultsFile ReadResultsFile(const std::string& fileName) {
  const std::string text = FileContent(fileName);
  TResultsFile file;
  if (IsValidationText(text)) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    file.Validation =
        text[first] == '{' ? ValidationFromJson(text, fileName) : ValidationFromLog(text, fileName);
  } else {
    file.IsBenchmark = true;
    file.Benchmark = ReadBenchmarkRun(text, fileName);
  }
  return file;
}
