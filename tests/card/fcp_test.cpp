#include "card/fcp.h"

#include <gtest/gtest.h>

#include "support/known_answers.h"

namespace tolven::test {
namespace {

std::optional<FileInfo> Parse(const std::string& elements) {
  Bytes answer = Hex("6200" + elements);
  answer[1] = LowByte(answer.size() - 2);
  FileInfo info;
  return ParseFcp(answer, info) ? std::optional(info) : std::nullopt;
}

const std::string kKeyFile = "820111 83026101 8A0105";

TEST(Fcp, DescribesRecordFilesAndKeyFiles) {
  const FileInfo records =
      Parse("800205FA 8103010000 820302C1FF 83025000 8602FF12 8A0105 A505 8203011234").value();
  EXPECT_EQ(records.fileId, 0x5000);
  EXPECT_EQ(records.fileSize, 0x05FAu);
  EXPECT_EQ(records.totalSize, 0x10000u);
  EXPECT_EQ(records.recordCount, 6u);
  EXPECT_EQ(records.proprietarySize, 0x11234u);
  EXPECT_EQ(ToBytes(records.securityAttributes), Hex("FF12"));
  EXPECT_FALSE(records.keyType);

  const FileInfo key = Parse(kKeyFile + "A50C 850121 870141 89010F 8E0102").value();
  EXPECT_EQ(key.keyType, kKeyAlgGost256);
  EXPECT_EQ(key.keyReference, 0x41);
  EXPECT_EQ(key.keyRetryByte, 15);
  EXPECT_EQ(key.keyParameter, 2);
  EXPECT_FALSE(key.fileSize);

  EXPECT_TRUE(Parse(kKeyFile + "A509 850131 8701A1 890103")) << "a finger has no parameter";
}

TEST(Fcp, RefusesWhatIsMissingOrMalformed) {
  for (const std::string& elements : std::initializer_list<std::string>{
           "83026101 8A0105",
           "8200 83026101 8A0105",
           "820101 830161 8A0105",
           "820101 83026101",
           "820101 83026101 8A0105 8000",
           "820101 83026101 8A0105 80050000000001",
           "820101 83026101 8A0105 8104 00",
           "820302C100 83025000 8A0105 800205FA",
           kKeyFile + "A509 850121 870141 8E0102",
           kKeyFile + "A509 850121 870141 890103",
       }) {
    EXPECT_FALSE(Parse(elements)) << elements;
  }
}

TEST(Fcp, AnAnswerThatIsCutShortIsRefused) {
  const Bytes whole = Hex("6282000A" + kKeyFile);
  FileInfo info;
  EXPECT_TRUE(ParseFcp(whole, info));
  for (size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(ParseFcp(FirstAtMost(whole, size), info)) << size;
    EXPECT_FALSE(info.fileId);
  }
}

}  // namespace
}  // namespace tolven::test
