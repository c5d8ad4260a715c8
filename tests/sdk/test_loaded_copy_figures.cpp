// A loaded copy of a built-in candidate, compiled from the same source into a library, gets the
// same precise figures as the built-in entry within their uncertainties.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ChildProcess.h"

namespace {

struct TFigure {
  double Value = 0;
  double Uncertainty = 0;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// "NAME<TAB>DIGIT<TAB>SB1+-U1<TAB>SB2+-U2<TAB>SB3+-U3<TAB>+-UT<TAB>TOTAL": the four figures.
std::array<TFigure, 4> Figures(const std::string& line) {
  const std::vector<std::string> fields = Fields(line);
  EXPECT_GE(fields.size(), 7u) << line;
  std::array<TFigure, 4> figures{};
  if (fields.size() < 7) return figures;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string& field = fields[2 + k];
    const std::size_t sign = field.find("+-");
    figures[k] = {std::strtod(field.substr(0, sign).c_str(), nullptr),
                  std::strtod(field.substr(sign + 2).c_str(), nullptr)};
  }
  figures[3] = {std::strtod(fields[6].c_str(), nullptr),
                std::strtod(fields[5].substr(2).c_str(), nullptr)};
  return figures;
}

TEST(LoadedCopy, GetsTheBuiltInEntrysPreciseFiguresWithinTheirUncertainty) {
  const std::string builtIn = "StrToInt32_GAV_Pas_24_a";
  const std::string copy = "StrToInt32_GAVCOPY_Pas_24_a";
  const TChildRun run = RunShell(std::string(STRTOINT32_CLI) + " --load " + S32_COPY_LIBRARY +
                                 " benchmark --precise " + builtIn + " " + copy);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::istringstream out(run.Out);
  std::string builtInLine;
  std::string copyLine;
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with(builtIn + "\t")) builtInLine = line;
    if (line.starts_with(copy + "\t")) copyLine = line;
  }
  ASSERT_FALSE(builtInLine.empty() || copyLine.empty()) << run.Out;
  EXPECT_EQ(Fields(builtInLine)[1], Fields(copyLine)[1]);  // the same placement
  const std::array<TFigure, 4> expected = Figures(builtInLine);
  const std::array<TFigure, 4> measured = Figures(copyLine);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(measured[k].Value, expected[k].Value,
                measured[k].Uncertainty + expected[k].Uncertainty)
        << "figure " << k + 1 << "\n"
        << run.Out;
  }
}

}  // namespace
