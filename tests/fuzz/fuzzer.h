// What each fuzz target supplies.
#pragma once

#include "scenarios/stage.h"

namespace tolven::test {

// Inputs that reach deep into the module, for the fuzzer to start from.
std::vector<Bytes> MakeSeeds();

void TryInput(std::span<const uint8_t> input);

}  // namespace tolven::test
