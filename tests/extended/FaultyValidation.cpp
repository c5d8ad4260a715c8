#include "tests/extended/FaultyValidation.h"

#include <mutex>
#include <span>

#include "app/ProgramStartup.h"
#include "registry/FunctionRegistry.h"
#include "validation/ValidationSets.h"

void PrepareFaultyValidation() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    InitialiseModules();
    BuildValidTestSets();
    BuildInvalidTestSets();
    for (const TFaultyCandidate& candidate : FaultyCandidates()) {
      RegisterFunction(candidate.Entry.Name, candidate.Entry.Func);
    }
  });
}

TValidationVerdict ValidateFaulty(const TFaultyCandidate& candidate,
                                  const TValidationSettings& settings) {
  TSilentListener listener;
  const std::vector<TValidationVerdict> verdicts =
      ValidateEntries(std::span(&candidate.Entry, 1), settings, listener);
  return verdicts.at(0);
}
