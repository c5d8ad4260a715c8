#include "validation/ExtendedTests.h"

std::span<const TExtendedTest* const> ExtendedTests() {
  return {};
}
