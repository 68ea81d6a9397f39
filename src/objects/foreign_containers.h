// Key containers that another cryptographic service provider has put into the application DF. The
// module reads them and never writes them; malformed ones are skipped.
//
// In the older layout a container has a name file and a header file. In the newer one a single
// header holds the name and up to two keys, and only those appear as objects.
#pragma once

#include "objects/object_walk.h"

namespace tolven {

struct DescribedObject {
  AttributeList attributes;
  CK_OBJECT_CLASS objectClass;
  bool isPrivate;
};

struct ContainerObject {
  DescribedObject description;
  KeyNumberHandle handle;
};

void StartContainerWalk(FindState& state);

// For each key its certificate, if it has one, its public key and its private key. `cache` holds
// the current header between calls, and is released at the end.
std::optional<ContainerObject> NextContainerObject(CardChannel& card, ObjectWalk& walk,
                                                   FindState& state, void*& cache);

// ---- Slots ----

void ListKeyContainers(CardContext* context, const void*, uint32_t* count, uint8_t* output,
                       uint32_t* outputLength);
void GetKeyContainerValue(CardContext* context, const void*, const uint8_t* name,
                          uint32_t nameLength, uint8_t* output, uint32_t* outputLength);

}  // namespace tolven
