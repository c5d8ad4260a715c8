#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "supervision/IsolationProtocol.h"

namespace {

// The messages decoded from `bytes` fed one byte at a time.
std::vector<TIsolationMessage> DecodeBytewise(const std::string& bytes) {
  TFrameDecoder decoder;
  std::vector<TIsolationMessage> messages;
  TIsolationMessage message;
  for (const char byte : bytes) {
    decoder.Append(&byte, 1);
    while (decoder.Next(message)) messages.push_back(message);
  }
  EXPECT_FALSE(decoder.HasPartialFrame());
  return messages;
}

TEST(IsolationProtocol, EveryMessageComesThroughIntactEvenByteByByte) {
  const std::string withNulsAndHighBytes(
      "Function failed in Validate7 String: \0"
      "0\xFF\x80",
      42);
  TValidationProgress progress;
  progress.Entry = 0;
  progress.EntryCount = 1;
  progress.Test = 31;
  progress.TestFraction = 0.25;
  progress.RunFraction = 1.0 / 3;
  progress.SecondsLeft = -1;
  const std::vector<TIsolationMessage> sent = {
      TFailureReportMessage{"Error", withNulsAndHighBytes},
      TFailureReportMessage{"", ""},
      progress,
      TValidationVerdict{false, 44, std::string("r14\0 not preserved", 18)},
      TValidationVerdict{true, 0, ""},
      TRandomStateMessage{0xFEDCBA98},
      TRaisedMessage{"EOSError: pthread_create failed"},
  };
  std::string bytes;
  for (const TIsolationMessage& message : sent) bytes += EncodeFrame(message);
  const std::vector<TIsolationMessage> received = DecodeBytewise(bytes);
  ASSERT_EQ(received.size(), sent.size());

  const auto& box = std::get<TFailureReportMessage>(received[0]);
  EXPECT_EQ(box.Caption, "Error");
  EXPECT_EQ(box.Message, withNulsAndHighBytes);
  EXPECT_EQ(std::get<TFailureReportMessage>(received[1]).Message, "");
  const auto& p = std::get<TValidationProgress>(received[2]);
  EXPECT_EQ(p.Entry, 0u);
  EXPECT_EQ(p.EntryCount, 1u);
  EXPECT_EQ(p.Test, 31);
  EXPECT_EQ(p.TestFraction, 0.25);
  EXPECT_EQ(p.RunFraction, 1.0 / 3);
  EXPECT_EQ(p.SecondsLeft, -1);
  const auto& failed = std::get<TValidationVerdict>(received[3]);
  EXPECT_FALSE(failed.Passed);
  EXPECT_EQ(failed.FailingTest, 44);
  EXPECT_EQ(failed.Detail, std::string("r14\0 not preserved", 18));
  EXPECT_TRUE(std::get<TValidationVerdict>(received[4]).Passed);
  EXPECT_EQ(std::get<TRandomStateMessage>(received[5]).State, 0xFEDCBA98u);
  EXPECT_EQ(std::get<TRaisedMessage>(received[6]).Detail, "EOSError: pthread_create failed");
}

TEST(IsolationProtocol, AnIncompleteFrameWaitsForTheRest) {
  const std::string frame = EncodeFrame(TRandomStateMessage{7});
  TFrameDecoder decoder;
  TIsolationMessage message;
  decoder.Append(frame.data(), frame.size() - 1);
  EXPECT_FALSE(decoder.Next(message));
  EXPECT_TRUE(decoder.HasPartialFrame());
  decoder.Append(frame.data() + frame.size() - 1, 1);
  ASSERT_TRUE(decoder.Next(message));
  EXPECT_EQ(std::get<TRandomStateMessage>(message).State, 7u);
  EXPECT_FALSE(decoder.Next(message));
}

// A header of `length` and `kind` followed by `payload`.
std::string Frame(uint32_t length, uint8_t kind, const std::string& payload) {
  std::string bytes(sizeof length, '\0');
  std::memcpy(bytes.data(), &length, sizeof length);
  return bytes + static_cast<char>(kind) + payload;
}

TEST(IsolationProtocol, AMalformedFrameIsAnError) {
  const std::string verdict = EncodeFrame(TValidationVerdict{false, 6, "detail"});
  const uint8_t verdictKind = static_cast<uint8_t>(verdict[4]);
  const std::string verdictPayload = verdict.substr(5);
  std::string notABoolean = verdictPayload;
  notABoolean[0] = 2;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"kind 0", Frame(4, 0, "abcd")},
      {"an unknown kind", Frame(4, 99, "abcd")},
      {"a length beyond the limit", Frame(TFrameDecoder::kLongestPayload + 1, verdictKind, "")},
      {"a text beyond the payload",
       Frame(static_cast<uint32_t>(verdictPayload.size() - 1), verdictKind,
             verdictPayload.substr(0, verdictPayload.size() - 1))},
      {"bytes left over",
       Frame(static_cast<uint32_t>(verdictPayload.size() + 1), verdictKind, verdictPayload + "x")},
      {"a verdict neither passed nor failed",
       Frame(static_cast<uint32_t>(notABoolean.size()), verdictKind, notABoolean)},
  };
  for (const auto& c : cases) {
    TFrameDecoder decoder;
    decoder.Append(c.bytes.data(), c.bytes.size());
    TIsolationMessage message;
    EXPECT_THROW(decoder.Next(message), TMalformedFrame) << c.what;
  }
}

}  // namespace
