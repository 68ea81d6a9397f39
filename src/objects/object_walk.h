// The walk over all objects: file by file, then the session objects. Its place between calls is the
// host's FindState.
#pragma once

#include "objects/object_files.h"

namespace tolven {

class ObjectWalk {
 public:
  // Between two calls of a walk any other may have moved the card to another DF.
  enum class Start { kInApplicationDf, kAnywhere };

  ObjectWalk(Token& token, FindState& state, Start start)
      : token_(token), state_(state), inApplicationDf_(start == Start::kInApplicationDf) {}

  // Stays in the DF of the object's record. Nothing once all files have been walked. After a
  // failure the state points past the record that could not be read.
  std::optional<StoredObject> NextTokenObject();

  // After the token objects. Nothing at the end.
  std::optional<ObjectHandle> NextSessionObject();

  void EnterApplicationDf();

 private:
  void LoadCounts();
  std::optional<StoredObject> NextInFile(const ObjectFile& file);

  Token& token_;
  FindState& state_;
  bool inApplicationDf_;
};

inline constexpr FileId kWalkNotStarted = 0;

FileId FileOf(const FindState& state);

// To the start of that file.
void MoveTo(FindState& state, FileId file);

}  // namespace tolven
