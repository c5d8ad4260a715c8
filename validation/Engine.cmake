# The validation data sets, the failure report, the 43 tests with their driver and the fault guard.
add_library(s32_validation STATIC ValidationSets.cpp FailureReport.cpp ValidationTests.cpp
                                  FaultGuard.cpp)
target_link_libraries(s32_validation PUBLIC s32_benchmark s32_registry)
