#include "validation/GuardedTexts.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <system_error>

namespace {

// The guarded mappings alive, for the signal handler: a fixed table of atomic bounds.
struct TGuardedRange {
  std::atomic<uintptr_t> Begin{0};  // the page before the texts
  std::atomic<uintptr_t> End{0};    // one past the page after them
};
constexpr std::size_t kRanges = 64;
TGuardedRange ranges[kRanges];

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void Register(uintptr_t begin, uintptr_t end) {
  for (TGuardedRange& range : ranges) {
    uintptr_t free = 0;
    if (range.Begin.compare_exchange_strong(free, begin)) {
      range.End.store(end);
      return;
    }
  }
  // More live at once than the table holds: these texts are still read-only, only their faults
  // are told as plain faults.
}

void Unregister(uintptr_t begin) {
  for (TGuardedRange& range : ranges) {
    if (range.Begin.load() == begin) {
      range.End.store(0);
      range.Begin.store(0);
      return;
    }
  }
}

}  // namespace

TGuardedTexts::TGuardedTexts(std::span<const TTextRef> texts) {
  const std::size_t page = PageSize();
  const auto stored = [](const TTextRef& text) {
    return text.Chars == nullptr ? std::size_t{0} : text.Length + 1;
  };
  const std::size_t total = std::accumulate(
      texts.begin(), texts.end(), std::size_t{0},
      [&stored](std::size_t sum, const TTextRef& text) { return sum + stored(text); });
  const std::size_t body = std::max<std::size_t>(page, (total + page - 1) / page * page);
  mappingSize_ = body + 2 * page;
  void* mapping =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  mapping_ = static_cast<char*>(mapping);
  char* const first = mapping_ + page;
  // The first text at the start of the pages, the others packed so that the last ends at their
  // end.
  char* next = first;
  refs_.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const TTextRef& text = texts[i];
    if (i == 1 || (i == 0 && texts.size() == 1)) next = first + body - (total - (next - first));
    if (text.Chars == nullptr) {
      refs_.push_back({nullptr, 0});
      continue;
    }
    std::memcpy(next, text.Chars, text.Length);
    next[text.Length] = '\0';
    refs_.push_back({next, text.Length});
    next += text.Length + 1;
  }
  mprotect(mapping_, page, PROT_NONE);
  mprotect(first, body, PROT_READ);
  mprotect(first + body, page, PROT_NONE);
  Register(reinterpret_cast<uintptr_t>(mapping_),
           reinterpret_cast<uintptr_t>(mapping_) + mappingSize_);
}

TGuardedTexts::~TGuardedTexts() {
  Unregister(reinterpret_cast<uintptr_t>(mapping_));
  munmap(mapping_, mappingSize_);
}

TTextFault TextFaultAt(const void* address, bool write) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t page = PageSize();
  for (const TGuardedRange& range : ranges) {
    const uintptr_t begin = range.Begin.load(std::memory_order_relaxed);
    const uintptr_t end = range.End.load(std::memory_order_relaxed);
    if (begin == 0 || at < begin || at >= end) continue;
    const bool inTexts = at >= begin + page && at < end - page;
    return inTexts && write ? TTextFault::Written : TTextFault::Outside;
  }
  return TTextFault::None;
}

std::string TextFaultMessage(TTextFault fault) {
  switch (fault) {
    case TTextFault::Written:
      return "wrote into its text";
    case TTextFault::Outside:
      return "read past the end of its text";
    case TTextFault::None:
      break;
  }
  return {};
}
