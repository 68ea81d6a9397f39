// What each fuzz target supplies.
#pragma once

#include "scenarios/stage.h"
#include "support/http_server.h"

namespace tolven::test {

// Gets every HTTP request of the module, whatever server the input names.
HttpServer& Peer();

// Inputs that reach deep into the module, for the fuzzer to start from.
std::vector<Bytes> MakeSeeds();

void TryInput(std::span<const uint8_t> input);

}  // namespace tolven::test
