// The files that the host reads or writes as they are: the profile, the journals and its own data
// files.
#pragma once

#include "card/card_channel.h"

namespace tolven {

// Bytes that a short file lacks are zero.
TokenProfile ReadTokenProfile(CardChannel& card);

// ---- Slots ----

void GetTokenProfile(CardContext* context, uint8_t* output, uint32_t* outputLength);
void GetTokenProfileFields(CardContext* context,
                           const std::array<uint8_t*, sizeof(TokenProfile)>& fields);
void ReadJournal(CardContext* context, const SessionRecord* session, uint8_t selector,
                 uint8_t* output, uint32_t* outputLength);
void WriteDataFile(CardContext* context, const SessionRecord* session, uint8_t number,
                   const uint8_t* data, uint32_t length);
void ReadDataFile(CardContext* context, uint8_t number, uint8_t* output, uint32_t* outputLength);

}  // namespace tolven
