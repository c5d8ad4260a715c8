# The first contributor's portable candidates, versions 24, 25 and 26, in four placement copies each.
add_library(s32_gav_pas STATIC StrToInt32GAVPas.cpp)
target_link_libraries(s32_gav_pas PUBLIC s32_contract)
target_compile_options(s32_gav_pas PRIVATE ${S32_CANDIDATE_FLAGS})
