// The module's speed beside other libraries', on the same work in the same run.
#pragma once

namespace tolven::bench {

// Runs the benchmarks and prints a ratio for each pair of them.
void CompareSpeeds();

}  // namespace tolven::bench
