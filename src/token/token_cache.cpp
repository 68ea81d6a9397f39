#include "token/token_cache.h"

namespace tolven {
namespace {

void ReleaseTokenCache(TokenCacheHead* cache) { delete static_cast<TokenCache*>(cache); }

}  // namespace

TokenCache& GetOrCreateTokenCache(CardContext& context) {
  if (context.tokenCache == nullptr) {
    context.tokenCache = new TokenCache();
    context.tokenCache->release = ReleaseTokenCache;
  }
  return *FindTokenCache(context);
}

}  // namespace tolven
