#include "objects/take_back.h"

#include <exception>

#include "card/second_applet.h"

namespace tolven {

TakeBack::TakeBack(Token& token) : token_(token), unwinding_(std::uncaught_exceptions()) {
  objects_.emplace_back();
}

// Whether the call failed is whether it is unwinding past this point.
TakeBack::~TakeBack() {
  if (std::uncaught_exceptions() <= unwinding_) return;
  const auto newestFirst = [this](auto&& step) {
    for (auto object = objects_.rbegin(); object != objects_.rend(); ++object) step(*object);
  };
  for (const bool privateKeys : {false, true}) {
    newestFirst([&](Object& object) {
      for (NewRecord& record : object.records) {
        if ((record.file == &kPrivateKeys) != privateKeys) continue;
        Clear(record, !privateKeys || !MayStay(kPublicKeys, record.number));
      }
    });
  }
  newestFirst([&](const Object& object) { RemovePieces(object); });
  newestFirst([&](const Object& object) { Uncount(object); });
}

void TakeBack::NextObject() { objects_.emplace_back(); }

void TakeBack::Record(const ObjectFile& file, uint8_t number) {
  RecordOf(file, number).mayBeThere = true;
}

void TakeBack::Counted(const ObjectFile& file, uint8_t number) {
  RecordOf(file, number).counted = true;
}

void TakeBack::KeyFile(uint8_t number) { current().keyFile = number; }

void TakeBack::SecondAppletKeyPair(uint8_t number) { current().secondAppletKeyPair = number; }

void TakeBack::SecondAppletSecretKey(uint8_t number) { current().secondAppletSecretKey = number; }

void TakeBack::ValueFile(const StoredObject& object) {
  current().valueFile = {&object.file, object.number};
}

CardResult TakeBack::Created(CardResult answer) {
  const CardChannel& card = token_.card;
  const bool existed =
      answer != kOk && card.lastResult() == 0 && card.status() == kStatusFileExists;
  if (answer == kNoMemory || existed) {
    current().keyFile.reset();
    current().valueFile.reset();
  }
  return answer;
}

void TakeBack::Container(uint8_t number) { current().container = number; }

void TakeBack::CertificateEntry(const StoredObject& certificate, const CertificateLink& link) {
  current().certificateEntry = {certificate.number, link};
}

TakeBack::NewRecord& TakeBack::RecordOf(const ObjectFile& file, uint8_t number) {
  std::vector<NewRecord>& records = current().records;
  const auto found = std::ranges::find_if(records, [&](const NewRecord& record) {
    return record.file == &file && record.number == number;
  });
  return found != records.end() ? *found : records.emplace_back(NewRecord{&file, number});
}

bool TakeBack::MayStay(const ObjectFile& file, uint8_t number) const {
  return std::ranges::any_of(objects_, [&](const Object& object) {
    return std::ranges::any_of(object.records, [&](const NewRecord& record) {
      return record.mayBeThere && record.file == &file && record.number == number;
    });
  });
}

// What the halves of a pair share, the key file and the container, stays with either half.
bool TakeBack::PairMayStay(uint8_t number) const {
  return MayStay(kPublicKeys, number) || MayStay(kPrivateKeys, number);
}

// A record that is to stay is only read, which tells whether its write arrived.
void TakeBack::Clear(NewRecord& record, bool clear) {
  if (!record.mayBeThere) return;
  CardChannel& card = token_.card;
  record.mayBeThere = !Once([&] {
    Require(SelectApplicationDf(card));
    Require(SelectObjectFile(token_, *record.file));
    const bool cleared = clear && UpdateRecord(card, record.number, ObjectRecord().bytes()) == kOk;
    Require(cleared || FoundFree(card, record.number));
  });
}

void TakeBack::RemovePieces(const Object& object) {
  CardChannel& card = token_.card;
  if (const auto number = object.keyFile; number && !PairMayStay(*number)) {
    Once([&] {
      Require(SelectApplicationDf(card));
      Require(DeleteFile(card, kPrivateKeys.ValueFile(*number)));
    });
  }
  if (const auto number = object.secondAppletKeyPair; number && !MayStay(kPrivateKeys, *number)) {
    Once([&] { DeleteKeyPairOnSecondApplet(card, token_.session(), KeyPairReference(*number)); });
  }
  if (const auto number = object.secondAppletSecretKey; number && !MayStay(kSecretKeys, *number)) {
    Once([&] {
      DeleteSecretKeyOnSecondApplet(card, token_.session(), SecretKeyReference(*number));
    });
  }
  if (object.valueFile && !MayStay(*object.valueFile->first, object.valueFile->second)) {
    Once([&] {
      const auto& [file, number] = *object.valueFile;
      Require(SelectApplicationDf(card));
      Require(EnterRecordDf(token_, *file));
      EnterValueDf(card, *file);
      Require(DeleteFile(card, file->ValueFile(number)));
    });
  }
  if (const auto number = object.container; number && !PairMayStay(*number)) {
    Once([&] { RemoveContainerMapRecord(card, *number); });
  }
  if (const auto& entry = object.certificateEntry; entry && !MayStay(kCertificates, entry->first)) {
    Once([&] { RestoreCertificateEntry(card, entry->second); });
  }
}

void TakeBack::Uncount(const Object& object) {
  CardChannel& card = token_.card;
  for (const NewRecord& record : object.records) {
    if (!record.counted || record.mayBeThere) continue;
    Once([&] {
      Require(SelectApplicationDf(card));
      UpdateObjectCounters(card, Stale::kNothing, record.file->count, -1);
    });
  }
}

void WriteRecord(Token& token, TakeBack& takeBack, const StoredObject& object) {
  Require(SelectObjectFile(token, object.file));
  takeBack.Record(object.file, object.number);
  Require(UpdateRecord(token.card, object.number, object.record.bytes()));
  ReturnToApplicationDf(token, object.file);
}

void WriteNewRecord(Token& token, TakeBack& takeBack, const StoredObject& object, Stale stale) {
  UpdateObjectCounters(token.card, stale, object.file.count, +1);
  takeBack.Counted(object.file, object.number);
  WriteRecord(token, takeBack, object);
}

}  // namespace tolven
