#pragma once

#include <string_view>

class TEngineTest;

// The test that every validation runs first, before anything else calls the candidate: the same
// text must give the same result whatever was called before it, in whatever storage, and while
// other threads call the candidate on other texts. A candidate that keeps state between calls (a
// cache of the last text, a static scratch buffer) would otherwise pass or fail depending on the
// order of the texts, and so on the number of worker threads; here it fails on one worker as on
// many, with one of the two reasons below.
inline constexpr int kStateTestNumber = 60;
inline constexpr std::string_view kKeepsStateReason = "keeps state between calls";
inline constexpr std::string_view kThreadsReason =
    "gives wrong results when called from several threads";

const TEngineTest& StateTest();
