#include "objects/foreign_containers.h"

#include <cstdlib>

#include "base/host_arguments.h"
#include "base/tlv.h"
#include "objects/container_key.h"

namespace tolven {
namespace {

constexpr uint8_t kContainersPerLayout = 24;
constexpr uint8_t kContainersWalked = 8;

// Containers count from 1 and skip 0x10.
constexpr FileId ContainerFile(FileId pattern, uint8_t index) {
  return static_cast<FileId>(pattern | (index < 15 ? index + 1 : index + 2) << 4);
}

struct Layout {
  FileId nameFiles;
  FileId headerFiles;
  std::optional<ByteView> (*findName)(ByteView nameFile);
  SecureBytes (*listedName)(ByteView nameFile, ByteView name);
  std::optional<ByteView> (*findValue)(ByteView header);
};

constexpr Layout kOlderLayout = {
    0xF006,
    0xF003,
    [](ByteView file) -> std::optional<ByteView> {
      const auto first = ParseTlv(FindBerTlv(file, kTagSequence).value.value_or(ByteView()));
      if (!first || first->tag != kTagIa5String) return std::nullopt;
      return first->value;
    },
    [](ByteView file, ByteView) { return Join(file); },
    [](ByteView header) {
      return FindDerPath(header, {kTagSequence, kTagSequence, ContextTag(5)});
    },
};

constexpr Layout kNewerLayout = {
    0xE003,
    0xE003,
    FindContainerName,
    [](ByteView, ByteView name) { return Tlv(kTagSequence, Tlv(kTagIa5String, name)); },
    [](ByteView header) {
      return FindKeyCertificate(FindKeyBlock(header, 0).value_or(ByteView()));
    },
};

// The DER SEQUENCE with which the file begins; empty when there is none.
Bytes ReadWholeFile(CardChannel& card, FileId id) {
  if (!Found(SelectFileById(card, id))) return {};
  ByteArray<4> start{};
  size_t received = 0;
  CardResult result = ReadBinary(card, 0, start, received);
  const auto header = ParseTlvHeader(FirstAtMost(start, received));

  Bytes content;
  if (result == kOk && header && header->tag == kTagSequence) {
    content.resize(header->headerSize + header->valueSize);
    result = ReadExactly(card, 0, content);
  }
  Require(result != kTransportFailure);
  return result == kOk ? content : Bytes();
}

// Calls `visit(layout, index, nameFile, name)` for each container until it returns true.
template <typename Visit>
void VisitNames(CardChannel& card, Visit&& visit) {
  Require(SelectApplicationDf(card));
  for (const Layout& layout : {kOlderLayout, kNewerLayout}) {
    for (uint8_t index = 0; index < kContainersPerLayout; ++index) {
      const Bytes file = ReadWholeFile(card, ContainerFile(layout.nameFiles, index));
      const auto name = layout.findName(file);
      if (name && visit(layout, index, file, *name)) return;
    }
  }
}

// The cache is one allocation, so that a host that gives a walk up can release it like any other:
// this head, then the header file.
struct CacheHead {
  uint32_t index;
  uint32_t size;
};

void ReleaseCache(void*& cache) {
  std::free(cache);
  cache = nullptr;
}

// Empty when the container is not there or the card does not show it.
ByteView LoadHeader(CardChannel& card, ObjectWalk& walk, uint8_t index, void*& cache) {
  if (cache == nullptr || static_cast<CacheHead*>(cache)->index != index) {
    ReleaseCache(cache);
    walk.EnterApplicationDf();
    SecureBytes header;
    CardResult result = SelectFileById(card, ContainerFile(kNewerLayout.headerFiles, index));
    if (result == kOk) result = ReadSelectedFile(card, header);
    Require(result != kTransportFailure);
    if (result != kOk) return {};
    cache =
        CopyForHost(Join(BytesOf(CacheHead{index, static_cast<uint32_t>(header.size())}), header));
  }
  const auto* head = static_cast<const CacheHead*>(cache);
  return {reinterpret_cast<const uint8_t*>(head + 1), head->size};
}

// The walk's place, in the bytes of the FindState that it no longer needs for the object files.
struct ContainerCursor {
  enum Step : uint8_t { kCertificate, kPublicKey, kPrivateKey, kKeyDone };

