#include "token/token_files.h"

#include "base/host_arguments.h"
#include "token/journal.h"
#include "token/token.h"

namespace tolven {
namespace {

// The user's references lie in the application DF, and checking a session of either role may end
// there.
void BeginProtectedCallInTokenDf(Token& token) {
  token.CheckStanding();
  const bool user = token.IsUser();
  Require(SelectTokenDf(token.card));
  if (user) Require(SelectApplicationDf(token.card));
  token.CheckSession();
  Require(SelectTokenDf(token.card));
}

}  // namespace

TokenProfile ReadTokenProfile(CardChannel& card) {
  TokenProfile profile;
  size_t received = 0;
  Require(SelectApplicationFile(card, kTokenProfileFile));
  Require(ReadBinary(card, 0, MutableBytesOf(profile), received));
  return profile;
}

void GetTokenProfile(CardContext* context, uint8_t* output, uint32_t* outputLength) {
  OutputBuffer out(output, outputLength);
  *outputLength = sizeof(TokenProfile);
  if (!out.HasRoomFor(sizeof(TokenProfile))) return;
  CardChannel card(context);
  out.Deliver(BytesOf(ReadTokenProfile(card)));
}

void GetTokenProfileFields(CardContext* context,
                           const std::array<uint8_t*, sizeof(TokenProfile)>& fields) {
  CardChannel card(context);
  const TokenProfile profile = ReadTokenProfile(card);
  for (size_t i = 0; i < fields.size(); ++i) StoreIfWanted(fields[i], BytesOf(profile)[i]);
}

void ReadJournal(CardContext* context, const SessionRecord* session, uint8_t selector,
                 uint8_t* output, uint32_t* outputLength) {
  OutputBuffer out(output, outputLength);
  Token token(context, session);
  // The journals tell when PINs were wrong or changed, and their rules want a login.
  Require(token.HoldsAnyOf(JournalReaders()), CKR_USER_NOT_LOGGED_IN);
  BeginProtectedCallInTokenDf(token);
  out.Deliver(CollectJournal(token.card, selector));
}

void WriteDataFile(CardContext* context, const SessionRecord* session, uint8_t number,
                   const uint8_t* data, uint32_t length) {
  const ByteView content = OptionalSpan(data, length);
  Require(data == nullptr || length != 0, CKR_ARGUMENTS_BAD);
  Require(content.size() <= kMaxFileSize, CKR_DATA_LEN_RANGE);
  Token token(context, session);
  CardChannel& card = token.card;
  BeginProtectedCallInTokenDf(token);

  // The data files lie above the application DF, which their rules do not follow. A file that the
  // card refuses to show is neither made again nor left as though it were deleted.
  const bool exists = FoundForCertain(card, SelectFileById(card, DataFile(number)));
  if (content.empty()) {
    if (!exists) return;
    token.RequireRight(FileRight::kDelete, RuleScope::kRole);
    const CardResult result = DeleteFile(card, DataFile(number));
    if (result != kNotFound) Require(result, {kSecurityStatus});
    return;
  }
  if (exists) {
    token.RequireRight(FileRight::kUpdate, RuleScope::kRole);
    Require(Required(card.file().fileSize) >= content.size(), CKR_DATA_LEN_RANGE);
  } else {
    // The token DF states no rule for its children, so a new file is for those who logged in.
    token.RequireHolds(kAnyLogin, RuleScope::kRole);
    Require(CreateDataFile(card, DataFile(number), content.size()), {kSecurityStatus});
  }
  Require(UpdateBinary(card, 0, content), {kSecurityStatus});
}

void ReadDataFile(CardContext* context, uint8_t number, uint8_t* output, uint32_t* outputLength) {
  uint32_t& length = Argument(outputLength);
  CardChannel card(context);
  Require(SelectTokenDf(card));
  const bool exists = FoundForCertain(card, SelectFileById(card, DataFile(number)));
  size_t size = exists ? Required(card.file().fileSize) : 0;
  if (output != nullptr) {
    Require(ReadBinary(card, 0, FirstAtMost(MutableBytes(output, length), size), size));
  }
  length = static_cast<uint32_t>(size);
}

}  // namespace tolven
