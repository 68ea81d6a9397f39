// The templates of CREATE FILE, one for each kind of file that the module makes.
#pragma once

#include "card/file_system.h"

namespace tolven {

// Who may do something: a verified reference, or any reference of a rule in the rules file.
enum Access : uint8_t {
  kAlways = 0x00,
  kAnyLogin = 0x10,
  kUser = 0x12,  // by PIN or by finger
  kSoOrDerivedKey = 0x14,
  kSecurityOfficer = kSoPinReference,
  kDerivedKey = kPinDerivedKeyReference,
  kNever = 0xFF,
};

// The byte of a file's access rules that guards each right, counting from 1: the same place means
// the same right for every kind of file that has it.
enum class FileRight : uint8_t { kDelete = 3, kReadOrUse = 4, kUpdate = 5, kAppend = 6 };

// Who may exercise `right` on a file that the card described so. A file whose rules do not bind yet
// is open to all, and a rule that the card does not state guards nothing.
Access AccessTo(const FileInfo& file, FileRight right);

struct FileAccess {
  Access remove = kNever;
  Access read = kAlways;
  Access update = kNever;  // for record files also append
};

struct PinAccess {
  Access change;
  Access unblock;
};

struct Fcp {
  static Fcp Transparent(FileId id, size_t size, FileAccess access,
                         LifeCycle lifeCycle = LifeCycle::kActivated);
  // The minidriver's own files state their size in one byte.
  static Fcp SmallTransparent(FileId id, uint8_t size, FileAccess access, LifeCycle lifeCycle);

  // Room for `count` object records.
  static Fcp Records(FileId id, size_t count, FileAccess access);
  static Fcp AuthenticationJournal(size_t records);
  static Fcp TokenLifeJournal(size_t records);
  static Fcp SecurityRules(size_t size);

  static Fcp ApplicationDf();
  static Fcp TrustedCertificateDf();
  static Fcp MinidriverDf();

  static Fcp Pin(FileId id, KeyReference reference, uint8_t tries, PinAccess access);
  static Fcp PinDerivedKey(uint8_t tries);
  static Fcp Finger(uint8_t finger, uint8_t tries);
  static Fcp KeyPair(FileId id, KeyAlgorithm algorithm, KeyReference reference, uint8_t parameter);
  // Only GOST 28147-89 keys have a parameter.
  static Fcp SecretKey(FileId id, KeyAlgorithm algorithm, KeyReference reference,
                       std::optional<uint8_t> parameter);

  SecureBytes bytes;
};

inline constexpr size_t kObjectRecordSize = 255;

// Every reference by which the user can log in: the PIN, the ten fingers and the finger PIN.
Bytes UserReferences();

// Those of the officer and the user, any one of which opens the journals.
Bytes JournalReaders();

// What the rules file of the application DF lists for its rules kAnyLogin, kUser and
// kSoOrDerivedKey. Only its fingerprint variant lists the fingers, and so lets them pass.
struct SecurityRules {
  Bytes anyLogin;
  Bytes user;
  Bytes officer;

  // The file's size, which tells the variants apart.
  size_t FileSize() const;
};

SecurityRules SecurityRulesFor(bool fingers);

}  // namespace tolven
