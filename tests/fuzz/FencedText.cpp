/*
 * Place grows the mapping through Reserve when a text needs more room, writes through one view and
 * returns a pointer into the other. Pages are kept for later texts and never shrink, so the offset
 * is computed from the current readable size.
 */
#include "tests/fuzz/FencedText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "candidates/SysUtils.h"

TFencedText::~TFencedText() {
  Unmap();
}

void TFencedText::Unmap() {
  if (mapping_ != nullptr) munmap(mapping_, readableBytes_ + 2 * pageBytes_);
  if (writable_ != nullptr) munmap(writable_, readableBytes_);
  mapping_ = writable_ = nullptr;
  readableBytes_ = 0;
}

// One shared memory object seen twice: through a writable view to place the text, and through a
// read-only view between two inaccessible pages, which the candidates get.
void TFencedText::Reserve(std::size_t readableBytes) {
  if (readableBytes <= readableBytes_) return;
  Unmap();
  pageBytes_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Whole pages only: with 4096-byte pages, 4097 bytes become 8192.
  const std::size_t readable = (readableBytes + pageBytes_ - 1) / pageBytes_ * pageBytes_;
  const int file = memfd_create("fenced-text", MFD_CLOEXEC);
  if (file < 0) RaiseLastOSError("memfd_create", errno);
  void* writable = MAP_FAILED;
  void* mapping = MAP_FAILED;
  if (ftruncate(file, static_cast<off_t>(readable)) == 0) {
    writable = mmap(nullptr, readable, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    // Claims the full range as inaccessible first; MAP_FIXED below then replaces only the middle,
    // leaving one guard page at each end.
    mapping = mmap(nullptr, readable + 2 * pageBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  const bool mapped = writable != MAP_FAILED && mapping != MAP_FAILED &&
                      mmap(static_cast<char*>(mapping) + pageBytes_, readable, PROT_READ,
                           MAP_SHARED | MAP_FIXED, file, 0) != MAP_FAILED;
  // Saved before close and munmap can overwrite it.
  const int error = errno;
  // The mappings keep the memory alive without the descriptor.
  close(file);
  if (writable != MAP_FAILED) writable_ = static_cast<char*>(writable);
  if (mapping != MAP_FAILED) mapping_ = static_cast<char*>(mapping);
  // Set even on failure, because Unmap takes its sizes from it.
  readableBytes_ = readable;
  if (!mapped) {
    Unmap();
    RaiseLastOSError("mmap", error);
  }
}

TTextRef TFencedText::Place(const AnsiString& text) {
  if (text.data() == nullptr) return TTextRef{};
  Reserve(text.length() + 1);
  // With 4096 readable bytes, a 3-character text starts at 4092 and its NUL lands on 4095.
  const std::size_t offset =
      fence_ == TFence::BeforeText ? 0 : readableBytes_ - (text.length() + 1);
  std::memcpy(writable_ + offset, text.data(), text.length());
  writable_[offset + text.length()] = '\0';
  return TTextRef{mapping_ + pageBytes_ + offset, text.length()};
}

const char* FenceName(TFence fence) {
  return fence == TFence::AfterText ? "guard page after the text" : "guard page before the text";
}
