// strtoint32-perf: how fast the candidates convert, and what validation adds to their own cost.
//
//   Set<k>/<name>             ns per conversion over benchmark data set k
//   Twin<k>/<name>/asm, /cpp  the same for an IA32 candidate's assembler and C++ versions
//                             (assembler build only)
//   Test31Slice/<name>        the hexadecimal exhaustion over the first high halves ...
//   BareHexLoop/<name>        ... and a bare loop calling the candidate on the same texts
//   Test38Slice/<name>        the three-character reference checks over a slice of the codes ...
//   BareThrowCatch/<name>     ... and the candidate's own throw and catch on the same texts
//   FasterValidation/<name>   wall time of one Faster Validation
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/BenchmarkData.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

#ifdef S32_CPP_TWINS
#include "perf/CppTwins.h"
#endif

namespace {

// High halves of the hexadecimal slice: 16 * 65536 conversions.
constexpr int kHexSliceHighHalves = 16;
// Codes 1 to 100 in each of three characters: 10^6 texts, nearly all rejected as in test 38.
constexpr int kCombinationHighest = 100;

// Passes every check box on to the engine as the window would, and fails loudly on a dialog:
// a candidate measured here has to be correct.
class TQuietForm : public TEngineForm {
 public:
  bool FasterValidationChecked() const override { return true; }
  bool ShowErrorDialogChecked() const override { return true; }
  void SetResultEditText(const std::string&) override {}
  void ShowMessageBox(const std::string&, const std::string& message) override {
    throw std::runtime_error("validation failed: " + message);
  }
};

TQuietForm quietForm;

void CountConversions(benchmark::State& state, int64_t perIteration) {
  state.SetItemsProcessed(state.iterations() * perIteration);
  // Inverted rate: seconds per conversion, shown with an SI prefix ("12.3ns").
  state.counters["per_conversion"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perIteration),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void DataSet(benchmark::State& state, TStrToInt32Function candidate,
             const std::vector<AnsiString>* strings) {
  for (auto _ : state) {
    for (const AnsiString& text : *strings) {
      benchmark::DoNotOptimize(candidate(text.data(), text.length()));
    }
  }
  CountConversions(state, static_cast<int64_t>(strings->size()));
}

void Test31Slice(benchmark::State& state, TStrToInt32Function candidate) {
  StrToInt32Function = candidate;
  for (auto _ : state) {
    if (!ValidateHexPatterns(31, "$", 0, kHexSliceHighHalves - 1)) {
      state.SkipWithError("failed");
      break;
    }
  }
  CountConversions(state, int64_t{kHexSliceHighHalves} * 65536);
}

void BareHexLoop(benchmark::State& state, TStrToInt32Function candidate) {
  const THexQuadTable& quads = HexQuadTable();
  char text[] = "$00000000";
  for (auto _ : state) {
    for (int i = 0; i < kHexSliceHighHalves; ++i) {
      std::memcpy(text + 1, quads[static_cast<std::size_t>(i)].data(), 4);
      for (std::size_t j = 0; j < 65536; ++j) {
        std::memcpy(text + 5, quads[j].data(), 4);
        benchmark::DoNotOptimize(candidate(text, 9));
      }
    }
  }
  CountConversions(state, int64_t{kHexSliceHighHalves} * 65536);
}

void Test38Slice(benchmark::State& state, TStrToInt32Function candidate) {
  StrToInt32Function = candidate;
  for (auto _ : state) {
    if (!ValidateCharacterCombinations(38, 3, 1, kCombinationHighest)) {
      state.SkipWithError("failed");
      break;
    }
  }
  CountConversions(state, int64_t{kCombinationHighest} * kCombinationHighest * kCombinationHighest);
}

void BareThrowCatch(benchmark::State& state, TStrToInt32Function candidate) {
  char text[4] = {};
  for (auto _ : state) {
    for (int c = 1; c <= kCombinationHighest; ++c) {
      for (int b = 1; b <= kCombinationHighest; ++b) {
        for (int a = 1; a <= kCombinationHighest; ++a) {
          text[0] = static_cast<char>(a);
          text[1] = static_cast<char>(b);
          text[2] = static_cast<char>(c);
          try {
            benchmark::DoNotOptimize(candidate(text, 3));
          } catch (const EConvertError& e) {
            benchmark::DoNotOptimize(e.Message().size());
          }
        }
      }
    }
  }
  CountConversions(state, int64_t{kCombinationHighest} * kCombinationHighest * kCombinationHighest);
}

void FasterValidation(benchmark::State& state, TStrToInt32Function candidate) {
  StrToInt32Function = candidate;
  for (auto _ : state) {
    if (!ValidateSelectedFunction()) {
      state.SkipWithError("failed");
      break;
    }
  }
}

bool IsFirstCopy(const std::string& name) {
  return name.ends_with("_a");
}

void RegisterAll() {
  const std::vector<AnsiString>* const sets[] = {&BenchmarkStrings1, &BenchmarkStrings2,
                                                 &BenchmarkStrings3};
  for (std::size_t k = 0; k < std::size(sets); ++k) {
    const std::string set = std::to_string(k + 1);
    for (const TFunctionEntry& entry : RegisteredFunctions) {
      benchmark::RegisterBenchmark(("Set" + set + "/" + entry.Name).c_str(), DataSet, entry.Func,
                                   sets[k]);
    }
#ifdef S32_CPP_TWINS
    for (const TCppTwin& twin : CppTwins) {
      const std::string name = "Twin" + set + "/" + twin.Name;
      benchmark::RegisterBenchmark((name + "/asm").c_str(), DataSet, twin.Assembler, sets[k]);
      benchmark::RegisterBenchmark((name + "/cpp").c_str(), DataSet, twin.Cpp, sets[k]);
    }
#endif
  }
  // The validation loops and their bare counterparts, compared by their fastest repetition too:
  // on a noisy machine the minimum shows the cost best.
  const auto fastest = [](const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
  };
  const struct {
    const char* name;
    void (*run)(benchmark::State&, TStrToInt32Function);
  } pairs[] = {{"Test31Slice/", Test31Slice},
               {"BareHexLoop/", BareHexLoop},
               {"Test38Slice/", Test38Slice},
               {"BareThrowCatch/", BareThrowCatch}};
  for (const auto& pair : pairs) {
    for (const TFunctionEntry& entry : RegisteredFunctions) {
      if (!IsFirstCopy(entry.Name)) continue;
      benchmark::RegisterBenchmark((pair.name + entry.Name).c_str(), pair.run, entry.Func)
          ->ComputeStatistics("min", fastest);
    }
  }
  const TStrToInt32Function reference = ReferenceStrToInt32;
  benchmark::RegisterBenchmark("FasterValidation/StrToInt32_RTL_Pas_1_a", FasterValidation,
                               reference)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  InitialiseModules();
  BuildDataSets();
  SortFunctions();
  EngineForm = &quietForm;
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