  explicit ContainerCursor(FindState& state)
      : step(state.classGiven), index(state.cursor), key(state.containerKey) {}

  void NextKey() {
    if (key != 0) return NextContainer();
    step = kCertificate;
    key = 1;
  }

  void NextContainer() {
    step = kCertificate;
    key = 0;
    ++index;
  }

  uint8_t& step;
  uint8_t& index;
  uint8_t& key;
};

ContainerObject TakeObject(ContainerCursor& cursor, const ContainerKey& key) {
  constexpr unsigned kFirstKeyReference = 0x90;
  constexpr CK_OBJECT_CLASS kClasses[] = {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_PRIVATE_KEY};
  if (cursor.step == ContainerCursor::kCertificate && !key.HasCertificate()) ++cursor.step;
  const CK_OBJECT_CLASS objectClass = kClasses[cursor.step++];

  KeyNumberHandle handle = {MakeHandle(kKeyNumbers, cursor.index), LowByte(objectClass), 0,
                            cursor.key != 0 ? kContainerSecondKey : uint8_t{0}};
  if (objectClass != CKO_CERTIFICATE) {
    handle.keyReference = LowByte(kFirstKeyReference + 2u * cursor.index + (cursor.key != 0));
    handle.flags |= key.HandleFlags();
  }
  return {{key.Attributes(objectClass), objectClass, objectClass == CKO_PRIVATE_KEY}, handle};
}

}  // namespace

void StartContainerWalk(FindState& state) {
  MoveTo(state, kKeyNumbers);
  state.classGiven = state.containerKey = 0;
}

std::optional<ContainerObject> NextContainerObject(CardChannel& card, ObjectWalk& walk,
                                                   FindState& state, void*& cache) {
  ContainerCursor cursor(state);
  if (cursor.step >= ContainerCursor::kKeyDone) cursor.NextKey();
  while (cursor.index < kContainersWalked) {
    const ByteView header = LoadHeader(card, walk, cursor.index, cache);
    const auto block = FindKeyBlock(header, cursor.key);
    if (!block && !header.empty()) {
      cursor.NextKey();
    } else if (const auto key = Tried([&] { return ContainerKey(header, Required(block)); })) {
      return TakeObject(cursor, *key);
    } else {
      cursor.NextContainer();
    }
  }
  ReleaseCache(cache);
  return std::nullopt;
}

void ListKeyContainers(CardContext* context, const void*, uint32_t* count, uint8_t* output,
                       uint32_t* outputLength) {
  Require(count != nullptr && (output == nullptr || outputLength != nullptr), CKR_ARGUMENTS_BAD);
  CardChannel card(context);
  Bytes names;
  uint32_t found = 0;
  VisitNames(card, [&](const Layout& layout, uint8_t, ByteView file, ByteView name) {
    Append(names, layout.listedName(file, name));
    ++found;
    return false;
  });
  *count = found;
  if (outputLength != nullptr) OutputBuffer(output, outputLength).Deliver(names);
}

void GetKeyContainerValue(CardContext* context, const void*, const uint8_t* name,
                          uint32_t nameLength, uint8_t* output, uint32_t* outputLength) {
  const ByteView wanted = NonEmptyArgument(name, nameLength);
  OutputBuffer out(output, outputLength);
  CardChannel card(context);

  Bytes value;
  VisitNames(card, [&](const Layout& layout, uint8_t index, ByteView, ByteView candidate) {
    if (!Equal(candidate, wanted)) return false;
    const Bytes header = ReadWholeFile(card, ContainerFile(layout.headerFiles, index));
    value = ToBytes(layout.findValue(header).value_or(ByteView()));
    return true;
  });
  out.Deliver(value);
}

}  // namespace tolven
