#pragma once

#include <memory>

// Holds the calling thread on the processor it is running on, for the pin's lifetime, and then
// gives it back the processors it was allowed before. A thread that cannot be held (the system
// refuses, or the host is not Linux) runs where the scheduler puts it; Processor() is then -1.
class TProcessorPin {
 public:
  TProcessorPin();
  ~TProcessorPin();
  TProcessorPin(const TProcessorPin&) = delete;
  TProcessorPin& operator=(const TProcessorPin&) = delete;

  int Processor() const { return processor_; }

 private:
  int processor_ = -1;
  struct TSavedMask;
  std::unique_ptr<TSavedMask> saved_;
};
