/*
 * Checks how the host judges a signed message and the certificate chain behind it. The fixture
 * signs a document with a certificate issued by an intermediate authority below the root, and each
 * test then stores or trusts some of the certificates before verifying. The same chain goes
 * through VerifyWithCrls or VerifyWithOcsp, which work from the signature and what is stored, and
 * through VerifyChain, which is handed its anchors and links. The former add OpenSSL's reason to
 * the error code, the latter reports the bare code.
 */
#include "pki/pki_test.h"

namespace tolven::test {
namespace {

constexpr CK_RV kChainInvalid = 0x80000500;

struct Chains : PkiTest {
  // Members are initialised in this order and each needs the one before it: the authority issues
  // the signer's certificate, which then signs.
  const Authority issuing{"Issuing", &root};
  const Signer signer = MakeSigner(host, KeyType::kGost2012, issuing);
  const Bytes signature = *SignPkcs7(host, signer.certificate, document);
};

TEST_F(Chains, NeedACurrentListOfEveryIssuer) {
  const ObjectHandle anchor = TrustCertificate(host, root.Certificate());
  const ObjectHandle link = StoreCertificate(host, issuing.Certificate());
  const struct {
    std::vector<Bytes> crls;
    CK_RV result;
  } cases[] = {
      {{root.Crl(), issuing.Crl()}, CKR_OK},
      {{root.Crl(), issuing.Crl({signer.der})}, kChainInvalid | X509_V_ERR_CERT_REVOKED},
      {{root.Crl({issuing.Certificate()}), issuing.Crl()}, kChainInvalid | X509_V_ERR_CERT_REVOKED},
      {{issuing.Crl()}, kChainInvalid | X509_V_ERR_UNABLE_TO_GET_CRL},
      {{root.Crl(), Text("garbage")}, CKR_DATA_INVALID},
  };
  for (const auto& [crls, result] : cases) {
    EXPECT_EQ(VerifyWithCrls(host, signature, {}, crls), result);
    // VerifyChain gives no reason: a revoked certificate is 0x80000517 above and 0x80000500 here.
    // Results that are smaller already, such as CKR_OK, pass through min unchanged.
    EXPECT_EQ(VerifyChain(host, signer.certificate, {anchor}, {link}, crls),
              std::min(result, kChainInvalid));
  }
  EXPECT_EQ(VerifyChain(host, signer.certificate, {anchor}, {link}), CKR_OK);
  // Leaving the lists out skips the check for revocation, while an empty vector asks for it and
  // fails for want of a list.
  EXPECT_EQ(VerifyWithCrls(host, signature), CKR_OK);
  EXPECT_EQ(VerifyWithCrls(host, signature, {}, std::vector<Bytes>()),
            kChainInvalid | X509_V_ERR_UNABLE_TO_GET_CRL);
}

TEST_F(Chains, MayUseTheListsThatASignatureCarries) {
  TrustCertificate(host, root.Certificate());
  StoreCertificate(host, issuing.Certificate());
  const auto message = FromDer(d2i_PKCS7, PKCS7_free, signature);
  // The message takes its own reference to the list, so the temporary may be freed at once. The
  // call below supplies the root's list only.
  PKCS7_add_crl(message.get(), FromDer(d2i_X509_CRL, X509_CRL_free, issuing.Crl()).get());
  EXPECT_EQ(VerifyWithCrls(host, ToDer(i2d_PKCS7, message.get()), {}, {{root.Crl()}}), CKR_OK);
}

TEST_F(Chains, EndOnlyInATrustedRoot) {
  const ObjectHandle link = StoreCertificate(host, issuing.Certificate());
  const ObjectHandle plainRoot = StoreCertificate(host, root.Certificate());
  EXPECT_EQ(VerifyWithCrls(host, signature), kChainInvalid | X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN);
  const ObjectHandle stranger = TrustCertificate(host, Authority("Stranger").Certificate());
  EXPECT_EQ(VerifyWithOcsp(host, signature), kChainInvalid | X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN);

  // The argument decides what counts as an anchor, so the root passes here though it was stored
  // without trust. Among the links it does not.
  EXPECT_EQ(VerifyChain(host, signer.certificate, {stranger, plainRoot}, {link}), CKR_OK);
  EXPECT_EQ(VerifyChain(host, signer.certificate, {stranger}, {link, plainRoot}), kChainInvalid);
  EXPECT_EQ(VerifyChain(host, signer.certificate, {plainRoot}), kChainInvalid);
  EXPECT_EQ(VerifyChain(host, signer.certificate, {signer.keys.publicKey}), CKR_FUNCTION_FAILED);
}

TEST_F(Chains, FailWithAnExpiredIssuer) {
  // The issuer's validity ran from two hours ago to one hour ago.
  const Authority expired("Expired", &root, {kCaTerms.extensions, -2 * kHour, -kHour});
  const Signer late = MakeSigner(host, KeyType::kP256, expired, {}, "late");
  const ObjectHandle anchor = TrustCertificate(host, root.Certificate());
  const ObjectHandle link = StoreCertificate(host, expired.Certificate());
  EXPECT_EQ(VerifyChain(host, late.certificate, {anchor}, {link}), kChainInvalid);
  EXPECT_EQ(VerifyWithCrls(host, *SignPkcs7(host, late.certificate, document)),
            kChainInvalid | X509_V_ERR_CERT_HAS_EXPIRED);
}

TEST_F(Chains, DoNotSaveAWrongOrMalformedSignature) {
  TrustCertificate(host, root.Certificate());
  StoreCertificate(host, issuing.Certificate());
  const auto changed = [&](auto change) {
    // Parsing the signature afresh keeps one change from leaking into the next case.
    const auto message = FromDer(d2i_PKCS7, PKCS7_free, signature);
    change(*message->d.sign);
    return ToDer(i2d_PKCS7, message.get());
  };
  const struct {
    Bytes message;
    CK_RV alone;
    CK_RV withChain;
  } cases[] = {
      {changed([](PKCS7_SIGNED& body) { body.contents->d.data->data[0] ^= 1; }), 0xC0, 0xC0},
      {changed([](PKCS7_SIGNED& body) { X509_ALGOR_free(sk_X509_ALGOR_pop(body.md_algs)); }), 0xC0,
       0xC0},
      {FromHex("300B 06092A864886F70D010702"), 0xC0, 0x20},            // signed data without a body
      {FromHex("300F 06092A864886F70D010701 A002 0400"), 0xC0, 0x20},  // plain data
      {Text("garbage"), 0x20, 0x20},
      {{}, 7, 7},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(VerifySignature(host, row.message), row.alone);
    EXPECT_EQ(VerifyWithCrls(host, row.message), row.withChain);
    EXPECT_EQ(VerifyWithOcsp(host, row.message), row.withChain);
  }
}

}  // namespace
}  // namespace tolven::test
