# The second contributor's candidates: the portable PAS family always; the IA32 family as x86-64
# assembler, or as its C++ version when S32_PORTABLE_CANDIDATES is on.
if(S32_PORTABLE_CANDIDATES)
  set(S32_NEB_IA32_SOURCES StrToInt32NEBIA32.cpp)
else()
  set(S32_NEB_IA32_SOURCES StrToInt32NEBUnit.S StrToInt32NEBUnit2.S)
endif()

add_library(s32_neb_candidates STATIC StrToInt32NEBPas.cpp ${S32_NEB_IA32_SOURCES})
set_source_files_properties(StrToInt32NEBPas.cpp StrToInt32NEBIA32.cpp
                            PROPERTIES COMPILE_OPTIONS "${S32_CANDIDATE_FLAGS}")
target_include_directories(s32_neb_candidates PUBLIC ${CMAKE_SOURCE_DIR})
# IA32 versions 6 and 7 reject through RaiseInvalidInteger_NEB, which s32_neb defines.
target_link_libraries(s32_neb_candidates PUBLIC s32_contract s32_neb)
