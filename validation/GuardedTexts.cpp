#include "validation/GuardedTexts.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

// The guarded mappings alive, for the signal handler: a fixed table of atomic bounds.
struct TGuardedRange {
  std::atomic<uintptr_t> Begin{0};  // the page before the texts
  std::atomic<uintptr_t> End{0};    // one past the page after them
  // The texts' pages are every other page (slots) rather than all between the first and last.
  std::atomic<bool> Alternating{false};
};
constexpr std::size_t kRanges = 64;
TGuardedRange ranges[kRanges];

std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void Register(uintptr_t begin, uintptr_t end, bool alternating = false) {
  for (TGuardedRange& range : ranges) {
    uintptr_t free = 0;
    if (range.Begin.compare_exchange_strong(free, begin)) {
      range.Alternating.store(alternating);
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
  // Every text starts on a boundary of kTextAlignment, as heap strings do, so that its timing
  // does not depend on the copy; only the last ends exactly at the end of the pages.
  constexpr std::size_t kTextAlignment = 16;
  const auto aligned = [](std::size_t size) {
    return (size + kTextAlignment - 1) / kTextAlignment * kTextAlignment;
  };
  const auto stored = [](const TTextRef& text) {
    return text.Chars == nullptr ? std::size_t{0} : text.Length + 1;
  };
  std::size_t middle = 0;  // the texts between the first and the last, each aligned
  for (std::size_t i = 1; i + 1 < texts.size(); ++i) middle += aligned(stored(texts[i]));
  const std::size_t firstSize = texts.empty() ? 0 : aligned(stored(texts.front()));
  const std::size_t lastSize = texts.size() < 2 ? 0 : stored(texts.back());
  const std::size_t total = firstSize + middle + lastSize + kTextAlignment;
  const std::size_t body = std::max<std::size_t>(page, (total + page - 1) / page * page);
  mappingSize_ = body + 2 * page;
  void* mapping =
      mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  mapping_ = static_cast<char*>(mapping);
  char* const first = mapping_ + page;
  char* const bodyEnd = first + body;
  const auto copy = [this](char* out, const TTextRef& text) {
    if (text.Chars == nullptr) {
      refs_.push_back({nullptr, 0});
      return;
    }
    std::memcpy(out, text.Chars, text.Length);
    out[text.Length] = '\0';
    refs_.push_back({out, text.Length});
  };
  refs_.reserve(texts.size());
  if (texts.size() == 1) {
    // A single text ends at the end of the pages.
    copy(bodyEnd - stored(texts.front()), texts.front());
  } else if (!texts.empty()) {
    copy(first, texts.front());
    const auto middleStart = (reinterpret_cast<uintptr_t>(bodyEnd - lastSize) - middle) /
                             kTextAlignment * kTextAlignment;
    char* next = reinterpret_cast<char*>(middleStart);
    for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
      copy(next, texts[i]);
      next += aligned(stored(texts[i]));
    }
    copy(bodyEnd - lastSize, texts.back());
  }
  mprotect(mapping_, page, PROT_NONE);
  mprotect(first, body, PROT_READ);
  mprotect(bodyEnd, page, PROT_NONE);
  Register(reinterpret_cast<uintptr_t>(mapping_),
           reinterpret_cast<uintptr_t>(mapping_) + mappingSize_);
}

TGuardedTexts::~TGuardedTexts() {
  Unregister(reinterpret_cast<uintptr_t>(mapping_));
  munmap(mapping_, mappingSize_);
}

TGuardedSlots::TGuardedSlots() {
  const std::size_t page = PageSize();
  const int file = memfd_create("guarded-texts", MFD_CLOEXEC);
  if (file < 0 || ftruncate(file, static_cast<off_t>(kSlots * page)) != 0) {
    throw std::system_error(errno, std::generic_category(), "memfd_create");
  }
  void* writable = mmap(nullptr, kSlots * page, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  void* readable = mmap(nullptr, (2 * kSlots + 1) * page, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (writable == MAP_FAILED || readable == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "mmap");
  }
  writable_ = static_cast<char*>(writable);
  readable_ = static_cast<char*>(readable);
  for (std::size_t k = 0; k < kSlots; ++k) {
    if (mmap(readable_ + (2 * k + 1) * page, page, PROT_READ, MAP_SHARED | MAP_FIXED, file,
             static_cast<off_t>(k * page)) == MAP_FAILED) {
      throw std::system_error(errno, std::generic_category(), "mmap");
    }
  }
  close(file);
  // A child of fork gets none of it and makes its own: the views are shared memory.
  madvise(writable_, kSlots * page, MADV_DONTFORK);
  madvise(readable_, (2 * kSlots + 1) * page, MADV_DONTFORK);
  Register(reinterpret_cast<uintptr_t>(readable_),
           reinterpret_cast<uintptr_t>(readable_) + (2 * kSlots + 1) * page, true);
}

TGuardedSlots::~TGuardedSlots() {
  const std::size_t page = PageSize();
  Unregister(reinterpret_cast<uintptr_t>(readable_));
  munmap(readable_, (2 * kSlots + 1) * page);
  munmap(writable_, kSlots * page);
}

TTextRef TGuardedSlots::Place(std::size_t slot, const TTextRef& text) {
  const std::size_t page = PageSize();
  if (text.Chars == nullptr || text.Length + 1 > page) return text;
  const std::size_t offset = slot % 2 == 0 ? 0 : page - text.Length - 1;
  char* const out = writable_ + slot * page + offset;
  std::memcpy(out, text.Chars, text.Length);
  out[text.Length] = '\0';
  return {readable_ + (2 * slot + 1) * page + offset, text.Length};
}

void TGuardedSlots::ForgetAfterFork() {
  Unregister(reinterpret_cast<uintptr_t>(readable_));
}

TGuardedSlots& ThisThreadGuardedSlots() {
  thread_local std::unique_ptr<TGuardedSlots> slots;
  thread_local pid_t owner = 0;
  const pid_t process = getpid();
  if (owner != process) {
    // After a fork the old views are not mapped in this process: forgotten, not unmapped.
    if (slots != nullptr) {
      slots->ForgetAfterFork();
      static_cast<void>(slots.release());
    }
    slots = std::make_unique<TGuardedSlots>();
    owner = process;
  }
  return *slots;
}

TTextFault TextFaultAt(const void* address, bool write) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t page = PageSize();
  for (const TGuardedRange& range : ranges) {
    const uintptr_t begin = range.Begin.load(std::memory_order_relaxed);
    const uintptr_t end = range.End.load(std::memory_order_relaxed);
    if (begin == 0 || at < begin || at >= end) continue;
    const bool inTexts = range.Alternating.load(std::memory_order_relaxed)
                             ? (at - begin) / page % 2 == 1
                             : at >= begin + page && at < end - page;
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

TGuardedShare::TGuardedShare(TGuardedSlots& slots, TTextRef* texts, std::size_t count,
                             uint64_t batch)
    : texts_(texts) {
  if (count == 0) return;
  // Odd multipliers walk every position of a batch of a power-of-two size in turn.
  const std::size_t chosen[TGuardedSlots::kSlots] = {
      0, count - 1, static_cast<std::size_t>(batch * 7919 % count),
      static_cast<std::size_t>((batch * 104729 + count / 2) % count)};
  for (std::size_t slot = 0; slot < TGuardedSlots::kSlots; ++slot) {
    const std::size_t position = chosen[slot];
    bool taken = false;
    for (std::size_t k = 0; k < placed_; ++k) taken = taken || positions_[k] == position;
    if (taken) continue;
    positions_[placed_] = position;
    originals_[placed_] = texts[position];
    texts[position] = slots.Place(slot, texts[position]);
    ++placed_;
  }
}

TGuardedShare::~TGuardedShare() {
  for (std::size_t k = 0; k < placed_; ++k) texts_[positions_[k]] = originals_[k];
}
