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
  for (auto object = objects_.rbegin(); object != objects_.rend(); ++object) Undo(*object);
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

void TakeBack::CertificateEntry(const CertificateLink& link) { current().certificateEntry = link; }

TakeBack::NewRecord& TakeBack::RecordOf(const ObjectFile& file, uint8_t number) {
  std::vector<NewRecord>& records = current().records;
  const auto found = std::ranges::find_if(records, [&](const NewRecord& record) {
    return record.file == &file && record.number == number;
  });
  return found != records.end() ? *found : records.emplace_back(NewRecord{&file, number});
}

void TakeBack::Undo(Object& object) {
  CardChannel& card = token_.card;
  for (NewRecord& record : object.records) {
    if (!record.mayBeThere) continue;
    record.mayBeThere = !Once([&] {
      Require(SelectApplicationDf(card));
      Require(SelectObjectFile(token_, *record.file));
      Require(UpdateRecord(card, record.number, ObjectRecord().bytes()));
    });
  }

  if (std::ranges::none_of(object.records, &NewRecord::mayBeThere)) {
    if (const auto number = object.keyFile) {
      Once([&] {
        Require(SelectApplicationDf(card));
        Require(DeleteFile(card, kPrivateKeys.ValueFile(*number)));
      });
    }
    if (const auto number = object.secondAppletKeyPair) {
      Once([&] { DeleteKeyPairOnSecondApplet(card, token_.session(), KeyPairReference(*number)); });
    }
    if (const auto number = object.secondAppletSecretKey) {
      Once([&] {
        DeleteSecretKeyOnSecondApplet(card, token_.session(), SecretKeyReference(*number));
      });
    }
    if (object.valueFile) {
      Once([&] {
        const auto& [file, number] = *object.valueFile;
        Require(SelectApplicationDf(card));
        Require(EnterRecordDf(token_, *file));
        EnterValueDf(card, *file);
        Require(DeleteFile(card, file->ValueFile(number)));
      });
    }
    if (const auto number = object.container) {
      Once([&] { RemoveContainerMapRecord(card, *number); });
    }
    if (const auto& link = object.certificateEntry) {
      Once([&] { RestoreCertificateEntry(card, *link); });
    }
  }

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
