// Digests, all computed on the host.
#pragma once

#include "card/card_channel.h"
#include "gost/engine.h"

namespace tolven {

// GOST R 34.11-94 goes with keys of 2001, and GOST R 34.11-2012 with those of 2012.
Digest256 DigestGost(GostStandard standard, ByteView data);

// The same, once a secure reader, if the card is in one, has shown the data and the user has
// confirmed them. A refusal is CKR_FUNCTION_CANCELED.
Digest256 DigestGostConfirmed(CardChannel& card, GostStandard standard, ByteView data);

// ---- Slots ----

void DigestInit(CardContext*, const SessionRecord*, const ByteVector*,
                const CK_MECHANISM* mechanism, OperationState* state);
void Digest(CardContext* context, const SessionRecord*, const ByteVector*, const uint8_t* data,
            uint32_t dataLength, uint8_t* output, uint32_t* outputLength, OperationState* state,
            CK_MECHANISM_TYPE mechanism);

}  // namespace tolven
