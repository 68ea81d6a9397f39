// Pseudo-commands that the reader answers itself.
#pragma once

#include "card/card_channel.h"

namespace tolven {

// Tells the reader that a private key travels from one applet to the other, for as long as it
// lives. Nothing depends on the reader's answers.
class KeyTransferNotice {
 public:
  explicit KeyTransferNotice(CardChannel& card);
  KeyTransferNotice(const KeyTransferNotice&) = delete;
  ~KeyTransferNotice();

 private:
  CardChannel& card_;
};

// A secure reader shows the data to the user and returns its own digest of them, which must equal
// `digest`. kCancelled when the user refuses; kOk at once with any other reader.
CardResult ConfirmDigestOnSecureReader(CardChannel& card, CK_MECHANISM_TYPE digestMechanism,
                                       ByteView data, ByteView digest);

}  // namespace tolven
