/*
 * Checks by a table of names and one overlong name that NameSchemeFault returns an empty text for
 * a name that follows the scheme and a non-empty one otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry/FunctionRegistry.h"

namespace {

struct TNameCase {
  const char* Name;
  bool WellFormed;
};

class NameScheme : public testing::TestWithParam<TNameCase> {};

TEST_P(NameScheme, DecidesWhetherALoadedNameFollowsTheScheme) {
  const std::string fault = NameSchemeFault(GetParam().Name);
  EXPECT_EQ(fault.empty(), GetParam().WellFormed) << GetParam().Name << ": " << fault;
}

// Nine digits pass and ten fail, the copy letter is one lower-case letter, and no part may be
// empty.
INSTANTIATE_TEST_SUITE_P(
    Names, NameScheme,
    testing::Values(
        TNameCase{"StrToInt32_ME_Pas_1_a", true}, TNameCase{"StrToInt32_GAV_IA32_33_d", true},
        TNameCase{"StrToInt32_me2_SSE2_123456789_z", true}, TNameCase{"StrToInt32_ME_Pas_1", false},
        TNameCase{"StrToInt32_ME_Pas_1_", false}, TNameCase{"StrToInt32_ME_Pas_1_ab", false},
        TNameCase{"StrToInt32_ME_Pas_1_A", false}, TNameCase{"StrToInt32_ME_Pas_x_a", false},
        TNameCase{"StrToInt32_ME_Pas_1234567890_a", false}, TNameCase{"StrToInt32__Pas_1_a", false},
        TNameCase{"StrToInt32_ME__1_a", false}, TNameCase{"StrToInt32_M-E_Pas_1_a", false},
        TNameCase{"StrToInt32_ME_Pas_1_a_Cpp", false}, TNameCase{"strtoint32_ME_Pas_1_a", false},
        TNameCase{"", false}));

// The parts hold nothing but permitted characters, so the length alone has to be refused.
TEST(NameScheme, RefusesANameFarLongerThanAnyRealOne) {
  EXPECT_FALSE(NameSchemeFault("StrToInt32_" + std::string(200, 'M') + "_Pas_1_a").empty());
}

}  // namespace
