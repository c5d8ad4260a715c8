# The validation data sets, the failure report, the 43 tests with their driver, the checked calls of
# candidates, the fault guard, worker-thread priority and the engine that the front ends call.
add_library(s32_validation STATIC ValidationSets.cpp FailureReport.cpp ValidationTests.cpp
                                  FaultGuard.cpp CandidateCall.cpp ThreadPriority.cpp
                                  ValidationEngine.cpp)
target_link_libraries(s32_validation PUBLIC s32_benchmark s32_registry)
