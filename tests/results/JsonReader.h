#pragma once

// The tests read results through the same strict reader as the programs that compare them.
#include "results/JsonReader.h"
