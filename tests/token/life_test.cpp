#include "support/test_token.h"

namespace tolven::test {
namespace {

TEST(TokenLife, AFreshCardIsInitialisedAndTheUserLogsIn) {
  UserToken token;
  EXPECT_TRUE(token.host.GetTokenInfo()->flags & CKF_TOKEN_INITIALIZED);
}

}  // namespace
}  // namespace tolven::test
