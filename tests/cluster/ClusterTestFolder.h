#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A results folder of its own for one test, with the folder the tasks write into; removed with
// everything in it at the end.
class TClusterTestFolder {
 public:
  TClusterTestFolder() {
    char name[] = "/tmp/s32-cluster-XXXXXX";
    path_ = mkdtemp(name);
    std::filesystem::create_directories(path_ + "/tasks");
  }
  ~TClusterTestFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string FileContent(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
