// The host's raw pointers as checked references, views and outputs.
#pragma once

#include "base/bytes.h"
#include "base/errors.h"
#include "tolven/records.h"

namespace tolven {

template <typename T>
T& Argument(T* pointer) {
  return Required(pointer, CKR_ARGUMENTS_BAD);
}

// For outputs that are written only once the work is done.
template <typename... T>
void RequireArguments(T*... pointers) {
  (Argument(pointers), ...);
}

// A null pointer stands for no elements, and is a bad argument with any other count.
template <typename T>
std::span<T> ArgumentSpan(T* elements, size_t count) {
  Require(elements != nullptr || count == 0, CKR_ARGUMENTS_BAD);
  return {elements, count};
}

template <typename T>
std::span<T> NonEmptyArgument(T* elements, size_t count) {
  Require(count != 0, CKR_ARGUMENTS_BAD);
  return ArgumentSpan(elements, count);
}

// For input that the host may leave out by a null pointer, whatever the count.
template <typename T>
std::span<T> OptionalSpan(T* elements, size_t count) {
  return {elements, elements == nullptr ? 0 : count};
}

template <typename T>
std::span<const T> ArgumentSpan(const HostVector<T>& vector) {
  if (vector.begin == vector.end) return {};
  Require(vector.begin != nullptr && vector.begin < vector.end, CKR_ARGUMENTS_BAD);
  return {vector.begin, vector.end};
}

// Writes to an output that the host may have left out.
template <typename T>
void StoreIfWanted(T* output, const std::type_identity_t<T>& value) {
  if (output != nullptr) *output = value;
}

// An output under the two-call convention.
template <typename Element>
class OutputArray {
 public:
  OutputArray(Element* elements, uint32_t* length)
      : elements_(elements), length_(Argument(length)), capacity_(length_) {}

  // Whether the host gave no buffer. It has then been told this length, which may be an upper
  // bound.
  bool AnswerQuery(size_t length) { return elements_ == nullptr && !HasRoomFor(length); }

  // Whether to go on and produce `needed` elements. If not, the host has been told the length,
  // and a buffer that is too short has failed the call.
  bool HasRoomFor(size_t needed) {
    Require(needed <= UINT32_MAX, CKR_DATA_LEN_RANGE);
    if (elements_ != nullptr && needed <= capacity_) return true;
    length_ = static_cast<uint32_t>(needed);
    Require(elements_ == nullptr, CKR_BUFFER_TOO_SMALL);
    return false;
  }

  // Lets `produce` write exactly `needed` elements in place, unless the host only asks or lacks
  // the room.
  template <typename Produce>
  void Fill(size_t needed, Produce&& produce) {
    if (!HasRoomFor(needed)) return;
    produce(std::span<Element>(elements_, needed));
    length_ = static_cast<uint32_t>(needed);
  }

  void Deliver(std::span<const Element> result) {
    Fill(result.size(), [&](std::span<Element> out) { std::ranges::copy(result, out.begin()); });
  }

  // The same, but a host that only asks or lacks the room is told `margin` more.
  void DeliverOrAskForMore(std::span<const Element> result, size_t margin) {
    const bool fits = elements_ != nullptr && result.size() <= capacity_;
    if (fits || HasRoomFor(result.size() + margin)) Deliver(result);
  }

 private:
  Element* elements_;
  uint32_t& length_;
  size_t capacity_;
};

using OutputBuffer = OutputArray<uint8_t>;

// A copy that the host releases through FreeBuffer or FreeSensitiveBuffer; null for no bytes.
uint8_t* CopyForHost(ByteView bytes);

}  // namespace tolven
