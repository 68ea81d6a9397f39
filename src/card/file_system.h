// The card's directories, fixed files and references.
#pragma once

#include "card/fcp.h"
#include "tolven/records.h"

namespace tolven {

inline constexpr FileId kMasterFile = 0x3F00;
inline constexpr FileId kNoFile = 0xFFFF;

// In the master file. What lies here, beside the application DF, survives token initialisation.
inline constexpr FileId kTokenDf = 0x8F01;
inline constexpr FileId kSoPinFile = 0x0001;
inline constexpr FileId kCapabilityFile = 0x0006;
inline constexpr FileId kAuthenticationJournal = 0x0007;
inline constexpr FileId kTokenLifeJournal = 0x0008;
constexpr FileId DataFile(uint8_t number) { return 0x0100 | number; }

// In the token DF.
inline constexpr FileId kApplicationDf = 0x7F01;
inline constexpr FileId kUserPinFile = 0x0002;
inline constexpr FileId kPinDerivedKeyFile = 0x0003;
inline constexpr FileId kPinPolicyFile = 0x3001;
inline constexpr FileId kPinChangeFile = 0x3002;
inline constexpr FileId kPrivateKeyFile = 0x5000;
inline constexpr FileId kPublicKeyFile = 0x5001;
inline constexpr FileId kSecretKeyFile = 0x5003;
inline constexpr FileId kCertificateFile = 0x5004;
inline constexpr FileId kTrustedCertificateFile = 0x5005;
inline constexpr FileId kDataObjectFile = 0x5007;
inline constexpr FileId kAuthenticationObjectFile = 0x5008;
inline constexpr FileId kObjectDirectoryFile = 0x5031;
inline constexpr FileId kTokenInfoFile = 0x5032;
inline constexpr FileId kTokenProfileFile = 0x50E1;
inline constexpr FileId kSecurityRulesFile = 0x50E2;
inline constexpr FileId kTrustedCertificateDf = 0x6F01;
inline constexpr FileId kMinidriverDirectoryFile = 0x7000;  // the minidriver DF has one too
inline constexpr FileId kCardIdFile = 0x70FD;
inline constexpr FileId kCardCacheFile = 0x70FE;

// In the application DF.
inline constexpr FileId kMinidriverDf = 0x7001;
inline constexpr FileId kContainerMapFile = 0x70FD;

// How commands name a PIN, a finger or a key.
using KeyReference = uint8_t;

inline constexpr KeyReference kSelectedKeyFile = 0x00;
inline constexpr KeyReference kSoPinReference = 0x81;
inline constexpr KeyReference kUserPinReference = 0x83;
inline constexpr KeyReference kPinDerivedKeyReference = 0x85;

// Fingers count from 1. Number 0 is a PIN object whose value nobody knows.
inline constexpr uint8_t kFingerCount = 10;
constexpr KeyReference FingerReference(uint8_t finger) { return LowByte(0xA0u + finger); }
constexpr FileId FingerFile(uint8_t finger) { return 0x1000 | finger; }

enum class Role { kSecurityOfficer, kUser };

constexpr Role RoleOf(uint8_t userType) {
  return userType == kUserTypeSecurityOfficer ? Role::kSecurityOfficer : Role::kUser;
}

constexpr KeyReference PinReference(Role role) {
  return role == Role::kUser ? kUserPinReference : kSoPinReference;
}

}  // namespace tolven
