// Whole errands on the second applet. Each ends, however it goes, with the main applet selected and
// the master file current; a failure fails the call.
#pragma once

#include "card/second_applet_commands.h"

namespace tolven {

// The time during which the second applet is selected.
class SecondAppletVisit {
 public:
  explicit SecondAppletVisit(CardChannel& card);
  SecondAppletVisit(const SecondAppletVisit&) = delete;
  ~SecondAppletVisit();

  // False on a card without the applet.
  bool HasApplet() const { return Found(selection_); }

  // The applet forgets who is verified whenever it is deselected. A presentation that could spend
  // the applet's last try first proves the credential on the main applet, which is then current for
  // a moment.
  void PresentCredential(const SessionRecord& session) { PresentCredential(CredentialOf(session)); }
  // The same for a credential that no session holds yet, such as the one that a login has just
  // proved. Without one nothing is presented.
  void PresentCredential(const std::optional<Credential>& credential);

  // Returns to the main applet where the caller has to know that this worked.
  void Leave();

  CardChannel& card() const { return card_; }

 private:
  void ProveOnMainApplet(const Credential& credential);

  CardChannel& card_;
  CardResult selection_;
  bool away_;
};

// Fails the call on a card without the applet.
Capability GetSecondAppletCapability(CardChannel& card);

// ---- Credentials. These do nothing on a card without the applet ----

// Deletes all keys and fingers and sets the user PIN.
void ResetSecondApplet(CardChannel& card, const CardPin& soPin, const CardPin& userPin,
                       uint8_t userTries);
// These two fail only where the applet may not have taken the PIN. Once it has, they return even
// when the main applet could not be selected again at once, which the visit then tries again.
void InitPinOnSecondApplet(CardChannel& card, const SessionRecord& soSession, const CardPin& pin);
// Where the answer to the change is lost, this one asks the applet which PIN it holds where that
// cannot cost the last try, and fails where the old PIN holds or where the applet cannot tell.
void SetPinOnSecondApplet(CardChannel& card, Role role, const CardPin& oldPin,
                          const CardPin& newPin);
void WriteFingerTemplateOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                       uint8_t finger, ByteView fingerTemplate, uint8_t tries);

// ---- Deletion. These too do nothing without the applet ----

// A key that the applet does not have counts as deleted.
void DeleteKeyPairOnSecondApplet(CardChannel& card, const SessionRecord& session, KeyReference key);
// The same under a credential that is not a session's yet.
void DeleteKeyPairOnSecondAppletAs(CardChannel& card, const std::optional<Credential>& credential,
                                   KeyReference key);
void DeleteSecretKeyOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                   KeyReference key);
// Lets the applet drop its non-token secret keys; its key pairs stay. Never fails: says whether
// the applet has answered that it did, or is certainly not there to hold any.
bool NotifySecondAppletOfPurge(CardChannel& card);

// ---- Keys. These end a visit that the caller has begun to learn whether the applet is there ----

GostKeyPair GenerateKeyPairOnSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                          KeyReference key, uint8_t curve, bool signs);
void ImportPrivateKeyOnSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                    KeyReference key, uint8_t curve, ByteView value);
SecureBytes ReadKeyValueFromSecondApplet(SecondAppletVisit& visit, const SessionRecord& session,
                                         KeyReference key);

struct Derivation {
  KeyAgreement agreement;  // its S-boxes are chosen here, from `paramSet`
  CipherParamSet paramSet;
  KeyReference newKey;
  bool token;
  bool extractable;
};

// An applet without capability cannot use the key that it derives, and returns its value.
SecureBytes DeriveKeyOnSecondApplet(CardChannel& card, const SessionRecord& session,
                                    Capability capability, Derivation derivation);

}  // namespace tolven
