/*
 * Converts the benchmark engine's results into the plain fields that front ends save, and puts
 * noise levels, run ends and baseline verdicts into fixed words. BenchmarkResultFields gathers an
 * entry's figures and looks up its address and library by name, so it has to run while the entry
 * is still registered. Figures come in fours, the last being the total.
 */
#include "results/EngineResults.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "benchmark/BenchmarkLine.h"
#include "registry/FunctionRegistry.h"
#include "results/RunComparison.h"

namespace {

// Read back from the text the line shows, whatever the locale.
double AsShown(double figure, bool precise) {
  // Standard figures pass unrounded; a precise 123.456 shown as "123.5" is stored as 123.5. The
  // '.' matters because std::from_chars accepts no other decimal separator.
  if (!precise) return figure;
  const std::string shown = FormatPreciseFigure(figure, '.');
  double value = 0;
  std::from_chars(shown.data(), shown.data() + shown.size(), value);
  return value;
}

TBenchmarkFigures FiguresAsShown(const std::array<TMeasuredFigure, 4>& figures, bool precise) {
  TBenchmarkFigures shown{};
  for (std::size_t k = 0; k < shown.size(); ++k) {
    shown[k] = {AsShown(figures[k].Value, precise), AsShown(figures[k].Uncertainty, precise)};
  }
  return shown;
}

std::array<TFigureChange, 4> RatioChanges(const std::array<TRatioFigure, 4>& ratios) {
  std::array<TFigureChange, 4> changes{};
  for (std::size_t k = 0; k < changes.size(); ++k) {
    changes[k] = {ratios[k].Ratio, ratios[k].Low, ratios[k].High};
  }
  return changes;
}

const char* NoiseLevelName(TNoiseLevel level) {
  switch (level) {
    case TNoiseLevel::Quiet:
      return "quiet";
    case TNoiseLevel::Noisy:
      return "noisy";
    case TNoiseLevel::VeryNoisy:
      return "very_noisy";
    case TNoiseLevel::Unmeasured:
      break;
  }
  // Reached by Unmeasured and by any value outside the enumeration.
  return "unmeasured";
}

}  // namespace

std::optional<std::uintptr_t> RegisteredAddress(const std::string& name) {
  const auto entry =
      std::find_if(RegisteredFunctions.begin(), RegisteredFunctions.end(),
                   [&](const TFunctionEntry& registered) { return registered.Name == name; });
  if (entry == RegisteredFunctions.end()) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(entry->Func);
}

TBenchmarkResultFields BenchmarkResultFields(const std::string& name,
                                             const TBenchmarkResult& result, bool precise) {
  TBenchmarkResultFields fields;
  fields.Name = name;
  fields.Placement = result.PlacementDigit;
  fields.Failed = !result.Benchmarked;
  fields.Figures = FiguresAsShown(result.Figures, precise);
  if (result.Relative) fields.Relative = FiguresAsShown(*result.Relative, precise);
  if (result.Ratios) fields.Ratios = RatioChanges(*result.Ratios);
  fields.IsBaseline = result.IsBaseline;
  // One field carries either the note of a measured entry or the reason of a failed one; Failed
  // tells which.
  fields.Detail = result.Benchmarked ? result.Note : result.FailureReason;
  fields.Address = RegisteredAddress(name);
  fields.Library = LibraryOf(name);
  return fields;
}

TNoiseFields NoiseFields(const TNoiseVerdict& verdict) {
  TNoiseFields fields;
  fields.Level = NoiseLevelName(verdict.Level);
  // Percent is left untouched when nothing was measured; otherwise it is rounded as a precise
  // figure is, whatever the mode of the run.
  if (verdict.Level != TNoiseLevel::Unmeasured) fields.Percent = AsShown(verdict.Percent, true);
  fields.Text = verdict.Text;
  return fields;
}

std::string RunEndKey(TRunEnd end) {
  switch (end) {
    case TRunEnd::Until:
      return "until";
    case TRunEnd::TimeLimit:
      return "max_time";
    case TRunEnd::Stop:
      return "stop";
    case TRunEnd::Rounds:
      break;
  }
  return "rounds";
}

std::string BaselineVerdict(const TBenchmarkResult& result) {
  // Failure is tested before the baseline, so a failed baseline gives an empty text and not "the
  // baseline".
  if (!result.Benchmarked) return "";
  if (result.IsBaseline) return "the baseline";
  if (!result.Ratios) return "";
  const TRatioFigure& total = result.Ratios->back();
  return ChangeVerdict({total.Ratio, total.Low, total.High});
}
