# The validation data sets, the failure report, the 43 tests with their driver, worker-thread
# priority and the engine that the front ends call.
find_package(Threads REQUIRED)
add_library(s32_validation STATIC ValidationSets.cpp FailureReport.cpp EngineTest.cpp
                                  ValidationTests.cpp RandomStream.cpp ValidationRun.cpp
                                  ThreadPriority.cpp ValidationEngine.cpp WorkerLimit.cpp
                                  StateTest.cpp)
target_link_libraries(s32_validation PUBLIC s32_data s32_registry Threads::Threads)
# The comparison of a batch's values with the tests' (FirstWrongValue) is vector code only with a
# cost model beyond the one of -O2.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(ValidationTests.cpp PROPERTIES COMPILE_OPTIONS
                                                             -fvect-cost-model=cheap)
endif()
# The checked calls of candidates and the fault guard.
include(CallPath.cmake)
# The tests derived from the conversion's grammar.
include(Extended.cmake)
