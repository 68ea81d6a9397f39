// A host in small: makes a GOST 2012 key on a software token, gets a certificate for it, signs a
// file and verifies the signature.
//
//   sign_file LIBRARY FILE FOLDER

#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

// Not public: the tests' loader, and their reader with the software card in it. A host of its own
// reaches that card through softcard/softcard.h.
#include "host/module.h"
#include "host/reader.h"
#include "throw_away_ca.h"
#include "tolven/tolven.h"

namespace {

using namespace tolven;
using Bytes = std::vector<uint8_t>;
using Path = std::filesystem::path;

// A real host asks its user for these.
constexpr std::array<uint8_t, 8> kSoPin = {'8', '7', '6', '5', '4', '3', '2', '1'};
constexpr std::array<uint8_t, 8> kUserPin = {'d', 'e', 'm', 'o', '-', 'p', 'i', 'n'};

// An equal CKA_ID is what ties the two keys and the certificate together.
constexpr uint8_t kKeyId[] = {'d', 'e', 'm', 'o'};

void Check(CK_RV rv, const char* slot) {
  if (rv == CKR_OK) return;
  std::ostringstream message;
  message << slot << " returned 0x" << std::hex << rv;
  throw std::runtime_error(message.str());
}

uint32_t Length(const auto& range) { return static_cast<uint32_t>(std::size(range)); }

// The module only reads the templates from which it makes objects.
CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const void* value, uint32_t length) {
  return {type, const_cast<void*>(value), length};
}

template <typename T>
CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const T& value) {
  return Attribute(type, &value, sizeof value);
}

// The first call asks for the length and the second for the bytes.
Bytes CallTwice(const char* slot, const auto& call) {
  uint32_t length = 0;
  Check(call(nullptr, &length), slot);
  Bytes output(length);
  Check(call(output.data(), &length), slot);
  output.resize(length);
  return output;
}

// What a host keeps for each token: the context, the login and the profile.
class Token {
 public:
  // A real host puts its own transmit callback into the context, as docs/writing-a-host.md shows.
  Token(const EntryTable& slots, const CardContext& context) : slots_(slots), context_(context) {}
  Token(const Token&) = delete;
  ~Token() {
    if (context_.tokenCache != nullptr) context_.tokenCache->release(context_.tokenCache);
  }

  void Initialise() {
    const uint8_t label[] = "Demo token                      ";
    Check(slots_.initToken(&context_, kSoPin.data(), Length(kSoPin), label), "InitToken");
    profileBytes_ = CallTwice("GetTokenProfile", [&](uint8_t* output, uint32_t* length) {
      return slots_.getTokenProfile(&context_, output, length);
    });
    const uint8_t* end = profileBytes_.data() + profileBytes_.size();
    profile_ = {profileBytes_.data(), end, end};
  }

  // The host remembers the login, so that the module can repeat it when the card has forgotten.
  void Login(uint8_t userType, std::span<const uint8_t> pin) {
    Check(slots_.login(&context_, &profile_, pin.data(), Length(pin), userType), "Login");
    session_.userType = userType;
    session_.pinLength = Length(pin);
    std::ranges::copy(pin, session_.pin);
    context_.hostLoggedIn = 1;
  }

  void Logout() {
    Check(slots_.logout(&context_, nullptr), "Logout");
    session_ = {};
    session_.userType = kUserTypeNone;
    context_.hostLoggedIn = 0;
  }

  void SetUserPin(std::span<const uint8_t> pin) {
    Check(slots_.initPIN(&context_, &session_, &profile_, pin.data(), Length(pin)), "InitPIN");
  }

  // Without parameters in the templates the key is one of 2012. Returns the public half.
  ObjectHandle GenerateKeyPair() {
    const CK_MECHANISM mechanism = {CKM_GOSTR3410_KEY_PAIR_GEN, nullptr, 0};
    const CK_ATTRIBUTE publicHalf[] = {Attribute(CKA_TOKEN, CK_TRUE), Attribute(CKA_ID, kKeyId)};
    // As CKA_PRIVATE, the key shows up in the searches of the user's session alone.
    const CK_ATTRIBUTE privateHalf[] = {Attribute(CKA_TOKEN, CK_TRUE),
                                        Attribute(CKA_PRIVATE, CK_TRUE), Attribute(CKA_ID, kKeyId)};
    // Unlike CreateObject, this slot needs all four outputs.
    ObjectHandle publicKey{};
    ObjectHandle privateKey{};
    CreatedObjectInfo publicInfo{};
    CreatedObjectInfo privateInfo{};
    Check(slots_.generateKeyPair(&context_, &session_, &profile_, publicHalf, Length(publicHalf),
                                 privateHalf, Length(privateHalf), &mechanism, &publicKey,
                                 &privateKey, &publicInfo, &privateInfo),
          "GenerateKeyPair");
    return publicKey;
  }

