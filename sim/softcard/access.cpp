#include "softcard/access.h"

#include <utility>
#include <vector>

#include "softcard/status_word.h"
#include "softcard/tlv.h"
#include "softcard/verifier.h"

namespace softcard {
namespace {

constexpr size_t kDeletePosition = 3;
constexpr uint8_t kAlwaysByte = 0x00;
constexpr uint8_t kSoKeyReference = 0x85;

constexpr uint8_t kExpandedRuleTag = 0xAB;
constexpr uint8_t kModeTag = 0x80;
constexpr uint8_t kAlwaysTag = 0x90;
constexpr uint8_t kNeverTag = 0x97;
constexpr uint8_t kOneOfTag = 0xA0;
constexpr uint8_t kAuthenticationTag = 0xA4;
constexpr uint8_t kReferenceTag = 0x83;

constexpr std::pair<uint8_t, Operation> kModeBits[] = {
    {0x01, Operation::kRead},
    {0x02, Operation::kUpdate},
    {0x04, Operation::kAppend},
    {0x40, Operation::kDelete},
};

Condition CompactCondition(ByteView bytes, size_t position) {
  if (position > bytes.size()) return {};
  const uint8_t byte = bytes[position - 1];
  if (byte == kAlwaysByte) return Condition::Always();
  if (byte == kSoPinReference || byte == kSoKeyReference) return Condition::Reference(byte);
  if (IsRuleNumber(byte)) return {.kind = Condition::Kind::kRule, .rule = byte};
  return {};
}

uint8_t ReferenceOf(const Tlv& authentication) {
  Require(authentication.tag == kAuthenticationTag, StatusWord::kWrongData);
  return Template(authentication.value, {kReferenceTag}).GetByte(kReferenceTag);
}

Condition ExpandedCondition(const Tlv& element) {
  if (element.tag == kAlwaysTag) return Condition::Always();
  if (element.tag == kNeverTag) return {};
  if (element.tag != kOneOfTag) return Condition::Reference(ReferenceOf(element));
  Condition condition{.kind = Condition::Kind::kOneOfReferences};
  for (const Tlv& choice : ParseTlvs(element.value))
    condition.references.push_back(ReferenceOf(choice));
  return condition;
}

}  // namespace

bool IsRuleNumber(uint8_t byte) { return byte == 0x10 || byte == 0x12 || byte == 0x14; }

AccessRules AccessRules::OpenToAll() {
  AccessRules rules;
  rules.conditions_.fill(Condition::Always());
  return rules;
}

AccessRules AccessRules::FromCompact(ByteView bytes, std::span<const AccessByte> layout) {
  AccessRules rules;
  rules.Allow(Operation::kDelete, CompactCondition(bytes, kDeletePosition));
  for (const auto& [position, operation] : layout)
    rules.Allow(operation, CompactCondition(bytes, position));
  return rules;
}

AccessRules AccessRules::FromExpanded(ByteView bytes) {
  AccessRules rules;
  for (const Tlv& rule : ParseTlvs(bytes)) {
    Require(rule.tag == kExpandedRuleTag, StatusWord::kWrongData);
    const std::vector<Tlv> parts = ParseTlvs(rule.value);
    Require(parts.size() == 2 && parts[0].tag == kModeTag && parts[0].value.size() == 1,
            StatusWord::kWrongData);
    const Condition condition = ExpandedCondition(parts[1]);
    for (const auto& [bit, operation] : kModeBits) {
      if ((parts[0].value[0] & bit) != 0) rules.Allow(operation, condition);
    }
  }
  return rules;
}

AccessRules& AccessRules::Allow(Operation operation, Condition condition) {
  conditions_[static_cast<size_t>(operation)] = std::move(condition);
  return *this;
}

}  // namespace softcard
