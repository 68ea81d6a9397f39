// What hosts do with a token, as one table for all that tries the module under bad conditions.
#pragma once

#include "scenarios/stage.h"

namespace tolven::test {

// The first result that is not CKR_OK, or all that the slots put out.
using Output = sim::Result<Bytes>;

struct Scenario {
  std::string name;
  std::function<Output(Stage&)> play;
  Setting setting = Setting::kFull;
  uint8_t userType = kUserTypeUser;
  CK_RV result = CKR_OK;
  // How many of the objects on the card it changes or destroys.
  size_t touches = 0;
  bool erasesToken = false;
};

const std::vector<Scenario>& Scenarios();

}  // namespace tolven::test
