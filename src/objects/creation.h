// Making an object from a template: for the host, and for every slot that generates, derives,
// unwraps or imports one.
#pragma once

#include "objects/take_back.h"

namespace tolven {

struct CreatedObject {
  ObjectHandle handle;
  CreatedObjectInfo info;

  // Both outputs are optional.
  void Report(ObjectHandle* handleOut, CreatedObjectInfo* infoOut) const;
};

// May start in any DF; runs the protected-call prologue itself. Should the call fail, the object is
// taken back with the others of `takeBack`.
CreatedObject MakeObject(Token& token, TakeBack& takeBack, const AttributeList& attributes);
// As the call's only object.
CreatedObject MakeObject(Token& token, const AttributeList& attributes);

// What the session must be to make an object of this template, asked before anything is written;
// MakeObject asks it too. A slot that makes several objects asks it of each before the first.
void CheckMayMake(Token& token, const AttributeList& attributes);

// ---- Slots ----

void CreateObject(CardContext* context, const SessionRecord* session, const ByteVector* profile,
                  const CK_ATTRIBUTE* attributes, uint32_t count, ObjectHandle* handle,
                  CreatedObjectInfo* info);

}  // namespace tolven
