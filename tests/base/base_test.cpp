#include <gtest/gtest.h>

#include "base/attribute_template.h"
#include "base/byte_reader.h"
#include "base/host_arguments.h"
#include "base/tlv.h"
#include "support/known_answers.h"

namespace tolven::test {
namespace {

TEST(Tlv, FindsTheFirstElementAndNeverReadsPastTheEnd) {
  struct Case {
    const char* data;
    uint8_t tag;
    const char* value;  // null: not found
    bool malformed = false;
  };
  for (const Case& row : std::initializer_list<Case>{
           {"800105 800106", 0x80, "05"},
           {"8000 81810105", 0x81, "05"},
           {"8282000105", 0x82, "05"},
           {"", 0x80, nullptr},
           {"A503 810105", 0x81, nullptr},
           {"800105 81", 0x82, nullptr, true},
           {"8080 810105", 0x81, nullptr, true},
           {"8083000001 05", 0x80, nullptr, true},
           {"808200", 0x80, nullptr, true},
           {"800205", 0x80, nullptr, true},
       }) {
    SCOPED_TRACE(row.data);
    const Bytes data = Hex(row.data);
    const TlvSearch search = FindBerTlv(data, row.tag);
    EXPECT_EQ(search.malformed, row.malformed);
    ASSERT_EQ(search.value.has_value(), row.value != nullptr);
    EXPECT_TRUE(!search.value || Equal(*search.value, Hex(row.value)));
  }
}

TEST(Tlv, WritesTheShortestLength) {
  EXPECT_EQ(ToBytes(DerLength(127)), Hex("7F"));
  EXPECT_EQ(ToBytes(DerLength(128)), Hex("8180"));
  EXPECT_EQ(ToBytes(DerLength(256)), Hex("820100"));
  EXPECT_THROW(DerLength(65536), TokenError);
}

TEST(Bytes, ReaderAndWriterFailInsteadOfOverrunning) {
  const Bytes data = Hex("0102 0304 05");
  ByteReader reader(data);
  EXPECT_EQ(reader.BigEndian16(), 0x0102);
  EXPECT_EQ(reader.LittleEndian16(), 0x0403);
  EXPECT_THROW(reader.BigEndian16(), TokenError);
  EXPECT_THROW(ByteWriter<9>().Put(data, data), TokenError);
}

TEST(Bytes, EachHalfOfAPointIsReversedInItsPlace) {
  Bytes point(64);
  point[0] = 1;
  point[32] = 2;
  Bytes expected(64);
  expected[31] = 1;
  expected[63] = 2;
  EXPECT_EQ(ToBytes(ReverseBytes32(point)), expected);
}

TEST(AttributeTemplate, HoldsThirtyAttributes) {
  AttributeTemplate attributes;
  for (CK_ATTRIBUTE_TYPE type = 0; type < 30; ++type) attributes.AddUlong(type, type);
  EXPECT_THROW(attributes.AddBool(30, true), TokenError);
  EXPECT_EQ(attributes.size(), 30u);

  attributes.Remove(0);
  EXPECT_EQ(attributes.begin()->type, 1u);
  EXPECT_EQ(attributes.Ulong(29), 29u);

  const CK_ATTRIBUTE tooMany[31] = {};
  EXPECT_THROW(AttributeTemplate(HostAttributes(tooMany, 31)), TokenError);
}

TEST(AttributeTemplate, OnlyASingleByteOfOneIsTrue) {
  AttributeTemplate attributes;
  attributes.Add(CKA_TOKEN, Hex("01"));
  attributes.Add(CKA_SIGN, Hex("02"));
  attributes.AddUlong(CKA_PRIVATE, 1);
  EXPECT_EQ(attributes.Bool(CKA_TOKEN), true);
  EXPECT_EQ(attributes.Bool(CKA_SIGN), false);
  EXPECT_EQ(attributes.Bool(CKA_DERIVE), std::nullopt);
  EXPECT_THROW(attributes.Bool(CKA_PRIVATE), TokenError);
}

TEST(AttributeList, ExportsItsOwnCopiesAndKeepsUnavailableLengths) {
  uint8_t label = 'a';
  const CK_ATTRIBUTE given[] = {{CKA_LABEL, &label, 1}, {CKA_VALUE, &label, 0xFFFFFFFF}};
  const AttributeList list = HostAttributes(given, 2);
  label = 'b';

  CK_ATTRIBUTE* array = nullptr;
  uint32_t count = 0;
  ExportAttributeList(list, array, count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(*static_cast<const uint8_t*>(array[0].pValue), 'a');
  EXPECT_TRUE(array[1].pValue == nullptr && array[1].ulValueLen == 0xFFFFFFFF);
  FreeAttributeValues({array, count});
  std::free(array);

  ExportAttributeList({}, array, count);
  EXPECT_TRUE(array == nullptr && count == 0);
}

}  // namespace
}  // namespace tolven::test
