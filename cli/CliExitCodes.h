#pragma once

// The exit codes of strtoint32-cli, the same for every command. When several apply, the larger
// wins, except that a usage error ends the command before it does anything.
enum TCliExitCode : int {
  kExitSuccess = 0,
  kExitNegativeVerdict = 1,  // an entry failed its validation or its benchmark
  kExitUsage = 2,            // an unknown command, option or candidate, or a bad argument
  kExitOutputFailed = 3,     // standard output could not be written
  kExitBadInput = 4,         // a line of standard input was bad, or it could not be read
  kExitFailure = 5,          // anything else went wrong (the system texts, the engine)
};
