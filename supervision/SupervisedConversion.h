#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "registry/FunctionRegistry.h"
#include "supervision/IsolationProtocol.h"

class TSupervisedChild;

// Conversions of texts by entries, answered by a child process that the calling process keeps
// for as long as this object lives and supervises: a candidate that ends or hangs the child
// fails its own answer alone, and the next entries answer in a new child.
class TSupervisedConversion {
 public:
  // An entry's answer to a text, made in the child: one line.
  using TAnswer = std::function<std::string(const TFunctionEntry&, const std::string& text)>;
  // The answer of an entry whose conversion ended the child, and why ("the conversion process was
  // killed by SIGSEGV").
  using TFailedAnswer = std::function<std::string(const TFunctionEntry&, const std::string& text,
                                                  const std::string& reason)>;
  using TTell = std::function<void(const std::string& line)>;

  // A child that shows no advance for `silenceSeconds` plus kSilenceMarginSeconds is killed
  // (none for 0).
  TSupervisedConversion(std::span<const TFunctionEntry> entries, TAnswer answer,
                        TFailedAnswer failed, double silenceSeconds);
  ~TSupervisedConversion();

  // Each entry's answer to `text`, in the order of the entries, handed to `tell` as it arrives.
  void Convert(const std::string& text, const TTell& tell);

 private:
  // Entries [first, end) answer `text` in the child; the entry after the last that answered.
  std::size_t ConvertInChild(const std::string& text, std::size_t first, const TTell& tell);

  std::span<const TFunctionEntry> entries_;
  TAnswer answer_;
  TFailedAnswer failed_;
  double silenceSeconds_;
  std::unique_ptr<TSupervisedChild> child_;
  TFrameDecoder decoder_;
};
