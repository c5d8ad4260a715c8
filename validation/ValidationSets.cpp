/*
 * Turns two constant tables of texts into the global vectors that validation tests 6 and 7 walk.
 * Each builder empties its own vector and refills it from its table in table order, so building
 * again gives the same rows instead of appending duplicates. The vectors are shared without
 * locking, and a rebuild invalidates references to their rows, so building must be finished before
 * a run starts.
 */
#include "validation/ValidationSets.h"

#include <string_view>

#include "data/BenchmarkData.h"

using namespace std::string_view_literals;

// Empty until built; test 6 then loops over no rows and passes without calling the candidate.
std::vector<TTestSet> ValidTestSets;
std::vector<TTestSet> InvalidTestSets;

namespace {

struct TValidRow {
  // Carries its own length, so a text can hold a NUL: "0\0"sv has two characters, while without
  // the sv suffix the view would end before the NUL.
  std::string_view text;
  int32_t value;
};

// Hexadecimal digits give a 32-bit pattern that is read as signed: $ffffffff is -1, and 0xFF439EB2
// is 2^32 - 12345678, hence -12345678. A minus sign negates that value, so -$07FFFFFFF is
// -2147483647. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit in a
// 32-bit int.
const TValidRow kValidRows[] = {
    {"0", 0},
    {" 00", 0},
    {" x00", 0},
    {" $00", 0},
    {" 0x00", 0},
    {" -00", 0},
    {" -x00", 0},
    {" -$00", 0},
    {" -0x00", 0},
    {"x0", 0},
    {"0x0", 0},
    {"$0", 0},
    {"-x0", 0},
    {"-0x0", 0},
    {"-$0", 0},
    {"+0", 0},
    {"0\0"sv, 0},
    {"1", 1},
    {"-1", -1},
    {"12", 12},
    {" 12", 12},
    {"12", 12},
    {"0xFF439EB2", -12345678},
    {"0xfF439EB2", -12345678},
    {"$Efffffff", -268435457},
    {"$efffffff", -268435457},
    {"$Dfffffff", -536870913},
    {"$dfffffff", -536870913},
    {"$Cfffffff", -805306369},
    {"$cfffffff", -805306369},
    {"$Bfffffff", -1073741825},
    {"$bfffffff", -1073741825},
    {"$Afffffff", -1342177281},
    {"$afffffff", -1342177281},
    {"xefffffff", -268435457},
    {"xdfffffff", -536870913},
    {"xcfffffff", -805306369},
    {"xbfffffff", -1073741825},
    {"xafffffff", -1342177281},
    {"0xefffffff", -268435457},
    {"0xdfffffff", -536870913},
    {"0xcfffffff", -805306369},
    {"0xbfffffff", -1073741825},
    {"0xafffffff", -1342177281},
    {"$ffffffff", -1},
    {"$80000001", -2147483647},
    {"$80000000", -2147483647 - 1},
    {"$7FFFFFFF", 2147483647},
    {"-x1E", -30},
    {"x1E", 30},
    {"-0000000000000001", -1},
    {"0000000000000001", 1},
    {"00", 0},
    {"00000000000000000", 0},
    {" 0x7", 7},
    {"    -0xf", -15},
    {"  xE4", 228},
    {"   -xEe", -238},
    {"  $EA", 234},
    {"   -$EefaBCc", -250588108},
    {"$07FFFFFFF", 2147483647},
    {"x007FFFFFFF", 2147483647},
    {"0x0007FFFFFFF", 2147483647},
    {"-$07FFFFFFF", -2147483647},
    {"-x007FFFFFFF", -2147483647},
    {"-0x0007FFFFFFF", -2147483647},
    {" 01", 1},
    {" $01", 1},
    {" x01", 1},
    {" X07", 7},
    {"-X07", -7},
    {"0XFF", 255},
    {"-0XFF", -255},
    {" 0x01", 1},
    {" -01", -1},
    {" -$01", -1},
    {" -x01", -1},
    {" -0x01", -1},
    {"  +$01", 1},
    {"  +x01", 1},
    {"   +X07", 7},
    {"-2147483648", -2147483647 - 1},
    {" -2147483648", -2147483647 - 1},
};

// An empty view stands for the empty text without character storage.
const std::string_view kInvalidRows[] = {
    "$2000000000000000",
    " ",
    "123 ",
    "\0"
    "0"sv,
    "-",
    "3234234234",
    "2147483648",
    "-2147483649",
    "12147483648",
    "-12147483648",
    "$17FFFFFFF",
    "$1FFFFFFFF",
    "x1FFFFFFFF",
    "0x1FFFFFFFF",
    "-$1FFFFFFFF",
    "-x1FFFFFFFF",
    "-0x1FFFFFFFF",
    "-X1FFFFFFFF",
    "-0X1FFFFFFFF",
    "$g",
    "0xh",
    "xi",
    {},
    "X",
    "0x",
    "x",
    "-",
    "+",
    "$",
    "+-1",
    {},
    "-+1",
    "++1",
    "--1",
};

}  // namespace

void BuildValidTestSets() {
  ValidTestSets.clear();
  for (const TValidRow& row : kValidRows)
    ValidTestSets.push_back({AnsiString(row.text), row.value});
}

// The 0 only fills the field, as test 7 reads nothing but the text.
void BuildInvalidTestSets() {
  InvalidTestSets.clear();
  for (const std::string_view text : kInvalidRows) InvalidTestSets.push_back({AnsiString(text), 0});
}

void BuildDataSets() {
  BuildBenchmarkStrings1();
  BuildBenchmarkStrings2();
  BuildBenchmarkStrings3();
  BuildValidTestSets();
  BuildInvalidTestSets();
}
