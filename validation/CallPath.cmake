target_sources(s32_validation PRIVATE CandidateCall.cpp FaultGuard.cpp)
