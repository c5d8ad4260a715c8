#pragma once

#include <span>
#include <string>

// The whole of strtoint32-cli after start-up: `args` are the arguments after the program's name.
// Reads the command and its options, runs it and returns the exit code (CliExitCodes.h); ends
// with standard output flushed, and exit code 3 when it could not be written.
int RunCli(std::span<const std::string> args);
