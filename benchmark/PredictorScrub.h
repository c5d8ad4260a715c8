#pragma once

// Overwrites what the processor's branch predictor has learned with the outcomes of about a
// million pseudo-random branches, the same ones every time (about 4 ms). Code that ran before,
// above all a similar candidate at another address, otherwise leaves entries that slow the next
// one for hundreds of thousands of passes; after this every timed stretch starts learning its set
// from the same state, whatever ran before it.
void ScrubBranchPredictor();
