// All that a user has on a card, as it is found after the card has been put back into the reader.
#pragma once

#include <map>

#include "scenarios/stage.h"

namespace tolven::test {

// Among a key's attributes: what came of using it, and of a key agreement with it.
inline constexpr CK_ATTRIBUTE_TYPE kKeyAtWork = 0xFFFF0001;
inline constexpr CK_ATTRIBUTE_TYPE kKeyInAgreement = 0xFFFF0002;

struct Picture {
  // `pristine` is the card as it was at first. It knows the public halves that this one has lost.
  Picture(const softcard::Card& card, Stage& pristine);

  // Leaves out the keys that the card has made up, which differ from run to run.
  Picture WithoutGeneratedKeys() const;

  // Of the user and the security officer, as far as they are among the known ones.
  std::array<std::string_view, 2> mainAppletPins, secondAppletPins;
  // Record files as one run of bytes; directories and key files empty. Times are left out.
  std::map<softcard::Path, Bytes> files;
  CK_RV listing;
  // By the hexadecimal digits of the handle.
  std::map<std::string, Template> objects;
};

}  // namespace tolven::test
