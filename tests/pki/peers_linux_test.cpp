// The commands of OpenSSL and GnuTLS as judges of what the module makes, and as its peers.

#include <filesystem>
#include <fstream>

#include "pki/pki_test.h"
#include "support/http_server.h"
#include "support/scratch_directory.h"

namespace tolven::test {
namespace {

// Exchanges files with the command line tools through a scratch folder. Put and Get move bytes in
// and out, and Run executes a command inside the folder, so commands use bare file names.
struct Peers : PkiTest {
  Peers() {
    Put("document", document);
    PutIdentity("root", root);
    TrustCertificate(host, root.Certificate());
  }

  // The temporary stream is closed at the end of the statement, so a command run next sees the
  // whole file.
  void Put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(folder / name) << std::string(bytes.begin(), bytes.end());
  }

  // A file that cannot be opened reads as empty bytes.
  Bytes Get(const std::string& name) const {
    std::ifstream file(folder / name);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Leaves name.pem and name.key for the commands. The file "der" is reused for both, so each
  // conversion must run before the next Put. The name goes into the command unquoted and has to be
  // a plain word.
  void PutIdentity(const std::string& name, const Authority& authority) const {
    Put("der", authority.Certificate());
    Run("openssl x509 -inform DER -in der -out " + name + ".pem");
    Put("der", authority.PrivateKey());
    Run("openssl pkey -inform DER -in der -out " + name + ".key");
  }

  // Expects success, and returns what the command printed.
  std::string Run(const std::string& command) const {
    // The && keeps the command from running elsewhere if the folder cannot be entered. Each run
    // overwrites the log, which is therefore read at once.
    const int status =
        std::system(("cd '" + folder.string() + "' && " + command + " >log 2>&1").c_str());
    const Bytes log = Get("log");
    const std::string printed(log.begin(), log.end());
    EXPECT_EQ(status, 0) << command << '\n' << printed;
    return printed;
  }

  // Runs the command from the file "query" to the file "reply".
  HttpServer::Handler Serving(const std::string& command) const {
    return [this, command](const Bytes& query) {
      Put("query", query);
      Run(command);
      return Get("reply");
    };
  }

  const ScratchDirectory scratch;
  // Must stay below scratch: members are initialised in order of declaration, and this reference
  // is taken from it.
  const std::filesystem::path& folder = scratch.path();
};

struct PeersByKey : Peers, testing::WithParamInterface<KeyType> {};

INSTANTIATE_TEST_SUITE_P(, PeersByKey,
                         testing::Values(KeyType::kRsa1024, KeyType::kRsa2048, KeyType::kP256,
                                         KeyType::kGost2001, KeyType::kGost2012));

TEST_P(PeersByKey, AcceptRequestsAndSignatures) {
  const Signer signer = MakeSigner(host, GetParam(), root);
  Put("request", *Request(host, signer.keys.publicKey, {{"CN", "Иван Петров"}}));
  Put("attached", *SignPkcs7(host, signer.certificate, document));
  Put("detached", *SignPkcs7(host, signer.certificate, document, {kPkcs7Detached}));

  // The exit status of this command says nothing about the signature.
  EXPECT_THAT(
      Run("openssl req -engine gost -inform DER -in request -verify -subject -nameopt utf8"),
      testing::AllOf(testing::HasSubstr("verify OK"), testing::HasSubstr("CN=Иван Петров")));
  // Without -binary, OpenSSL would convert line ends to CR LF. The document ends in "\r\n\n", so
  // its bytes would change and the detached check would fail.
  const std::string verify =
      "openssl cms -verify -engine gost -binary -inform DER -CAfile root.pem";
  Run(verify + " -in attached -out content");
  EXPECT_EQ(Get("content"), document);
  Run(verify + " -in detached -content document");
  // The remaining checks, with -cades and with certtool, are made for this key type alone.
  if (GetParam() != KeyType::kGost2012) return;

  // With -cades the command also demands the signed attribute that ties the signature to the
  // signer's certificate.
  Run(verify + " -cades -in attached");
  EXPECT_THAT(Run("certtool --crq-info --inder --infile request"),
              testing::HasSubstr("Self signature: verified"));
  // Ends in "--infile " so that the file name, and for a detached signature the data option too,
  // can be appended.
  const std::string second =
      "certtool --p7-verify --inder --load-ca-certificate root.pem --infile ";
  Run(second + "attached");
  Run(second + "detached --load-data document");
}

TEST_F(Peers, SignaturesOfOpenSslVerify) {
  for (const std::string algorithm :
       {"RSA", "EC -pkeyopt ec_paramgen_curve:P-256", "gost2001 -pkeyopt paramset:A",
        "gost2012_256 -pkeyopt paramset:XA"}) {
    SCOPED_TRACE(algorithm);
    // The algorithm comes last because its text may bring its own -pkeyopt along.
    Run("openssl genpkey -engine gost -out key -algorithm " + algorithm);
    Run("openssl req -engine gost -new -key key -subj /CN=Peer -outform DER -out request");
    Put("certificate", root.Issue(Get("request")));
    Run("openssl cms -sign -engine gost -binary -in document -signer certificate -inkey key "
        "-outform DER -out signature");
    // OpenSSL leaves the content out of such a signature by default, so each check is handed the
    // document. No OCSP server runs in this test, so the last check has to pass without one.
    EXPECT_EQ(VerifySignature(host, Get("signature"), document), CKR_OK);
    EXPECT_EQ(VerifyWithCrls(host, Get("signature"), document, {{root.Crl()}}), CKR_OK);
    EXPECT_EQ(VerifyWithOcsp(host, Get("signature"), document), CKR_OK);
  }
}

TEST_F(Peers, TheTimeStampAndOcspServersOfOpenSslAreUnderstood) {
  const Authority clock("Clock", &root, kTimeStampTerms);
  PutIdentity("clock", clock);
  // The digest listed is the one the module asks with for a GOST 2012 key; OpenSSL rejects queries
  // with a digest that is not listed.
  Put("tsa.cnf", Text("[tsa]\ndefault_tsa=clock\n[clock]\nserial=serial\nsigner_digest=sha256\n"
                      "default_policy=1.2.3\ndigests=md_gost12_256\n"));
  HttpServer stamps(
      Serving("openssl ts -reply -engine gost -config tsa.cnf -queryfile query "
              "-signer clock.pem -inkey clock.key -out reply"));
  // Both servers use the files "query" and "reply". They do not collide, because signing asks the
  // first and the later verification asks the second.
  HttpServer responder(
      Serving("openssl ocsp -index index -CA root.pem -rsigner root.pem "
              "-rkey root.key -reqin query -respout reply"));
  // The responder has to exist by now, since its address is written into the certificate.
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root,
                                   {{{"authorityInfoAccess", "OCSP;URI:" + responder.Url()}}});
  const Bytes signature =
      *SignPkcs7(host, signer.certificate, document, {.timeStampUrl = stamps.Url()});

  // The query does not ask for the authority's certificate, so it has to come from the card.
  EXPECT_EQ(VerifyWithCrls(host, signature), 0x80000800);
  StoreCertificate(host, clock.Certificate());

  const auto certificate = FromDer(d2i_X509, X509_free, signer.der);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.get());
  // The index has six fields parted by tabs: state, expiry, revocation time, serial, file and
  // subject. The entry starts with a tab to close the third field. After "V\t491231000000Z\t" that
  // field is empty, and after "R\t491231000000Z\t200101000000Z" it holds the time.
  const std::string entry =
      '\t' + HexOf(Bytes(serial->data, serial->data + serial->length)) + "\tunknown\t/CN=Signer\n";
  Put("index", Text("V\t491231000000Z\t" + entry));
  EXPECT_EQ(VerifyWithOcsp(host, signature), CKR_OK);
  // A new openssl process reads the index for each query, so rewriting the file is enough to
  // revoke the certificate.
  Put("index", Text("R\t491231000000Z\t200101000000Z" + entry));
  EXPECT_EQ(VerifyWithOcsp(host, signature), 0x8000054A);
}

}  // namespace
}  // namespace tolven::test
