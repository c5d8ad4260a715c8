# GAV IA32 33 to 39: the x86-64 assembler versions, or their C++ twins when portable candidates
# are asked for.
if(S32_PORTABLE_CANDIDATES)
  add_library(s32_gav_unrolled STATIC StrToInt32GAVUnrolled.cpp)
  target_compile_options(s32_gav_unrolled PRIVATE ${S32_CANDIDATE_FLAGS})
else()
  add_library(s32_gav_unrolled STATIC StrToInt32GAVUnrolled.S)
endif()
target_include_directories(s32_gav_unrolled PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(s32_gav_unrolled PUBLIC s32_contract)
