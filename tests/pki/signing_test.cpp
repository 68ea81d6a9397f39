/*
 * Checks how the module signs documents: which key it finds for a certificate, what a secure
 * reader shows, how output lengths are told and which errors are returned. Most results are
 * verified again by the module or decoded with OpenSSL. The Streaming fixture covers signing block
 * after block, where the module fetches each block through Read and hands its signature to Write.
 * Both callbacks share the fixture through their context pointer, and the number of results
 * decides which block is read next.
 */
#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <thread>

#include "pki/pki_test.h"

namespace tolven::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Signing = PkiTest;

TEST_F(Signing, EveryKindOfKeySignsAttachedAndDetached) {
  for (const KeyType type : {KeyType::kRsa1024, KeyType::kRsa2048, KeyType::kP256,
                             KeyType::kGost2001, KeyType::kGost2012}) {
    // A separate id for each type lets the module find the right key among those already on the
    // token.
    const std::string id = std::to_string(static_cast<int>(type));
    SCOPED_TRACE(id);
    const Signer signer = MakeSigner(host, type, root, {}, id);
    // Sets every flag except the one for detaching, so none of the others may cause the content to
    // be left out.
    const Bytes attached = *SignPkcs7(host, signer.certificate, document, {~kPkcs7Detached});
    const Bytes detached = *SignPkcs7(host, signer.certificate, document, {kPkcs7Detached});
    EXPECT_THAT(attached, Holds(HexOf(document)));
    EXPECT_EQ(VerifySignature(host, attached), CKR_OK);
    EXPECT_EQ(VerifySignature(host, detached, document), CKR_OK);
    EXPECT_EQ(VerifySignature(host, detached), CKR_SIGNATURE_INVALID);
    EXPECT_EQ(VerifySignature(host, detached, Text("Pay 900 roubles.")), CKR_SIGNATURE_INVALID);
  }
}

TEST_F(Signing, ASecureReaderShowsTheDocumentAndThenTheSignedAttributes) {
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  reader.MakeSecure(sim::Display::kConfirms);
  // Drops the exchanges made while the signer was prepared, so that the commands examined below
  // come from signing.
  reader.TakeLog();
  const auto message =
      FromDer(d2i_PKCS7, PKCS7_free, *SignPkcs7(host, signer.certificate, document));
  EXPECT_THAT(TakeCommands(), testing::Contains(testing::EndsWith(HexOf(document))));
  // 0x31 is the DER tag of a SET, the form in which signed attributes are signed.
  EXPECT_EQ(reader.shown.at(0), 0x31);

  const auto* attributes = sk_PKCS7_SIGNER_INFO_value(message->d.sign->signer_info, 0)->auth_attr;
  std::vector<int> types;
  for (int i = 0; i < X509at_get_attr_count(attributes); ++i) {
    types.push_back(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(X509at_get_attr(attributes, i))));
  }
  // The order matters too: DER sorts the members of a SET by their encoding, which here puts
  // shorter attributes first.
  EXPECT_THAT(types, ElementsAre(NID_pkcs9_contentType, NID_pkcs9_signingTime,
                                 NID_pkcs9_messageDigest, NID_id_smime_aa_signingCertificateV2));

  reader.MakeSecure(sim::Display::kRefuses);
  EXPECT_EQ(SignPkcs7(host, signer.certificate, document).rv, CKR_FUNCTION_CANCELED);
}

TEST_F(Signing, FurtherCertificatesFollowTheSignersWhereverTheyLie) {
  const Authority other("Other");
  const Signer signer = MakeSigner(host, KeyType::kGost2001, root);
  const SignOptions options = {.further = {TrustCertificate(host, root.Certificate()),
                                           StoreCertificate(host, other.Certificate())}};
  // The three certificates must stand directly one after another, the signer's first and the
  // others in the order given.
  EXPECT_THAT(*SignPkcs7(host, signer.certificate, document, options),
              Holds(HexOf(signer.der) + HexOf(root.Certificate()) + HexOf(other.Certificate())));
}

