// The HTML report of runs from several machines: its content, its self-containedness, and the
// page as headless Chromium reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "results/HtmlReport.h"
#include "results/ResultFiles.h"

namespace {

const std::string kFixtures = S32_RESULTS_FIXTURES;
const std::string kXeon = kFixtures + "/xeon-precise.json";
const std::string kXeonValidation = kFixtures + "/xeon-validation.json";
const std::string kZen3 = kFixtures + "/StrToInt32_1.0.7_Benchmark_Blended_SSE2_AMD_F25_M1.txt";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string FixtureReport() {
  std::vector<TBenchmarkRun> benchmarks;
  std::vector<TValidationRun> validations;
  for (const std::string& file : std::array{kXeon, kZen3, kXeonValidation}) {
    TResultsFile read = ReadResultsFile(file);
    if (read.IsBenchmark) {
      benchmarks.push_back(read.Benchmark);
    } else {
      validations.push_back(read.Validation);
    }
  }
  EXPECT_EQ(benchmarks.size(), 2u);
  EXPECT_EQ(validations.size(), 1u);
  return HtmlReport(benchmarks, validations);
}

TEST(HtmlReport, ATargetPerProcessorClassWithTablesChartsAndTheRatiosAcross) {
  const std::string html = FixtureReport();
  EXPECT_EQ(Count(html, "<section class=\"target\">"), 2u);
  EXPECT_TRUE(Contains(html, "<h2>Target Blended_SSE2_Intel_F6_M106</h2>"));
  EXPECT_TRUE(Contains(html, "<h2>Target Blended_SSE2_AMD_F25_M1</h2>"));
  // Nine entries in each run; the Xeon's GAV IA32 42 b failed and has no bar.
  EXPECT_EQ(Count(html, "<rect class=\"bar\""), 8u + 9u);
  EXPECT_EQ(Count(html, "<path class=\"whisker\""), 8u);  // the standard run gives no intervals
  // Figures as the files hold them, the relative total of a relative run, the validation verdict.
  EXPECT_TRUE(Contains(html, "<td class=\"number\">100.0 &plusmn; 0.0</td>"));
  EXPECT_TRUE(
      Contains(html, "<td class=\"failed\" title=\"test 3: r14 not preserved\">Failed</td>"));
  EXPECT_TRUE(
      Contains(html, "<td>Machine noise 0.6 %: quiet, the spread colours are meaningful</td>"));
  // The standard run's ratios come from its totals: the reference is 100 there too.
  const std::size_t cross = html.find("<section class=\"cross-target\">");
  ASSERT_NE(cross, std::string::npos);
  EXPECT_EQ(Count(html.substr(cross), "<td class=\"number\">100"), 2u);
  EXPECT_TRUE(Contains(html.substr(cross), "<td class=\"failed\">Failed</td>"));
}

TEST(HtmlReport, NeedsNothingFromElsewhereAndEscapesWhatTheFilesSay) {
  TBenchmarkRun run;
  run.Source = "a<b>.json";
  run.Processor = "\"><script>alert(1)</script>";
  run.Mode = "standard";
  run.NoisePercent = 1;
  TRunEntry entry;
  entry.Name = "StrToInt32_<img src=x>_Pas_1_a";
  entry.Figures = {1, 2, 3, 6};
  entry.Uncertainties = entry.Relative = entry.RelativeUncertainties = {NAN, NAN, NAN, NAN};
  run.Entries = {entry};
  const std::string html = HtmlReport({run}, {});
  EXPECT_FALSE(Contains(html, "<script"));
  EXPECT_FALSE(Contains(html, "<img"));
  EXPECT_TRUE(Contains(html, "StrToInt32_&lt;img src=x&gt;_Pas_1_a"));
  for (const char* outside : {"src=\"", "href=", "url(", "@import", "http://", "https://"}) {
    // The SVG namespace is a name, not something fetched.
    const std::string rest = html.substr(0, html.find("xmlns=\"http://www.w3.org/2000/svg\"")) +
                             html.substr(html.find("/svg\"") + 5);
    EXPECT_FALSE(Contains(rest, outside)) << outside;
  }
}

std::string ChromiumCommand() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0) {
      return name;
    }
  }
  return "";
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Chromium parses and lays out the page as a browser does, and its document holds what the
// files hold.
TEST(HtmlReport, HeadlessChromiumRendersTheTablesAndOneBarPerEntry) {
  const std::string chromium = ChromiumCommand();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH (scripts/install-deps.sh installs it)";
  char folder[] = "/tmp/s32-report-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string page = std::string(folder) + "/report.html";
  std::ofstream(page) << FixtureReport();
  // Root cannot start Chromium's sandbox; users keep it.
  const std::string flags = std::string(geteuid() == 0 ? "--no-sandbox " : "") +
                            "--headless --disable-gpu --disable-quic --no-first-run "
                            "--disable-background-networking --disable-component-update "
                            "--disable-sync --user-data-dir=" +
                            folder + "/profile ";
  const std::string dom =
      Output("timeout 60 " + chromium + " " + flags + "--dump-dom file://" + page + " 2>/dev/null");
  EXPECT_EQ(Count(dom, "<rect class=\"bar\""), 17u) << dom.substr(0, 500);
  EXPECT_EQ(Count(dom, "<svg class=\"chart\""), 2u);
  EXPECT_TRUE(Contains(dom, "StrToInt32_NEB_IA32_7_d"));
  EXPECT_TRUE(Contains(dom, "<h2>Target Blended_SSE2_AMD_F25_M1</h2>"));
  std::system(("rm -rf " + std::string(folder)).c_str());
}

}  // namespace
