// The table's rows from what the runs measured, in the table's order: CPU,
// pauses, typing, terminal traffic, latency, start-up and memory, and the
// same with the game recorded. A run that failed gives a row saying so.
#pragma once

#include <vector>

#include "Runs.h"
#include "Settings.h"
#include "Table.h"

namespace bench {

std::vector<Row> MeasuredRows(const Runs& runs, const Settings& settings);

}  // namespace bench