TEST_F(Signing, AnEmptyIdFindsAKeyOnlyWhileThereIsNoChoice) {
  const Signer first = MakeSigner(host, KeyType::kP256, root, {}, "");
  EXPECT_EQ(VerifySignature(host, *SignPkcs7(host, first.certificate, document)), CKR_OK);
  const Signer second = MakeSigner(host, KeyType::kP256, root, {}, "");
  // Two private keys now have an empty id, so the certificate no longer points to one of them.
  // Naming the key in the options settles it.
  EXPECT_EQ(SignPkcs7(host, second.certificate, document).rv, CKR_OBJECT_HANDLE_INVALID);
  const SignOptions named = {.privateKey = &second.keys.privateKey};
  EXPECT_EQ(VerifySignature(host, *SignPkcs7(host, second.certificate, document, named)), CKR_OK);
}

TEST_F(Signing, SaysWhatStandsInTheWay) {
  const auto sign = [&](const ObjectHandle& certificate, const ObjectHandle* key = nullptr) {
    return SignPkcs7(host, certificate, document, {.privateKey = key}).rv;
  };
  // A certificate that becomes valid in an hour may already sign, whereas one that expired an hour
  // ago may not.
  const Signer early = MakeSigner(host, KeyType::kGost2012, root, {.notBefore = kHour}, "early");
  const Signer late = MakeSigner(host, KeyType::kP256, root, {.notAfter = -kHour}, "late");
  const sim::KeyPair retired = MakeKeyPair(host, KeyType::kGost2012, {{CKA_END_DATE, "20200101"}});
  EXPECT_EQ(sign(early.certificate), CKR_OK);
  EXPECT_EQ(sign(late.certificate), 0x80000600);
  EXPECT_EQ(sign(early.certificate, &retired.privateKey), CKR_FUNCTION_FAILED);
  // The handle exists but denotes a public key, which gives another error than the unknown handle
  // below.
  EXPECT_EQ(sign(early.keys.publicKey), CKR_FUNCTION_FAILED);
  EXPECT_EQ(sign({1, {0x12, 0x34}}), CKR_OBJECT_HANDLE_INVALID);
  // The certificate is the same as before, but stored under an id that no key has.
  EXPECT_EQ(sign(StoreCertificate(host, early.der, {{CKA_ID, "none"}})), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(SignPkcs7(host, early.certificate, {}).rv, CKR_ARGUMENTS_BAD);
  // Must come last, since signing needs the login.
  host.Logout();
  EXPECT_EQ(sign(early.certificate), CKR_USER_NOT_LOGGED_IN);
}

TEST_F(Signing, TellsTheLengthOfItsOutput) {
  for (const auto& [type, id] : {std::pair{KeyType::kRsa1024, "rsa"}, {KeyType::kP256, "ec"}}) {
    const Signer signer = MakeSigner(host, type, root, {}, id);
    Bytes output = *SignPkcs7(host, signer.certificate, document);
    // The length of an ECDSA signature varies from one to the next, so the length told includes
    // about 100 bytes of reserve. An RSA signature has a fixed length, and with a margin of zero
    // the comparison below is exact.
    const double margin = type == KeyType::kP256 ? 100 : 0;
    // A short buffer and a missing one report the same length, but only the short one is an error.
    for (uint8_t* buffer : {output.data(), static_cast<uint8_t*>(nullptr)}) {
      uint32_t length = 10;
      EXPECT_EQ(SignInto(host, signer.certificate, document, {}, buffer, &length),
                buffer ? CKR_BUFFER_TOO_SMALL : CKR_OK);
      EXPECT_NEAR(length, Length(output) + margin, margin / 10);
    }
  }
}

TEST_F(Signing, IsNotDisturbedByOldErrorsOfOpenSsl) {
  TrustCertificate(host, root.Certificate());
  // Leaves the traces of a failed parse and an invented lack of memory in OpenSSL's error queue. A
  // module that took an old entry for its own would fail in the next step.
  const auto litter = [&] {
    EXPECT_EQ(VerifySignature(host, Text("garbage")), CKR_DATA_INVALID);
    ERR_raise(ERR_LIB_X509, ERR_R_MALLOC_FAILURE);
  };
  litter();
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  litter();
  const Bytes signature = *SignPkcs7(host, signer.certificate, document);
  litter();
  EXPECT_EQ(VerifyWithCrls(host, signature, {}, {{root.Crl()}}), CKR_OK);
}

struct Streaming : PkiTest {
  static constexpr CK_RV kEnd = 5;

  // The count of results serves as the index of the next block, so it relies on one Write after
  // each Read. With three blocks, the fourth call finds three results and returns kEnd. The
  // pointer handed out stays valid because blocks does not change during a stream.
  static uint32_t Read(void* context, const uint8_t** block, uint32_t* length) {
    Streaming& test = *static_cast<Streaming*>(context);
    if (test.results.size() == test.blocks.size()) return kEnd;
    test.beforeBlock();
    *block = test.blocks[test.results.size()].data();
    *length = Length(test.blocks[test.results.size()]);
    return 0;
  }

  // A missing signature and a failure status have to go together. The copy spans signature to
  // signature + length, so a failed block must come with length zero. Storing the result is what
  // moves Read on to the next block.
  static uint32_t Write(void* context, const uint8_t* signature, uint32_t length, CK_RV status) {
    EXPECT_EQ(signature == nullptr, status != CKR_OK);
    Streaming& test = *static_cast<Streaming*>(context);
    test.results.push_back({status, Bytes(signature, signature + length)});
    return test.writeResult;
  }

  // No keep-alive may follow, however the stream has ended.
  CK_RV Stream() {
    // Document and output are empty because the blocks come from Read and the signatures go to
    // Write.
    const CK_RV rv = SignInto(host, signer.certificate, {},
                              {.flags = kPkcs7Detached, .stream = &record}, nullptr, nullptr);
    const size_t keepAlives = reader.KeepAlives();
    // Gives a keep-alive still running in the background time to show itself.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(reader.KeepAlives(), keepAlives);
    return rv;
  }

  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  StreamingRecord record = {Read, this, Write, this};
  std::vector<Bytes> blocks = {Text("one"), Text("two"), Text("three")};
  std::function<void()> beforeBlock = [] {};
  uint32_t writeResult = 0;
  std::vector<sim::Result<Bytes>> results;
};

TEST_F(Streaming, SignsEachBlockWhileTheReaderIsKeptAlive) {
  beforeBlock = [&] {
    // Holds up Read until one more keep-alive is seen. They must therefore be sent while the
    // module waits for the host; if none came, this loop would not end.
    for (const size_t seen = reader.KeepAlives(); reader.KeepAlives() == seen;) {
      std::this_thread::sleep_for(5ms);
    }
  };
  EXPECT_EQ(Stream(), kEnd);
  ASSERT_EQ(results.size(), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(VerifySignature(host, *results[i], blocks[i]), CKR_OK);
  }
}

TEST_F(Streaming, ReportsAFailedBlockAndGoesOn) {
  // Counts signature commands from here on and lets the second one fail with status 0x6982.
  reader.after = [signatures = 0](size_t, sim::Exchange& exchange) mutable {
    if (HexOf(exchange.command).starts_with("002A9E9A") && ++signatures == 2)
      exchange.status = 0x6982;
  };
  EXPECT_EQ(Stream(), kEnd);
  const auto status = [](CK_RV rv) { return testing::Field(&sim::Result<Bytes>::rv, rv); };
  // The failure stays with its own block: "one" and "three" are signed, and the stream still ends
  // with kEnd.
  EXPECT_THAT(results, ElementsAre(status(CKR_OK), status(CKR_USER_NOT_LOGGED_IN), status(CKR_OK)));
}

TEST_F(Streaming, EndsAsTheHostSays) {
  writeResult = 77;
  // A nonzero result of Write ends the stream after the first block and becomes the result of the
  // call.
  EXPECT_EQ(Stream(), 77u);
  EXPECT_EQ(results.size(), 1u);
  // One result is stored and three blocks exist, so Read gets as far as this exception, which must
  // come back as an error code.
  beforeBlock = [] { throw std::bad_alloc(); };
  EXPECT_EQ(Stream(), CKR_HOST_MEMORY);
  // Either callback missing is an error found before Read is called, as beforeBlock would still
  // throw.
  for (const StreamingRecord broken :
       {StreamingRecord{nullptr, this, Write, this}, {Read, this, nullptr, this}}) {
    record = broken;
    EXPECT_EQ(Stream(), CKR_ARGUMENTS_BAD);
  }
}

}  // namespace
}  // namespace tolven::test
