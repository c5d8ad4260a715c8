#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliMain.h"

// strtoint32-cli run in-process, with its standard output and standard error captured.
struct TCommandRun {
  int exitCode;
  std::string out;
  std::string err;
};

inline TCommandRun RunCommand(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int exitCode = RunCli(args);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {exitCode, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// The same with standard output on /dev/full; what it could not write is dropped afterwards.
inline TCommandRun RunCommandIntoFullDevice(const std::vector<std::string>& args) {
  ::testing::internal::CaptureStderr();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  close(full);
  const int exitCode = RunCli(args);
  __fpurge(stdout);
  std::clearerr(stdout);
  std::cout.clear();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return {exitCode, {}, ::testing::internal::GetCapturedStderr()};
}
