#pragma once

#include <cstddef>
#include <string_view>

#include "validation/ValidationTests.h"

// The driver as it was before the engine: every text of every test one direct call of
// StrToInt32Function, in order, on the calling thread, each check written out with its own
// handlers, reports through ReportValidateFailure and draws through RandomInt. The differential
// tests hold the engine to it.
namespace sequential {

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

// Test `number`, 1 to 43.
bool RunTest(int number);

// Tests 1 to 30 and 37 to 43 while each passes, then unless Faster Validation is checked tests
// 31 to 36.
bool ValidateSelectedFunction(const TValidationObserver& onTestStart);

bool ValidateHexPatterns(int testNumber, std::string_view prefix, int firstHigh, int lastHigh);
bool ValidateCharacterCombinations(int testNumber, std::size_t length, int lowest, int highest);

}  // namespace sequential
