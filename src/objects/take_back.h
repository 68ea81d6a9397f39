// A call that creates objects and then fails takes back what it wrote, so that nothing stays on the
// card without the object that it belongs to.
#pragma once

#include "objects/minidriver.h"

namespace tolven {

// What the objects of one call have written so far. Each piece is noted before the command that
// writes it is sent, since a lost answer may hide that it arrived.
//
// When the call fails, the records go first, newest first, whether or not their writes arrived,
// which is safe because allocation found them free. A clear that the card does not answer 9000 is
// checked by reading the record once. Of a pair, the private half's record goes only once the
// public half's is gone, since the public key's file holds the private key too: while the public
// record may stay, the private one is only read. Then the rest goes, except what a record that may
// still be on the card uses, whichever object of the call wrote it: a whole object, even one that
// the call reports as failed, is better than a record without its key. Last, the counts of the
// records that are gone come down, so that no count falls below the records. Each piece gets one
// try, and the call keeps its result. A call that succeeds sends nothing more.
class TakeBack {
 public:
  // Begins the call's first object.
  explicit TakeBack(Token& token);
  TakeBack(const TakeBack&) = delete;
  ~TakeBack();

  // What follows belongs to the call's next object.
  void NextObject();

  void Record(const ObjectFile& file, uint8_t number);
  // Once the card has raised the count. One that it may not have raised stays as it is.
  void Counted(const ObjectFile& file, uint8_t number);
  // Of pair `number`: never one that the other half of the pair already had.
  void KeyFile(uint8_t number);
  void SecondAppletKeyPair(uint8_t number);
  void SecondAppletSecretKey(uint8_t number);
  void ValueFile(const StoredObject& object);
  // Passes on the card's answer to the creation of the key or value file just noted. A card that
  // had no room for the file, or that had one of that id already, has made none.
  CardResult Created(CardResult answer);
  // Only one that was free before the call.
  void Container(uint8_t number);
  // The entry goes back to what it was.
  void CertificateEntry(const StoredObject& certificate, const CertificateLink& link);

 private:
  struct NewRecord {
    const ObjectFile* file;
    uint8_t number;
    bool mayBeThere = false;
    bool counted = false;
  };
  struct Object {
    std::vector<NewRecord> records;  // both halves of a generated pair
    std::optional<uint8_t> keyFile;
    std::optional<uint8_t> secondAppletKeyPair;
    std::optional<uint8_t> secondAppletSecretKey;
    std::optional<std::pair<const ObjectFile*, uint8_t>> valueFile;
    std::optional<uint8_t> container;
    std::optional<std::pair<uint8_t, CertificateLink>> certificateEntry;  // by the record's number
  };

  Object& current() { return objects_.back(); }
  NewRecord& RecordOf(const ObjectFile& file, uint8_t number);
  bool MayStay(const ObjectFile& file, uint8_t number) const;
  bool PairMayStay(uint8_t number) const;
  void Clear(NewRecord& record, bool clear);
  void RemovePieces(const Object& object);
  void Uncount(const Object& object);

  Token& token_;
  const int unwinding_;  // the exceptions in flight before the call began to write
  std::vector<Object> objects_;
};

// Writes the record that makes the object exist.
void WriteRecord(Token& token, TakeBack& takeBack, const StoredObject& object);

// Counts the object, then writes its record.
void WriteNewRecord(Token& token, TakeBack& takeBack, const StoredObject& object, Stale stale);

}  // namespace tolven
