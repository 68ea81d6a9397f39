// The header file of another CSP's container in the newer layout: a name and up to two key blocks.
#pragma once

#include "base/attribute_template.h"

namespace tolven {

std::optional<ByteView> FindContainerName(ByteView header);
std::optional<ByteView> FindKeyBlock(ByteView header, uint8_t key);
std::optional<ByteView> FindKeyCertificate(ByteView keyBlock);

// One key of a container. It points into the header.
class ContainerKey {
 public:
  // Fails the call when the block is malformed.
  ContainerKey(ByteView header, ByteView keyBlock);

  bool HasCertificate() const { return !certificate_.empty(); }

  // What a KeyNumberHandle says of the key.
  uint8_t HandleFlags() const;

  // Of the certificate, the public key or the private key.
  AttributeList Attributes(CK_OBJECT_CLASS objectClass) const;

 private:
  void ReadKeyParameters(ByteView keyBlock);
  void ReadKeyUsage(ByteView keyBlock);
  void AddCertificate(AttributeList& attributes) const;
  void AddKey(AttributeList& attributes, bool isPublic) const;

  ByteView certificate_;
  SecureBytes label_;
  Bytes publicKey_;
  ByteView gostR3410Params_;
  ByteView gostR3411Params_;
  bool exchange_ = false;
  bool derive_ = false;
};

}  // namespace tolven
