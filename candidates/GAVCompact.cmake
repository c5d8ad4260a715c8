# The compact GAV IA32 candidates 4, 5, 40 to 43: x86-64 assembler, or their C++ versions.
if(S32_PORTABLE_CANDIDATES)
  add_library(s32_gav_compact STATIC StrToInt32GAVCompact.cpp)
  target_compile_options(s32_gav_compact PRIVATE ${S32_CANDIDATE_FLAGS})
else()
  add_library(s32_gav_compact STATIC StrToInt32GAVCompact.S)
  target_include_directories(s32_gav_compact PRIVATE ${CMAKE_SOURCE_DIR})
endif()
target_link_libraries(s32_gav_compact PUBLIC s32_contract)
