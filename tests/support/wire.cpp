/*
 * Turns logged exchanges into hexadecimal text and compares or searches them as strings.
 */
#include "support/wire.h"

#include <algorithm>
#include <sstream>

namespace tolven::test {

testing::AssertionResult SentExactly(const std::vector<sim::Exchange>& log, Wire expected) {
  std::erase(expected, ' ');
  std::istringstream commands(expected);
  for (size_t i = 0;; ++i) {
    std::string wanted;
    // Succeeds only when the expected commands and the log run out together. If the log is longer,
    // wanted stays empty and differs from what was sent; if it is shorter, "nothing" takes the
    // place of the command.
    if (!std::getline(commands, wanted, ';') && i == log.size()) return testing::AssertionSuccess();

    const std::string sent =
        i == log.size() ? "nothing" : (log[i].autoGetResponse ? "" : "!") + HexOf(log[i].command);
    if (!std::ranges::equal(wanted, sent, [](char a, char b) { return a == '?' || a == b; }) ||
        log.at(i).capacity != 258) {
      return testing::AssertionFailure()
             << "command " << i << "\n    sent: " << sent << "\nexpected: " << wanted;
    }
  }
}

size_t FindCommand(const std::vector<sim::Exchange>& log, std::vector<std::string> starts) {
  size_t found = log.size();
  // Each search starts one past the previous match. In a log of B, A, B the starts A, B find 1 and
  // then 2, not 0. Once a start is missing, from is the log's size, so the later ones find nothing
  // either.
  for (size_t from = 0; std::string start : starts) {
    std::erase(start, ' ');
    const auto begins = [&](const sim::Exchange& exchange) {
      return HexOf(exchange.command).starts_with(start);
    };
    const auto first = std::find_if(log.begin() + static_cast<ptrdiff_t>(from), log.end(), begins);
    found = static_cast<size_t>(first - log.begin());
    from = std::min(found + 1, log.size());
  }
  return found;
}

std::string HexOf(std::span<const uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text;
  // The high half of the byte comes first: 0x3C gives "3C".
  for (uint8_t byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 0xF]};
  return text;
}

std::string HexOf(std::string_view text) { return HexOf(sim::Bytes(text.begin(), text.end())); }

std::string Times(size_t count, std::string_view text) {
  std::string repeated;
  while (count-- > 0) repeated += text;
  return repeated;
}

}  // namespace tolven::test
