/*
 * Measures the memory that signing takes, once by the peak of the process for large detached
 * content and once by the heap in use during a long stream. The figures come from glibc and the
 * kernel, so the tests are skipped where glibc's heap is not in use.
 */
#include <malloc.h>
#include <sys/resource.h>

#include "pki/pki_test.h"

namespace tolven::test {
namespace {

struct Memory : PkiTest {
  void SetUp() override {
    if (mallinfo2().arena == 0) GTEST_SKIP() << "a sanitizer has taken the heap over";
  }
};

long PeakKibibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(Memory, ADetachedSignatureDoesNotCopyTheContent) {
  const Bytes large(64 << 20, 'x');
  // Taken once the 64 MiB exist, so they are part of the baseline. The peak never falls, so one
  // comparison with 8 MiB covers all four keys.
  const long before = PeakKibibytes();
  for (const auto& [type, id] : {std::pair{KeyType::kRsa1024, "rsa"},
                                 {KeyType::kP256, "ec"},
                                 {KeyType::kGost2001, "2001"},
                                 {KeyType::kGost2012, "2012"}}) {
    const Signer signer = MakeSigner(host, type, root, {}, id);
    EXPECT_EQ(SignPkcs7(host, signer.certificate, large, {kPkcs7Detached}).rv, CKR_OK);
  }
  EXPECT_LT(PeakKibibytes() - before, 8 << 10);
}

TEST_F(Memory, AStreamKeepsNothingOfEarlierBlocks) {
  struct Source {
    sim::Reader& reader;
    Bytes block = Bytes(0x10000, 'x');
    size_t signatures = 0;
    size_t heapAtStart = 0;
    size_t heapAtEnd = 0;
  } source{reader};
  const auto read = [](void* context, const uint8_t** block, uint32_t* length) -> uint32_t {
    Source& from = *static_cast<Source*>(context);
    // Emptying the log keeps its growth out of the heap figures.
    from.reader.TakeLog();
    (from.signatures <= 10 ? from.heapAtStart : from.heapAtEnd) = mallinfo2().uordblks;
    *block = from.block.data();
    *length = Length(from.block);
    // The start figure is last set at ten signatures and the end figure at 200, so 190 signatures
    // may add less than one block.
    return from.signatures == 200;
  };
  const auto write = [](void* context, const uint8_t*, uint32_t, CK_RV status) {
    ++static_cast<Source*>(context)->signatures;
    return status;
  };
  StreamingRecord record = {read, &source, write, &source};
  const Signer signer = MakeSigner(host, KeyType::kGost2012, root);
  EXPECT_EQ(SignInto(host, signer.certificate, {}, {.stream = &record}, nullptr, nullptr), 1u);
  EXPECT_LT(source.heapAtEnd, source.heapAtStart + source.block.size());
}

}  // namespace
}  // namespace tolven::test
