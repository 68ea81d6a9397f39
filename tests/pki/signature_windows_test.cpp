/*
 * Signs a document with a detached, time-stamped GOST 2012 signature and leaves it in the
 * directory "signed", beside the root certificate and the document.
 */
#include <filesystem>
#include <fstream>

#include "pki/pki_test.h"
#include "support/http_server.h"

namespace tolven::test {
namespace {

void Leave(const char* name, const Bytes& bytes) {
  std::filesystem::create_directory("signed");
  // Text mode on Windows would write each "\n" as "\r\n", and the document would no longer match
  // its signature.
  std::ofstream(std::filesystem::path("signed") / name, std::ios::binary)
      << std::string(bytes.begin(), bytes.end());
}

// The judge is check-signature, which runs on Linux afterwards.
TEST_F(PkiTest, LeavesATimeStampedSignatureForAnotherSystem) {
  const Authority clock("Clock", &root, kTimeStampTerms);
  const HttpServer stamps([&](const Bytes& query) { return clock.TimeStampReply(query); });
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  Leave("root", root.Certificate());
  Leave("document", document);
  Leave("signature", *SignPkcs7(host, signer.certificate, document,
                                {.flags = kPkcs7Detached, .timeStampUrl = stamps.Url()}));
}

}  // namespace
}  // namespace tolven::test
