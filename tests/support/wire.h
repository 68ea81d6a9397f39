// Comparing what went to the card with commands that are written out in hexadecimal.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "host/reader.h"

namespace tolven::test {

// Commands one after the other, each ended by a semicolon. Blanks mean nothing, a question mark
// stands for any digit, and a leading "!" for a command that is sent without autoGetResponse.
using Wire = std::string;

// Also checks that every exchange offered room for 258 bytes.
testing::AssertionResult SentExactly(const std::vector<sim::Exchange>& log, Wire expected);

// The number of the first command that begins with the last of `starts` and comes after commands
// that begin with the others, in their order. The log's size when there is none. Blanks mean
// nothing.
size_t FindCommand(const std::vector<sim::Exchange>& log, std::vector<std::string> starts);

std::string HexOf(std::span<const uint8_t> bytes);
std::string HexOf(std::string_view text);
std::string Times(size_t count, std::string_view text);

}  // namespace tolven::test
