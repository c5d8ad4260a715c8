# strtoint32_add_candidate_library(NAME SOURCE...)
#
# Makes the candidate library NAME (libNAME.so, a module that the tool loads) from C, C++ or
# assembler sources (the project enables the languages it uses): position-independent code, every
# symbol hidden but the entry point (STRTOINT32_EXPORT), C++ without exceptions, and the
# code-alignment flags that keep the placement copies of one routine byte-identical (no loop or
# jump padding, no folding of identical copies). RaiseInvalidInteger is left undefined: the
# program that loads the library provides it.
function(strtoint32_add_candidate_library name)
  if(ARGC LESS 2)
    message(FATAL_ERROR "strtoint32_add_candidate_library(${name}) needs at least one source")
  endif()
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE StrToInt32::candidate)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                           C_VISIBILITY_PRESET hidden
                                           CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  set(gnu_copy_flags -fno-align-loops -fno-align-jumps -fno-align-labels -fno-ipa-icf)
  target_compile_options(${name} PRIVATE
    "$<$<COMPILE_LANG_AND_ID:C,GNU>:${gnu_copy_flags}>"
    "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:${gnu_copy_flags}>"
    "$<$<COMPILE_LANG_AND_ID:C,Clang>:-falign-loops=1>"
    "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:-falign-loops=1>"
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>")
endfunction()
