target_sources(s32_validation PRIVATE ExtendedTests.cpp ExtendedGrammar.cpp)
