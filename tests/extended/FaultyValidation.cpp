/*
 * Registers the faulty candidates once per process, then validates them one at a time and hands
 * back each verdict without printing failure reports. ValidateFaulty prepares nothing itself, so
 * PrepareFaultyValidation has to run first.
 */
#include "tests/extended/FaultyValidation.h"

#include <mutex>
#include <span>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/extended/BlindSpotFaults.h"
#include "tests/extended/HeldOutStyleFaults.h"
#include "validation/ValidationSets.h"

namespace {

class TSilentListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

}  // namespace

void PrepareFaultyValidation() {
  static std::once_flag prepared;
  // Concurrent callers wait here until the first has finished; if it throws, the next call repeats
  // the whole body, registrations included.
  std::call_once(prepared, [] {
    InitialiseModules();
    BuildValidTestSets();
    BuildInvalidTestSets();
    for (const auto table :
         {FaultyCandidates(), HeldOutStyleFaults(), PositionAndAddressFaults()}) {
      for (const TFaultyCandidate& candidate : table) {
        RegisterFunction(candidate.Entry.Name, candidate.Entry.Func);
      }
    }
    // These rows wrap their candidate in a further struct, so they cannot join the list above.
    for (const TStatefulFault& fault : StatefulFaults()) {
      RegisterFunction(fault.Candidate.Entry.Name, fault.Candidate.Entry.Func);
    }
  });
}

TValidationVerdict ValidateFaulty(const TFaultyCandidate& candidate, TFaultyRun run) {
  TValidationSettings settings;
  settings.FasterValidation = run.Faster;
  settings.ExtendedValidation = run.Extended;
  settings.Jobs = run.Jobs;
  TSilentListener listener;
  const std::vector<TValidationVerdict> verdicts =
      ValidateEntries(std::span(&candidate.Entry, 1), settings, listener);
  // A one-entry span goes in, so the first verdict is the candidate's; at() throws if none came
  // back.
  return verdicts.at(0);
}
