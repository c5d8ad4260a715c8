/*
 * Each text becomes one line per entry, made by a forked child that is started on first need and
 * kept between calls. A request names the first entry still to answer; the child works through the
 * rest in order while the parent counts the answers to know which entry is due. When the child
 * ends, falls silent or sends a malformed frame, the entry due gets the failed answer and the next
 * request starts behind it.
 */
#include "supervision/SupervisedConversion.h"

#include <cstdint>
#include <cstring>

#include "supervision/SupervisedChild.h"

namespace {

const std::string kProcess = "the conversion process";

// A request to the child: the first entry to answer (8 bytes), the text's length (4 bytes), the
// text.
constexpr std::size_t kRequestHeaderSize = sizeof(uint64_t) + sizeof(uint32_t);

std::string Request(std::size_t first, const std::string& text) {
  const uint64_t entry = first;
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::string bytes(kRequestHeaderSize, '\0');
  std::memcpy(bytes.data(), &entry, sizeof entry);
  std::memcpy(bytes.data() + sizeof entry, &length, sizeof length);
  return bytes + text;
}

// Answers requests until the parent is gone.
[[noreturn]] void AnswerInChild(std::span<const TFunctionEntry> entries,
                                const TSupervisedConversion::TAnswer& answer, int channel) {
  for (;;) {
    const std::string header = ReceiveFromParent(channel, kRequestHeaderSize);
    uint64_t first = 0;
    uint32_t length = 0;
    std::memcpy(&first, header.data(), sizeof first);
    std::memcpy(&length, header.data() + sizeof first, sizeof length);
    const std::string text = ReceiveFromParent(channel, length);
    for (std::size_t index = static_cast<std::size_t>(first); index < entries.size(); ++index) {
      // Shows the parent an advance before the work on the entry begins.
      SendToParent(channel, TEntryStartedMessage{index, false});
      SendToParent(channel, TConversionMessage{answer(entries[index], text)});
    }
  }
}

}  // namespace

TSupervisedConversion::TSupervisedConversion(std::span<const TFunctionEntry> entries,
                                             TAnswer answer, TFailedAnswer failed,
                                             double silenceSeconds)
    : entries_(entries),
      answer_(std::move(answer)),
      failed_(std::move(failed)),
      silenceSeconds_(silenceSeconds) {}

TSupervisedConversion::~TSupervisedConversion() = default;

void TSupervisedConversion::Convert(const std::string& text, const TTell& tell) {
  for (std::size_t next = 0; next < entries_.size();) next = ConvertInChild(text, next, tell);
}

std::size_t TSupervisedConversion::ConvertInChild(const std::string& text, std::size_t first,
                                                  const TTell& tell) {
  if (!child_) {
    child_ = std::make_unique<TSupervisedChild>(
        [this](int channel) { AnswerInChild(entries_, answer_, channel); });
    // Bytes of an unfinished frame from the previous child must not be joined to those of the new
    // one.
    decoder_ = TFrameDecoder();
  }
  child_->Answer(Request(first, text));
  TSilenceLimit silence(silenceSeconds_);
  std::size_t next = first;
  std::string end;
  while (end.empty()) {
    if (silence.Passed()) {
      end = silence.Description(kProcess);
      break;
    }
    if (ReadFromChild(child_->Channel(), decoder_, silence.WaitMilliseconds(false)) ==
        TReadResult::End) {
      end = ChildEndDescription(kProcess, child_->Reap());
      break;
    }
    try {
      TIsolationMessage message;
      while (decoder_.Next(message)) {
        silence.Restart();
        if (const auto* answer = std::get_if<TConversionMessage>(&message)) {
          tell(answer->Line);
          // Only answers advance `next`; other messages merely restart the limit. On this return
          // the child lives on, waiting for another request.
          if (++next == entries_.size()) return next;
        }
      }
    } catch (const TMalformedFrame&) {
      end = kProcess + " sent a malformed message";
    }
  }
  // Kills a child that still runs, as after silence or a malformed frame. If the entry at index 2
  // of 5 fails, 3 is returned and a new child answers from there.
  child_.reset();
  tell(failed_(entries_[next], text, end));
  return next + 1;
}
