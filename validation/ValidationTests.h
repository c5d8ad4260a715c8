#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TEngineTest;

// ---- The front ends' view through the globals ----
// Each runs on the current candidate, StrToInt32Function, with EngineForm's check boxes and message
// box, on the calling thread, through the engine. Each test returns true when the candidate
// passes it; a failing check reports the text through the failure report with the test's number.
// An exception that a test does not handle leaves the test and the driver; a call that broke,
// faulted or hung raises EExternal with its reason.
bool ValidationTest1();
bool ValidationTest2();
bool ValidationTest3();
bool ValidationTest4();
bool ValidationTest5();
bool ValidationTest6();
bool ValidationTest7();
bool ValidationTest8();
bool ValidationTest9();
bool ValidationTest10();
bool ValidationTest11();
bool ValidationTest12();
bool ValidationTest13();
bool ValidationTest14();
bool ValidationTest15();
bool ValidationTest16();
bool ValidationTest17();
bool ValidationTest18();
bool ValidationTest19();
bool ValidationTest20();
bool ValidationTest21();
bool ValidationTest22();
bool ValidationTest23();
bool ValidationTest24();
bool ValidationTest25();
bool ValidationTest26();
bool ValidationTest27();
bool ValidationTest28();
bool ValidationTest29();
bool ValidationTest30();
bool ValidationTest31();
bool ValidationTest32();
bool ValidationTest33();
bool ValidationTest34();
bool ValidationTest35();
bool ValidationTest36();
bool ValidationTest37();
bool ValidationTest38();
bool ValidationTest39();
bool ValidationTest40();
bool ValidationTest41();
bool ValidationTest42();
bool ValidationTest43();

// Told the number of each test just before the driver runs it.
using TValidationObserver = std::function<void(int testNumber)>;

// Runs tests 1 to 30 and 37 to 43 while each passes; then, unless Faster Validation is checked at
// that moment, tests 31 to 36 likewise; then, when Extended Validation is checked, the extended
// tests likewise. True for Passed.
bool ValidateSelectedFunction();
bool ValidateSelectedFunction(const TValidationObserver& onTestStart);

// The body of the hexadecimal exhaustions (tests 31, 33 to 36): prefix and eight digits, every
// pattern whose upper 16 bits run from firstHigh to lastHigh.
bool ValidateHexPatterns(int testNumber, std::string_view prefix, int firstHigh, int lastHigh);

// The body of tests 37, 38 and 41: every text of `length` characters (1 to 4) with each code
// from `lowest` to `highest`, the first character varying fastest; a reference check of each.
bool ValidateCharacterCombinations(int testNumber, std::size_t length, int lowest, int highest);

// ---- The tests as the engine runs them ----

// Tests 1 to 30 and 37 to 43, in the driver's order.
const std::vector<const TEngineTest*>& ChainTests();
// The chain as every validation runs it: the state test after test 1 (so that a candidate that
// fails on every text fails at test 1 as before, and one that keeps state fails at the state
// test before any test can pass or fail it by the order of its texts).
const std::vector<const TEngineTest*>& ChainWithStateTest();
// Tests 31 to 36, the 2^32 enumerations that Faster Validation leaves out.
const std::vector<const TEngineTest*>& ExhaustiveTests();
// The extended tests, numbered from 44.
const std::vector<const TEngineTest*>& ExtendedEngineTests();
// The tests a run gives every entry, in order: the chain with the state test, then the
// enumerations unless `faster` (Faster Validation) leaves them out, then the extended tests when
// `extended`.
std::vector<const TEngineTest*> ValidationRunTests(bool faster, bool extended);
// Test `number`, 1 to 43.
const TEngineTest& NumberedTest(int number);

// The same enumerations over other ranges, for measurements and tests.
std::unique_ptr<TEngineTest> HexPatternTest(int testNumber, std::string_view prefix, int firstHigh,
                                            int lastHigh);
std::unique_ptr<TEngineTest> CharacterCombinationTest(int testNumber, std::size_t length,
                                                      int lowest, int highest);

// Runs `tests` as the driver does (each only while all before it passed) on the current
// candidate with the form's pieces, on the calling thread; see the globals' view above.
bool RunOnCurrentCandidate(const std::vector<const TEngineTest*>& tests,
                           const TValidationObserver& onTestStart = nullptr);

// ---- Tables ----

inline constexpr std::string_view HexDigitCharacters = "0123456789abcdefABCDEF";

// The four-character upper-case hexadecimal texts "0000" to "FFFF", indexed by their value.
using THexQuadTable = std::array<std::array<char, 4>, 65536>;
const THexQuadTable& HexQuadTable();

// The report line of a validated candidate: name, placement digit and "Passed" or "Failed",
// TAB-separated.
std::string FormatValidationLine(const std::string& name, char placementDigit, bool passed);
