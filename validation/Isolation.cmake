# Validation of each entry in a child process of its own, and the messages of a child to its parent.
target_sources(s32_validation PRIVATE IsolatedValidation.cpp IsolationProtocol.cpp)