  Bytes RequestCertificate(const ObjectHandle& publicKey) {
    const char subject[] = "CN\0Demo signer\0C\0RU";
    return CallTwice("CreateCertificateRequest", [&](uint8_t* output, uint32_t* length) {
      return slots_.createCertificateRequest(&context_, &session_, &profile_, &publicKey, nullptr,
                                             subject, 2, output, length, nullptr, 0, nullptr, 0, 0);
    });
  }

  // Only the security officer may import a trusted one.
  ObjectHandle ImportCertificate(const Bytes& der, CK_BBOOL trusted) {
    std::vector<CK_ATTRIBUTE> attributes = {
        Attribute(CKA_CLASS, CKO_CERTIFICATE), Attribute(CKA_CERTIFICATE_TYPE, CKC_X_509),
        Attribute(CKA_TOKEN, CK_TRUE), Attribute(CKA_VALUE, der.data(), Length(der)),
        trusted ? Attribute(CKA_TRUSTED, CK_TRUE) : Attribute(CKA_ID, kKeyId)};
    ObjectHandle handle{};
    Check(slots_.createObject(&context_, &session_, &profile_, attributes.data(),
                              Length(attributes), &handle, nullptr),
          "CreateObject");
    return handle;
  }

  Bytes Sign(const Bytes& data, const ObjectHandle& certificate) {
    return CallTwice("SignPkcs7", [&](uint8_t* output, uint32_t* length) {
      return slots_.signPkcs7(&context_, &session_, &profile_, data.data(), Length(data),
                              &certificate, output, length, nullptr, nullptr, 0, kPkcs7Detached);
    });
  }

  void Verify(const Bytes& data, const Bytes& signature) {
    Check(slots_.verifyPkcs7WithCrls(&context_, &session_, signature.data(), Length(signature),
                                     data.data(), Length(data), nullptr, nullptr, 0,
                                     /*skipRevocation=*/1),
          "VerifyPkcs7WithCrls");
  }

 private:
  const EntryTable& slots_;
  CardContext context_;
  SessionRecord session_{};
  Bytes profileBytes_;
  ByteVector profile_{};
};

Bytes ReadFile(const Path& path) {
  if (std::filesystem::file_size(path) > INT32_MAX) throw std::runtime_error("the file is too big");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), {}};
}

void WritePem(const Path& path, const char* kind, const Bytes& der) {
  const std::shared_ptr<BIO> file(BIO_new_file(path.string().c_str(), "w"), BIO_free);
  if (!file ||
      PEM_write_bio(file.get(), kind, "", der.data(), static_cast<long>(der.size())) <= 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

void SignFile(const std::string& library, const Path& path, const Path& folder) {
  const Bytes data = ReadFile(path);
  const sim::Module module(library);
  sim::Reader reader(softcard::Card(kSoPin, /*capability=*/3, /*memoryBytes=*/72 * 1024));
  Token token(module.slots(), reader.NewContext());
  ThrowAwayCa authority;

  token.Initialise();
  std::cout << "Initialised a software token.\n";

  token.Login(kUserTypeSecurityOfficer, kSoPin);
  token.SetUserPin(kUserPin);
  token.ImportCertificate(authority.certificate(), /*trusted=*/CK_TRUE);
  token.Logout();
  std::cout << "Set the user's PIN, and made the token trust a throw-away CA.\n";

  token.Login(kUserTypeUser, kUserPin);
  const ObjectHandle publicKey = token.GenerateKeyPair();
  std::cout << "Generated a GOST R 34.10-2012 key on the token.\n";

  const Bytes request = token.RequestCertificate(publicKey);
  std::cout << "Made a certificate request.\n";

  const Bytes issued = authority.Issue(request);
  std::cout << "The CA issued the certificate.\n";

  const ObjectHandle certificate = token.ImportCertificate(issued, /*trusted=*/CK_FALSE);
  std::cout << "Imported the certificate.\n";

  const Bytes signature = token.Sign(data, certificate);
  std::cout << "Signed " << path.string() << " (" << data.size() << " bytes).\n";

  token.Verify(data, signature);
  std::cout << "Verified the signature and its chain.\n";
  token.Logout();

  WritePem(folder / "signature.pem", "PKCS7", signature);
  WritePem(folder / "signer.pem", "CERTIFICATE", issued);
  WritePem(folder / "ca.pem", "CERTIFICATE", authority.certificate());
  std::cout << "Left signature.pem, signer.pem and ca.pem in " << folder.string() << ".\n";
}

}  // namespace

int main(int count, char** arguments) {
  try {
    if (count != 4) throw std::runtime_error("the arguments are LIBRARY FILE FOLDER");
    SignFile(arguments[1], arguments[2], arguments[3]);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "sign_file: " << error.what() << '\n';
    return 1;
  }
}
