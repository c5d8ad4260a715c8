/*
 * Checks the numbered validation tests, and the driver that chains them, by handing them
 * candidates that are wrong in one known way. Many cases enter a text in deviations, which
 * Deviating looks up on every call, then run one test or the whole driver and compare the form's
 * messages and the call counts. The candidate pointer, deviations and textsSeen are globals, so
 * SetUp resets them for each test. Whole-driver cases go through the fixture's Validate, which
 * takes the state test's calls out of the records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "validation/StateTest.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// A null pointer becomes an empty view, so null and empty texts share one key and no view is built
// on a null pointer with a length above 0.
std::string_view TextOf(const char* chars, std::size_t length) {
  return chars == nullptr ? std::string_view() : std::string_view(chars, length);
}

// ---- Faulty candidates, each wrong in one way and like the reference otherwise ----

// Texts on which the deviating candidate departs from the reference: each call on such a text
// is numbered from 1 and answered by its behaviour.
struct TDeviation {
  std::function<int32_t(int call)> behaviour;
  int calls = 0;
};
std::map<std::string, TDeviation, std::less<>> deviations;

int32_t Deviating(const char* chars, std::size_t length) {
  const auto found = deviations.find(TextOf(chars, length));
  if (found == deviations.end()) return ReferenceStrToInt32(chars, length);
  // The counter rises before the behaviour runs, so a call that throws is counted too.
  return found->second.behaviour(++found->second.calls);
}

std::function<int32_t(int)> Returns(int32_t value) {
  return [value](int) { return value; };
}

template <typename TException>
std::function<int32_t(int)> RaisesOnceThenReturns(int32_t value) {
  return [value](int call) {
    if (call == 1) throw TException("first call");
    return value;
  };
}

// Every text a recording candidate was handed, in order. The state test calls from several
// threads at once.
std::vector<std::string> textsSeen;
std::mutex textsSeenMutex;

void Seen(const char* chars, std::size_t length) {
  const std::lock_guard lock(textsSeenMutex);
  // Copies the text, since a test may patch its buffer in place for the next text.
  textsSeen.emplace_back(TextOf(chars, length));
}

int32_t RaisingOnEverything(const char* chars, std::size_t length) {
  Seen(chars, length);
  throw EConvertError("always");
}

// Quotes only the text up to its first NUL in its rejection message.
int32_t CuttingTheMessageAtNul(const char* chars, std::size_t length) {
  Seen(chars, length);
  int32_t value;
  if (TryReferenceStrToInt32(chars, length, value)) return value;
  const std::string_view text = TextOf(chars, length);
  // Without a NUL, find gives npos and substr keeps the whole text. For a NUL followed by 0, find
  // gives 0 and the message quotes nothing.
  RaiseInvalidInteger(chars, text.substr(0, text.find('\0')).size());
}

// Quotes at most the first 1000 characters in its rejection message.
int32_t CuttingLongMessages(const char* chars, std::size_t length) {
  int32_t value;
  if (TryReferenceStrToInt32(chars, length, value)) return value;
  RaiseInvalidInteger(chars, std::min<std::size_t>(length, 1000));
}

// Raises EIntOverflow for a decimal text whose magnitude is out of range.
int32_t OverflowingOnLongDecimals(const char* chars, std::size_t length) {
  Seen(chars, length);
  int32_t value;
  if (TryReferenceStrToInt32(chars, length, value)) return value;
  std::string_view text = TextOf(chars, length);
  // For a text of spaces alone find_first_not_of gives npos; min turns it into the size, so the
  // text becomes empty instead of remove_prefix going past its end.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // The reference has already accepted every number in range, so a text left with digits alone is
  // out of range: 3234234234 gets here, and so does the same number after spaces and one sign.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    throw EIntOverflow("Arithmetic overflow");
  }
  RaiseInvalidInteger(chars, length);
}

int32_t RaisingAnException(const char*, std::size_t) {
  throw Exception("not a conversion error");
}

// ---- Fixture ----

class Validation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildValidTestSets();
    BuildInvalidTestSets();
  }

  // Unchecked, so that a driver that ran the 2^32 enumerations after a failed chain would show.
  void SetUp() override {
    form.fasterValidation = false;
    deviations.clear();
    textsSeen.clear();
    StrToInt32Function = Deviating;
  }
  void TearDown() override { StrToInt32Function = nullptr; }

  // Runs the driver and notes the number of each test it starts but the state test, which must
  // come right after test 1; the texts seen and the calls counted leave out the state test's.
  bool Validate() {
    // Snapshots taken as the state test starts. The callback fires before each test, so at that
    // moment they hold what test 1 alone did.
    std::vector<std::string> seenInTest1;
    std::map<std::string, int, std::less<>> callsInTest1;
    const bool passed = ValidateSelectedFunction([&](int test) {
      if (test == kStateTestNumber) {
        stateTestAfterTest1 = testsRun == std::vector<int>{1};
        seenInTest1 = textsSeen;
        for (const auto& [text, deviation] : deviations) callsInTest1[text] = deviation.calls;
        return;
      }
      // testsRun is still {1} when the test after the state test starts, because the state test is
      // not entered in it. The restore therefore happens once, before that test makes its first
      // call.
      if (testsRun == std::vector<int>{1} && stateTestAfterTest1) {
        textsSeen = seenInTest1;
        for (auto& [text, deviation] : deviations) deviation.calls = callsInTest1[text];
      }
      testsRun.push_back(test);
    });
    // If the driver ends in the state test no later callback comes, so the texts are put back
    // here. An exception skips this step and leaves textsSeen as it was.
    if (testsRun == std::vector<int>{1} && stateTestAfterTest1) {
      // It ended in the state test.
      textsSeen = seenInTest1;
    }
    return passed;
  }

  static std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const auto& shown : form.shown) messages.push_back(shown.message);
    return messages;
  }

  TFakeEngineForm form;
  // Declared after form, so it is destroyed first and never outlives the form it refers to.
  TFakeEngineFormScope scope{form};
  std::vector<int> testsRun;
  bool stateTestAfterTest1 = false;
};

TEST_F(Validation, AWrongValueIsReportedAndEndsTheDriverAtItsTest) {
  deviations["0XFF"].behaviour = Returns(0);
  EXPECT_FALSE(Validate());
  EXPECT_TRUE(stateTestAfterTest1);
  EXPECT_EQ(testsRun, Range(1, 6));
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].caption, "Error");
  EXPECT_EQ(form.shown[0].message, "Function failed in Validate6 String: 0XFFResult: 0");
  EXPECT_EQ(deviations["0XFF"].calls, 2);
}

TEST_F(Validation, WithoutTheDialogTheFailingTextIsStillConvertedAgain) {
  form.showErrorDialog = false;
  deviations["0XFF"].behaviour = Returns(0);
  EXPECT_FALSE(Validate());
  EXPECT_TRUE(form.shown.empty());
  // The repeated call does not depend on the dialog, so the candidate is called twice under either
  // setting.
  EXPECT_EQ(deviations["0XFF"].calls, 2);
}

TEST_F(Validation, AMessageCutAtTheFirstNulFailsTest7AtRow4WithoutAReport) {
  StrToInt32Function = CuttingTheMessageAtNul;
  EXPECT_FALSE(Validate());
  EXPECT_EQ(testsRun, Range(1, 7));
  EXPECT_TRUE(form.shown.empty());
  ASSERT_FALSE(textsSeen.empty());
  // Two literals, because \0 followed by 0 in one literal would be read as a single octal escape.
  // The sv suffix keeps the length of 2 across the NUL.
  EXPECT_EQ(textsSeen.back(),
            "\0"
            "0"sv);
  // Seen once only: a rejection with the wrong message fails the test without a second conversion,
  // unlike a wrong value.
  EXPECT_EQ(std::count(textsSeen.begin(), textsSeen.end(),
                       "\0"
                       "0"sv),
            1);
}

TEST_F(Validation, ACandidateRaisingOnEverythingLeavesTheDriverFromTest1) {
  StrToInt32Function = RaisingOnEverything;
  EXPECT_THROW(Validate(), EConvertError);
  EXPECT_EQ(testsRun, std::vector<int>{1});
  EXPECT_TRUE(form.shown.empty());
  // Test 1 calls again after the first exception, and the exception of that second call is the one
  // that leaves. The state test is never reached.
  EXPECT_EQ(textsSeen, (std::vector<std::string>{"92", "92"}));
}

TEST_F(Validation, IntOverflowOnAnOverflowingDecimalLeavesTheDriverFromTest7Row6) {
  StrToInt32Function = OverflowingOnLongDecimals;
  EXPECT_THROW(Validate(), EIntOverflow);
  EXPECT_EQ(testsRun, Range(1, 7));
  EXPECT_TRUE(form.shown.empty());
  // The last two texts are the failing call and its repeat, whose EIntOverflow leaves the driver;
  // with fewer than two the index below would wrap around.
  ASSERT_GE(textsSeen.size(), 2u);
  EXPECT_EQ(textsSeen.back(), "3234234234");
  EXPECT_EQ(textsSeen[textsSeen.size() - 2], "3234234234");
}

TEST_F(Validation, Test3TriesBothLongestTextsAndReportsEachMismatch) {
  // Both texts are wrong on purpose: two messages show that test 3 does not stop at the first
  // mismatch, where test 4 does.
  deviations["876543210"].behaviour = Returns(1);
  deviations["2147483647"].behaviour = Returns(2);
  EXPECT_FALSE(Validate());
  EXPECT_EQ(testsRun, Range(1, 3));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Function failed in Validate3 String: 876543210Result: 1",
                                      "Function failed in Validate3 String: 2147483647Result: 2"}));
}

TEST_F(Validation, Test4StopsAtItsFirstMismatch) {
  deviations["-876543210"].behaviour = Returns(1);
  deviations["-2147483648"].behaviour = Returns(2);
  EXPECT_FALSE(ValidationTest4());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate4 String: -876543210Result: 1"});
  EXPECT_EQ(deviations["-2147483648"].calls, 0);
}

TEST_F(Validation, Test42TriesBothLongestTextsAfterTheNul) {
  // The s suffix keeps the trailing NUL in the key; as a plain C string the key would end before
  // it and never match.
  deviations["-876543210\0"s].behaviour = Returns(3);
  deviations["2147483647\0"s].behaviour = Returns(4);
  EXPECT_FALSE(ValidationTest42());
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Function failed in Validate42 String: -876543210\0Result: 3"s,
                            "Function failed in Validate42 String: 2147483647\0Result: 4"s}));
}

TEST_F(Validation, AValueForATextTheReferenceRejectsFailsAReferenceCheck) {
  deviations["$g"].behaviour = Returns(16);
  EXPECT_FALSE(ValidationTest19());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate19 String: $gResult: 16"});
}

TEST_F(Validation, Test2LetsEveryExceptionButEConvertErrorLeave) {
  StrToInt32Function = RaisingAnException;
  EXPECT_THROW(ValidationTest2(), Exception);
  EXPECT_TRUE(form.shown.empty());
}

TEST_F(Validation, Test11ReportsIntOverflowButLetsOtherClassesLeave) {
  deviations["4000000000"].behaviour = RaisesOnceThenReturns<EIntOverflow>(7);
  EXPECT_FALSE(ValidationTest11());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate11 String: 4000000000Result: "
                                     "raised EIntOverflow (called again: 7)"});

  // Clearing deviations also drops the call count, so the new behaviour raises on its first call
  // again.
  deviations.clear();
  form.shown.clear();
  deviations["4000000000"].behaviour = RaisesOnceThenReturns<Exception>(7);
  EXPECT_THROW(ValidationTest11(), Exception);
  EXPECT_TRUE(form.shown.empty());
  // One call: an exception of this class leaves at once, without the repeat.
  EXPECT_EQ(deviations["4000000000"].calls, 1);
}

TEST_F(Validation, Test12GoesOnAfterAnExceptionButFails) {
  deviations["-0"].behaviour = RaisesOnceThenReturns<EConvertError>(0);
  // This value is right; the entry is there only to count the call that shows test 12 went on past
  // -0.
  deviations["2000000000"].behaviour = Returns(2000000000);
  EXPECT_FALSE(ValidationTest12());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "Function failed in Validate12 String: -0Result: raised EConvertError (called "
                "again: 0)"});
  EXPECT_EQ(deviations["2000000000"].calls, 1);
}

// A candidate whose second call on a text differs from its first: the report shows the failing
// call's own result and the second one beside it, in an inline test and in a sequence alike.
std::function<int32_t(int)> ReturnsOnceThenReturns(int32_t first, int32_t then) {
  return [first, then](int call) { return call == 1 ? first : then; };
}

TEST_F(Validation, TheReportShowsTheFailingCallsOwnResultAndTheSecondWhenItDiffers) {
  // 3211 fails the test and the repeat gives the right 3210; with the second result alone the
  // report would show no error.
  deviations["3210"].behaviour = ReturnsOnceThenReturns(3211, 3210);
  EXPECT_FALSE(ValidationTest3());
  EXPECT_EQ(Messages(), std::vector<std::string>{"Function failed in Validate3 String: 3210Result: "
                                                 "3211 (called again: 3210)"});

  form.shown.clear();
  deviations.clear();
  deviations["12345"].behaviour = ReturnsOnceThenReturns(12346, 12345);
  EXPECT_FALSE(ValidationTest8());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate8 String: 12345Result: "
                                     "12346 (called again: 12345)"});
  EXPECT_EQ(deviations["12345"].calls, 2);
}

TEST_F(Validation, TheReportShowsOneResultWhenBothCallsAgree) {
  deviations["12345"].behaviour = Returns(12346);
  EXPECT_FALSE(ValidationTest8());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate8 String: 12345Result: 12346"});
}

// The second call raises where the failing one returned a value: the dialog still shows both,
// and the exception leaves the test as any exception of the second call does.
TEST_F(Validation, TheReportShowsAWrongValueEvenWhenTheSecondCallRaises) {
  deviations["12345"].behaviour = [](int call) -> int32_t {
    if (call == 1) return 12346;
    throw EIntOverflow("second call");
  };
  EXPECT_THROW(ValidationTest8(), EIntOverflow);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate8 String: 12345Result: "
                                     "12346 (called again: raised EIntOverflow)"});
}

TEST_F(Validation, Test43ComparesTheMessageOverTheWholeLongText) {
  StrToInt32Function = CuttingLongMessages;
  EXPECT_FALSE(ValidationTest43());
  // The shortened quotation differs from the reference's message, and that kind of failure makes
  // no report, as in test 7.
  EXPECT_TRUE(form.shown.empty());
}

TEST_F(Validation, TheHexExhaustionPatchesBothHalvesOfOneText) {
  EXPECT_TRUE(ValidateHexPatterns(31, "$", 0x8000, 0x8001));
  // Both halves, 0001 and ABCD, are non-zero, so the text only comes up if each is patched. It is
  // number 0x1ABCD = 109517 in counting order, early in the 2^32.
  deviations["$0001ABCD"].behaviour = Returns(0);
  EXPECT_FALSE(ValidationTest31());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate31 String: $0001ABCDResult: 0"});
}

TEST_F(Validation, TheDecimalExhaustionPatchesTheLastFourCharactersOfEachBlock) {
  // In 10005 the leading 1 stays in place while 0005 is the part that is patched.
  deviations["10005"].behaviour = Returns(0);
  EXPECT_FALSE(ValidationTest32());
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Function failed in Validate32 String: 10005Result: 0"});
}

TEST_F(Validation, HexQuadTableHoldsEveryFourDigitText) {
  const THexQuadTable& quads = HexQuadTable();
  // The view gets its length of 4 explicitly, so the check does not need a terminating NUL. The
  // index is the value: entry 0xABCD = 43981 holds ABCD.
  EXPECT_EQ(std::string_view(quads[0].data(), 4), "0000");
  EXPECT_EQ(std::string_view(quads[0xABCD].data(), 4), "ABCD");
  EXPECT_EQ(std::string_view(quads[0xFFFF].data(), 4), "FFFF");
}

// Tests 9, 10, 39 and 40 draw from the one generator and never reseed it.
TEST_F(Validation, RandomTestsAdvanceTheGeneratorByTheirDraws) {
  const struct {
    bool (*test)();
    int draws;
  } cases[] = {
      {ValidationTest9, 200000},
      {ValidationTest10, 200000},
      {ValidationTest39, 40001},
      {ValidationTest40, 200000},
  };
  for (const auto& c : cases) {
    RandomState = 0x5EED;
    // Plays the same number of draws from the same seed. The bound 2 stands in for whatever bounds
    // the tests use, so the comparison relies on each draw moving the state alike whatever its
    // bound.
    for (int n = 0; n < c.draws; ++n) RandomInt(2);
    const uint32_t expected = RandomState;
    RandomState = 0x5EED;
    EXPECT_TRUE(c.test());
    EXPECT_EQ(RandomState, expected) << c.draws;
  }
}

}  // namespace
