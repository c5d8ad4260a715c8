#include "tests/candidates/GuardedText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "candidates/SysUtils.h"

TGuardedText::~TGuardedText() {
  Unmap();
}

void TGuardedText::Unmap() {
  if (readOnly_ != nullptr) munmap(readOnly_, readableBytes_ + pageBytes_);
  if (writable_ != nullptr) munmap(writable_, readableBytes_);
  readOnly_ = writable_ = nullptr;
  readableBytes_ = 0;
}

// One shared memory object seen twice: through a writable view to place the text, and through a
// read-only view, followed by an inaccessible page, that the candidates get.
void TGuardedText::Reserve(std::size_t readableBytes) {
  if (readableBytes <= readableBytes_) return;
  Unmap();
  pageBytes_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t readable = (readableBytes + pageBytes_ - 1) / pageBytes_ * pageBytes_;
  const int file = memfd_create("guarded-text", MFD_CLOEXEC);
  if (file < 0) RaiseLastOSError("memfd_create", errno);
  void* writable = MAP_FAILED;
  void* readOnly = MAP_FAILED;
  if (ftruncate(file, static_cast<off_t>(readable)) == 0) {
    writable = mmap(nullptr, readable, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    readOnly = mmap(nullptr, readable + pageBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  const bool mapped =
      writable != MAP_FAILED && readOnly != MAP_FAILED &&
      mmap(readOnly, readable, PROT_READ, MAP_SHARED | MAP_FIXED, file, 0) != MAP_FAILED;
  const int error = errno;
  close(file);
  if (writable != MAP_FAILED) writable_ = static_cast<char*>(writable);
  if (readOnly != MAP_FAILED) readOnly_ = static_cast<char*>(readOnly);
  readableBytes_ = readable;
  if (!mapped) {
    Unmap();
    RaiseLastOSError("mmap", error);
  }
}

const char* TGuardedText::Place(const AnsiString& text) {
  if (text.data() == nullptr) return nullptr;
  Reserve(text.length() + 1);
  const std::size_t offset = readableBytes_ - (text.length() + 1);
  std::memcpy(writable_ + offset, text.data(), text.length());
  writable_[offset + text.length()] = '\0';
  return readOnly_ + offset;
}

namespace {

sigjmp_buf faultJump;
volatile sig_atomic_t faultExpected = 0;
struct sigaction previousSegv;
struct sigaction previousBus;

// Jumps back into CallCatchingFaults while a call runs there. Any other fault goes back to the
// handler that was in place before, and the faulting instruction repeats under it.
void OnFault(int signal) {
  if (faultExpected != 0) {
    faultExpected = 0;
    siglongjmp(faultJump, 1);
  }
  sigaction(signal, signal == SIGSEGV ? &previousSegv : &previousBus, nullptr);
}

void InstallFaultHandlersOnce() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    // The handler leaves by siglongjmp; without SA_NODEFER the signal would stay blocked.
    action.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    return true;
  }();
  (void)installed;
}

}  // namespace

TOutcome CallCatchingFaults(TStrToInt32Function func, const char* chars, std::size_t length) {
  InstallFaultHandlersOnce();
  if (sigsetjmp(faultJump, 0) != 0) return MemoryFaultOutcome();
  faultExpected = 1;
  TOutcome outcome = CallForOutcome(func, chars, length);
  faultExpected = 0;
  return outcome;
}

TOutcome GuardedOutcome(TStrToInt32Function func, TGuardedText& guard, const AnsiString& text) {
  return CallCatchingFaults(func, guard.Place(text), text.length());
}
