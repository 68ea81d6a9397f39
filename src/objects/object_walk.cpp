/*
 * Steps through the object files and then the session objects, one object a call, with file,
 * cursor and remaining counts kept in the host's state. The cursor is the number last visited, so
 * a search begins one past it. NextTokenObject has to run until it returns nothing, for that moves
 * the state on to the session objects.
 */
#include "objects/object_walk.h"

#include "objects/session_objects.h"

namespace tolven {

FileId FileOf(const FindState& state) { return static_cast<FileId>(FromBigEndian(state.fileId)); }

void MoveTo(FindState& state, FileId file) {
  CopyInto(state.fileId, BigEndian<2>(file));
  state.cursor = 0;
}

void ObjectWalk::EnterApplicationDf() {
  if (!inApplicationDf_) Require(SelectApplicationDf(token_.card));
  inApplicationDf_ = true;
}

// The counts let the walk leave a file as soon as all its objects have been seen.
void ObjectWalk::LoadCounts() {
  EnterApplicationDf();
  const CardCacheFile counts = ReadCardCacheFile(token_.card);
  // A count that is too low hides objects, since NextInFile leaves a file when it reaches zero.
  for (const ObjectFile& file : kObjectFiles) state_.*file.left = counts.*file.count;
  state_.countsLoaded = 1;
}

std::optional<StoredObject> ObjectWalk::NextInFile(const ObjectFile& file) {
  // At 255 another step would wrap the cursor to 0.
  if (state_.*file.left == 0 || state_.cursor == UINT8_MAX) return std::nullopt;
  ++state_.cursor;
  EnterApplicationDf();
  // Selecting a certificate file may leave the application DF, so the next file has to enter it
  // again.
  inApplicationDf_ = !file.HoldsCertificates();
  if (!Found(SelectObjectFile(token_, file))) return std::nullopt;

  for (const uint8_t count = RecordCount(token_.card); state_.cursor <= count; ++state_.cursor) {
    const auto record = ReadRecordIfPresent(token_.card, state_.cursor);
    if (!record) break;
    if (record->IsFree()) continue;
    --(state_.*file.left);
    return StoredObject{file, state_.cursor, *record};
  }
  return std::nullopt;
}

std::optional<StoredObject> ObjectWalk::NextTokenObject() {
  const bool starting = FileOf(state_) == kWalkNotStarted;
  // If loading fails at the start, the state still says not started and the next call begins
  // afresh.
  if (starting || state_.countsLoaded == 0) LoadCounts();
  if (starting) MoveTo(state_, kObjectFiles[0].id);

  while (const ObjectFile* file = FindObjectFile(FileOf(state_))) {
    if (auto object = NextInFile(*file)) return object;
    const ObjectFile* next = file + 1;
    MoveTo(state_, next == std::end(kObjectFiles) ? kSessionObjects : next->id);
  }
  return std::nullopt;
}

std::optional<ObjectHandle> ObjectWalk::NextSessionObject() {
  if (FileOf(state_) != kSessionObjects) return std::nullopt;
  while (const auto* place = FindSessionPlace(token_.card.context(), LowByte(state_.cursor + 1u))) {
    ++state_.cursor;
    if (!place->attributes.empty()) return MakeHandle(kSessionObjects, state_.cursor);
  }
  return std::nullopt;
}

}  // namespace tolven
