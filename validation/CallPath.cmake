# The checked calls of candidates and the fault guard. On x86-64 the calls check the registers and
# flags (an assembler loop); elsewhere, or with S32_PORTABLE_CALLS, they are plain calls.
option(S32_PORTABLE_CALLS "Call candidates plainly, without the register and flag checks" OFF)
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(S32_PORTABLE_CALLS ON CACHE BOOL "" FORCE)
endif()

find_package(Threads REQUIRED)
target_sources(s32_validation PRIVATE CandidateCall.cpp CallThread.cpp FaultGuard.cpp
                                     GuardedTexts.cpp)
target_link_libraries(s32_validation PUBLIC Threads::Threads)
if(S32_PORTABLE_CALLS)
  target_sources(s32_validation PRIVATE CallRunPortable.cpp)
else()
  target_sources(s32_validation PRIVATE CallRunChecked.cpp CallBatch.S)
  # For the tests: the calls check registers and flags.
  target_compile_definitions(s32_validation PUBLIC S32_CHECKED_CALLS)
endif()
