// A private key of OpenSSL's, taken apart into the attributes of its two objects.
#pragma once

#include "base/attribute_template.h"
#include "gost/openssl.h"

namespace tolven {

// What is particular to each half, in the hosts' byte order, without CKA_KEY_TYPE.
struct KeyParts {
  CK_KEY_TYPE keyType;
  AttributeList publicParts;
  AttributeList privateParts;
};

// A type, curve or size that the card does not have fails the call.
KeyParts ExtractKeyParts(const EVP_PKEY& key);

}  // namespace tolven
