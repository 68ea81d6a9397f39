// Keys that live in the token cache only. Their handles count from 1, and a free place is used
// again.
#pragma once

#include "token/token_cache.h"

namespace tolven {

// CKR_DEVICE_MEMORY when all 255 places are taken.
ObjectHandle CreateSessionObject(CardContext& context, CK_OBJECT_CLASS objectClass,
                                 AttributeTemplate attributes);

// The place that the handle names, free or not; null when there is none.
SessionObject* FindSessionPlace(const CardContext& context, uint8_t index);

// Fails the call unless the handle names a living object.
SessionObject& GetSessionObject(const CardContext& context, const ObjectHandle& handle);

bool IsPrivate(const SessionObject& object);

// Whether the value must stay out of every list of its attributes. A public key's never does.
bool IsSensitive(const SessionObject& object);

// ---- Slots ----

void DestroySessionObjects(CardContext* context, const void*, const HandleVectors* handles);

}  // namespace tolven
