// All that the module remembers between calls. It hangs in the host's CardContext.
#pragma once

#include <optional>

#include "base/attribute_template.h"
#include "token/pin_records.h"

namespace tolven {

// A key that lives in the host's process only. One without attributes is a free place.
struct SessionObject {
  AttributeTemplate attributes;
  CK_OBJECT_CLASS objectClass;
};

struct TokenCache : TokenCacheHead {
  std::vector<SessionObject> sessionObjects;
  std::optional<PinPolicy> pinPolicy;
  std::optional<PinChangeRecord> pinChangeRecord;  // as last read; every check reads it again
  bool loggedIn = false;
  uint8_t pinChangeCounter = 0;   // of the role that is logged in, as it was at login
  std::optional<Role> loginRole;  // whose counter that is; nothing before the first login
  bool mustRelogin = false;       // the security officer's PIN is too old to work with
  // A protected call refused the session: later ones refuse it at once, so that a stale
  // credential spends no more tries, until a login through this context.
  bool sessionRefused = false;
  bool refusedForOldSoPin = false;  // and only for mustRelogin, which a change of that PIN lifts
};

// Null until something had to be remembered.
inline TokenCache* FindTokenCache(const CardContext& context) {
  return static_cast<TokenCache*>(context.tokenCache);
}

TokenCache& GetOrCreateTokenCache(CardContext& context);

}  // namespace tolven
