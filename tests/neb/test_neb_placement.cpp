/*
 * Checks that each copy starts at the address modulo 16 that its table entry states, and that the
 * two modules register the entries in table order.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "registry/FunctionRegistry.h"
#include "tests/neb/NebTestData.h"

namespace {

int Residue(const void* entry) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(entry) % 16);
}

TEST(NebPlacement, EveryCopyStartsAtItsResidue) {
  for (const TNebEntry& entry : NebEntries()) {
    EXPECT_EQ(Residue(reinterpret_cast<const void*>(entry.Func)), entry.Residue) << entry.Name;
  }
  for (const TNebScan& scan : NebScans()) {
    EXPECT_EQ(Residue(reinterpret_cast<const void*>(scan.Func)), scan.Residue) << scan.Name;
  }
}

TEST(NebPlacement, TheTwoModulesRegisterEveryCopyInOrder) {
  // The registry is global, so it is emptied before and after. The two calls must keep this order,
  // since names and functions are compared index by index.
  RegisteredFunctions.clear();
  InitStrToInt32NEBUnit();
  InitStrToInt32NEBUnit2();
  ASSERT_EQ(RegisteredFunctions.size(), NebEntries().size());
  for (std::size_t i = 0; i < NebEntries().size(); ++i) {
    EXPECT_EQ(RegisteredFunctions[i].Name, NebEntries()[i].Name);
    EXPECT_EQ(RegisteredFunctions[i].Func, NebEntries()[i].Func) << NebEntries()[i].Name;
  }
  RegisteredFunctions.clear();
}

}  // namespace
