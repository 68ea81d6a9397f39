#include "softcard/key_commands.h"

#include <optional>
#include <utility>

#include "softcard/curve.h"
#include "softcard/rsa.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

KeyFile& OpenPair(FileSystem& files, const Path& path, Operation operation) {
  Require(files.BodyOf<KeyFile>(path).IsPair(), StatusWord::kWrongFileStructure);
  return files.Open<KeyFile>(path, operation);
}

}  // namespace

Bytes LoadPrivateKey(FileSystem& files, Command& command) {
  KeyFile& key = OpenPair(files, files.LocateKey(command.p2), Operation::kLoad);
  if (std::optional<Bytes> secret = command.JoinPieces()) {
    Require(secret->size() == key.Traits().secretSize, StatusWord::kWrongLength);
    key.secret = std::move(*secret);
  }
  return {};
}

Bytes LoadPublicKey(FileSystem& files, const Command& command) {
  KeyFile& key = OpenPair(files, files.LocateKey(command.p2), Operation::kLoad);
  command.ExpectData(key.Traits().publicKeySize);
  key.publicKey = command.data;
  return {};
}

Bytes GenerateKeyPair(FileSystem& files, const Command& command) {
  command.ExpectNothing();
  KeyFile& key = OpenPair(files, files.CurrentFile(), Operation::kLoad);
  Require(command.p2 == key.reference, StatusWord::kReferenceNotFound);
  if (key.Family() == KeyFamily::kRsaPair) {
    RsaKey generated = GenerateRsaKey(key.Traits().publicKeySize, key.PublicExponent());
    key.secret = std::move(generated.privatePart);
    key.publicKey = std::move(generated.modulus);
  } else {
    key.secret = GeneratePrivateKey(key.KeyCurve());
    key.publicKey = PublicKeyOf(key.KeyCurve(), key.secret);
  }
  return {};
}

Bytes ReadPublicKey(FileSystem& files, const Command& command) {
  Require(command.p2 == 0, StatusWord::kWrongParameters);
  const KeyFile& key = OpenPair(files, files.CurrentFile(), Operation::kUsePublicKey);
  Require(!key.publicKey.empty(), StatusWord::kConditionsNotMet);
  command.ExpectLe(key.publicKey.size());
  return key.publicKey;
}

}  // namespace softcard
