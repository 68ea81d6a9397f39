// The card's record of security events. Wrong PINs collect in the authentication journal until a
// login moves them to the token-life journal, which keeps the last hundred events.
//
// The journals lie in the token DF, and everything here leaves the application DF.
#pragma once

#include "card/card_channel.h"
#include "token/pin_records.h"

namespace tolven {

// Makes those of the two journals that are missing.
void CreateJournalFiles(CardChannel& card);

// A journal that is missing or full takes nothing, and that is no failure.
CardResult WriteJournalEvent(CardChannel& card, JournalEvent event);

// Passes on the result of a verification, with a journal record when it says "incorrect".
CardResult JournalIfWrong(CardChannel& card, Role role, CardResult verification);
CardResult VerifyPinAndJournal(CardChannel& card, Role role, ByteView pin);

// Whose retry counters show used tries, as far as the card tells. A login resets them, so it asks
// first.
using UsedTries = PerRole<bool>;
UsedTries ProbeRetryCounters(CardChannel& card);

// After a login: records used tries that the journal does not explain, then moves the
// authentication journal over. Never fails.
void SettleJournal(CardChannel& card, UsedTries usedTries);

// The records that ReadJournal's selector asks for, in the current DF.
Bytes CollectJournal(CardChannel& card, uint8_t selector);

}  // namespace tolven
