/*
 * Checks that messages turned into bytes by EncodeFrame come back unchanged from TFrameDecoder,
 * however the bytes are cut, and that malformed frames throw. The round trips join the frames of a
 * list of messages, and DecodeBytewise feeds them in byte by byte and collects each message once
 * it is complete. Order matters there: each received message is read as the type sent at the same
 * index, and std::get throws on another type. The last tests hold back the end of a frame, or
 * build frames by hand from a four-byte length, a kind byte and a payload.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
    // Single bytes put a cut at every place in a frame, inside the length as well as the payload.
    // Next is asked after each one, so a message must appear as soon as its last byte is in.
    decoder.Append(&byte, 1);
    while (decoder.Next(message)) messages.push_back(message);
  }
  // Bytes left at the end would mean that a frame's length did not match what was encoded.
  EXPECT_FALSE(decoder.HasPartialFrame());
  return messages;
}

TEST(IsolationProtocol, EveryMessageComesThroughIntactEvenByteByByte) {
  // The explicit count carries the text past its inner NUL, where construction from a plain
  // literal would stop. 42 is 37 characters up to the last space, then NUL, "0", FF, 80 and the
  // literal's own closing NUL. The literal is split because "\00" would be read as a single
  // escape.
  const std::string withNulsAndHighBytes(
      "Function failed in Validate7 String: \0"
      "0\xFF\x80",
      42);
  TValidationProgress progress;
  progress.Entry = 0;
  progress.EntryCount = 1;
  progress.Test = 31;
  progress.TestFraction = 0.25;
  // One third has no exact binary or short decimal form, so the exact comparison below would show
  // any rounding on the way.
  progress.RunFraction = 1.0 / 3;
  progress.SecondsLeft = -1;
  // Includes empty texts, which must arrive as messages of their own, and a random state with its
  // top bit set and four different bytes, so that a lost sign bit or swapped bytes would show.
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
  // Nothing separates the frames, so the decoder finds each boundary from the lengths alone.
  for (const TIsolationMessage& message : sent) bytes += EncodeFrame(message);
  const std::vector<TIsolationMessage> received = DecodeBytewise(bytes);
  // Stops the test here if a message is missing, because the lines below index into the list.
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

TEST(IsolationProtocol, TheBenchmarkAndConversionMessagesComeThroughIntact) {
  TBenchmarkResult result;
  result.Benchmarked = true;
  result.PlacementDigit = 'C';
  result.Figures = {{{53.9, 0.3}, {94.05, 0.4}, {99.5, 0.3}, {247.45, 0.6}}};
  result.Relative = {{{63.5, 0.5}, {84.7, 0.4}, {82.0, 0.3}, {77.0, 0.3}}};
  result.LastValues = {-1, 2147483647, 0};
  // The count takes in the inner NUL and the literal's closing one: 3 + 1 + 6 + 1 = 11.
  result.FailureReason = std::string("odd\0reason", 11);
  result.Line = "StrToInt32_X_Pas_1_a\tC\t53.9+-0.3";
  result.RelativeLine = "relative";
  // The middle list is empty, so the length of each list has to travel with it; otherwise 3.25
  // could end up in the wrong visit.
  result.VisitFigures = {std::vector<double>{1.5, 2.5}, std::vector<double>{}, {3.25}};
  result.StillLearningVisits = {0, 2, 5};
  result.Note = "still learning SubBench3 after 4500 passes in 5 of 5 visits";
  // Stands for a bound that is absent: the third ratio below has a value but neither a low nor a
  // high bound.
  const double none = std::numeric_limits<double>::quiet_NaN();
  result.Ratios = {{{0.97, 0.96, 0.98}, {1.01, 0.99, 1.02}, {0.5, none, none}, {1, 1, 1}}};
  TBenchmarkProgress progress;
  progress.Phase = TBenchmarkPhase::Timing;
  progress.Entry = 7;
  progress.EntryCount = 89;
  progress.SubBench = 3;
  progress.Round = 42;
  progress.RoundCount = 100;
  progress.RunFraction = 0.415;
  progress.SecondsLeft = 118.5;
  const TNoiseVerdict noise{TNoiseLevel::Noisy, 1.74, "Machine noise 1.7 %: noisy"};
  const std::vector<TIsolationMessage> sent = {
      TEntryStartedMessage{88, true},
      TRunStartingMessage{-1},
      progress,
      TBenchmarkEntryMessage{5, result},
      TBenchmarkRunMessage{noise,
                           false,
                           12,
                           204.5,
                           {{0.5, 0.25}, {0.75}, {1.5, 2, 2.5}},
                           23,
                           TRunEnd::Until,
                           "every interval within 0.5 % after 23 rounds"},
      TConversionMessage{std::string("NAME\t5\t5\n\0", 11)},
      TPreciseRoundMessage{
          {{{"StrToInt32_X_Pas_1_a", {{{1.5}, {2.5}, {3.5, 4.5}}}, {{{}, {}, {7}}}, {0, 1, 2}}},
           {20.25},
           {20.5}}},
  };
  std::string bytes;
  for (const TIsolationMessage& message : sent) bytes += EncodeFrame(message);
  const std::vector<TIsolationMessage> received = DecodeBytewise(bytes);
  ASSERT_EQ(received.size(), sent.size());

  const auto& started = std::get<TEntryStartedMessage>(received[0]);
  EXPECT_EQ(started.Index, 88u);
  EXPECT_TRUE(started.Timing);
  EXPECT_EQ(std::get<TRunStartingMessage>(received[1]).Processor, -1);
  const auto& p = std::get<TBenchmarkProgress>(received[2]);
  EXPECT_EQ(p.Phase, TBenchmarkPhase::Timing);
  EXPECT_EQ(p.Entry, 7u);
  EXPECT_EQ(p.EntryCount, 89u);
  EXPECT_EQ(p.SubBench, 3);
  EXPECT_EQ(p.Round, 42);
  EXPECT_EQ(p.RoundCount, 100);
  EXPECT_EQ(p.RunFraction, 0.415);
  EXPECT_EQ(p.SecondsLeft, 118.5);
  const auto& entry = std::get<TBenchmarkEntryMessage>(received[3]);
  EXPECT_EQ(entry.Index, 5u);
  const TBenchmarkResult& r = entry.Result;
  EXPECT_TRUE(r.Benchmarked);
  EXPECT_EQ(r.PlacementDigit, 'C');
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(r.Figures[k].Value, result.Figures[k].Value);
    EXPECT_EQ(r.Figures[k].Uncertainty, result.Figures[k].Uncertainty);
    // Checked before the optional is dereferenced on the next line.
    ASSERT_TRUE(r.Relative.has_value());
    EXPECT_EQ((*r.Relative)[k].Value, (*result.Relative)[k].Value);
  }
  EXPECT_EQ(r.LastValues, result.LastValues);
  EXPECT_EQ(r.FailureReason, result.FailureReason);
  EXPECT_EQ(r.Line, result.Line);
  EXPECT_EQ(r.RelativeLine, result.RelativeLine);
  EXPECT_EQ(r.VisitFigures, result.VisitFigures);
  EXPECT_EQ(r.StillLearningVisits, result.StillLearningVisits);
  EXPECT_EQ(r.Note, result.Note);
  // Never set above, so it must come back false and not pick up a neighbouring field.
  EXPECT_FALSE(r.IsBaseline);
  ASSERT_TRUE(r.Ratios.has_value());
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ((*r.Ratios)[k].Ratio, (*result.Ratios)[k].Ratio);
    // NaN is unequal even to itself, so the third ratio is tested with isnan, which must hold for
    // that one and no other. For the same reason its high bound is left out of the comparison
    // below.
    EXPECT_EQ(std::isnan((*r.Ratios)[k].Low), k == 2);
    if (k != 2) {
      EXPECT_EQ((*r.Ratios)[k].High, (*result.Ratios)[k].High);
    }
  }
  const auto& run = std::get<TBenchmarkRunMessage>(received[4]);
  EXPECT_EQ(run.Noise.Level, TNoiseLevel::Noisy);
  EXPECT_EQ(run.Noise.Percent, 1.74);
  EXPECT_EQ(run.Noise.Text, noise.Text);
  EXPECT_FALSE(run.Stopped);
  EXPECT_EQ(run.Processor, 12);
  EXPECT_EQ(run.Seconds, 204.5);
  EXPECT_EQ(run.NoiseSamples.Calibration, (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(run.NoiseSamples.CalibrationMean, (std::vector<double>{0.75}));
  EXPECT_EQ(run.NoiseSamples.EntryDispersion, (std::vector<double>{1.5, 2, 2.5}));
  EXPECT_EQ(run.Rounds, 23);
  EXPECT_EQ(run.End, TRunEnd::Until);
  EXPECT_EQ(run.EndText, "every interval within 0.5 % after 23 rounds");
  EXPECT_EQ(std::get<TConversionMessage>(received[5]).Line, std::string("NAME\t5\t5\n\0", 11));
  const TPreciseRound& round = std::get<TPreciseRoundMessage>(received[6]).Round;
  ASSERT_EQ(round.Members.size(), 1u);
  EXPECT_EQ(round.Members[0].Name, "StrToInt32_X_Pas_1_a");
  EXPECT_EQ(round.Members[0].Visits[2], (std::vector<double>{3.5, 4.5}));
  // The first two baseline visits were sent empty; the 7 must still be found in the third.
  EXPECT_EQ(round.Members[0].BaselineVisits[2], (std::vector<double>{7}));
  EXPECT_EQ(round.Members[0].StillLearning, (std::array<int, 3>{0, 1, 2}));
  EXPECT_EQ(round.Calibration, (std::vector<double>{20.25}));
  EXPECT_EQ(round.CalibrationMean, (std::vector<double>{20.5}));

  // A result without relative figures stays without them.
  TBenchmarkEntryMessage failed{0, {}};
  failed.Result.Line = "StrToInt32_X_Pas_1_a\tFailed\t9999\t9999\t9999\t9999";
  const std::vector<TIsolationMessage> again = DecodeBytewise(EncodeFrame(failed));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(std::get<TBenchmarkEntryMessage>(again[0]).Result.Benchmarked);
  EXPECT_FALSE(std::get<TBenchmarkEntryMessage>(again[0]).Result.Relative.has_value());
}

TEST(IsolationProtocol, AnIncompleteFrameWaitsForTheRest) {
  const std::string frame = EncodeFrame(TRandomStateMessage{7});
  TFrameDecoder decoder;
  TIsolationMessage message;
  // Everything but the last byte: Next must answer false and keep what it has, so that the single
  // byte added later completes the frame.
  decoder.Append(frame.data(), frame.size() - 1);
  EXPECT_FALSE(decoder.Next(message));
  EXPECT_TRUE(decoder.HasPartialFrame());
  decoder.Append(frame.data() + frame.size() - 1, 1);
  ASSERT_TRUE(decoder.Next(message));
  EXPECT_EQ(std::get<TRandomStateMessage>(message).State, 7u);
  // The message was taken out by the call before, so it must not be delivered twice.
  EXPECT_FALSE(decoder.Next(message));
}

// A header of `length` and `kind` followed by `payload`.
std::string Frame(uint32_t length, uint8_t kind, const std::string& payload) {
  // The length goes in with the machine's own byte order and counts the payload only, not the five
  // bytes of header. It is not checked against the payload, which lets the cases below make the
  // two disagree.
  std::string bytes(sizeof length, '\0');
  std::memcpy(bytes.data(), &length, sizeof length);
  return bytes + static_cast<char>(kind) + payload;
}

TEST(IsolationProtocol, AMalformedFrameIsAnError) {
  const std::string verdict = EncodeFrame(TValidationVerdict{false, 6, "detail"});
  // Kind and payload are cut from a real frame, at byte 4 and from byte 5 on, so each verdict case
  // below differs from a valid frame in one respect only.
  const uint8_t verdictKind = static_cast<uint8_t>(verdict[4]);
  const std::string verdictPayload = verdict.substr(5);
  std::string notABoolean = verdictPayload;
  // The first payload byte tells whether the verdict passed; 2 is neither of its two values.
  notABoolean[0] = 2;
  // The frame beyond the limit has no payload at all, so it must be refused on its header; a
  // decoder that waited for the rest would return false instead. The shortened text has a header
  // that agrees with its payload, so the frame is complete and only the text's own length reaches
  // one byte too far.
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
    // A new decoder for each case, so no bytes of the previous bad frame are left in front.
    TFrameDecoder decoder;
    decoder.Append(c.bytes.data(), c.bytes.size());
    TIsolationMessage message;
    // The error must come from Next: an exception out of Append would escape this check and fail
    // the test.
    EXPECT_THROW(decoder.Next(message), TMalformedFrame) << c.what;
  }
}

}  // namespace
