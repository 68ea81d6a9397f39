// The files that hold the values of certificates and data objects: a big-endian length of two
// bytes, then the value.
#pragma once

#include "objects/take_back.h"

namespace tolven {

// Of the selected value file. Nothing when the card refuses to show it to this session.
std::optional<SecureBytes> ReadSelectedValue(CardChannel& card);

// Who may read the value file that the module makes for this certificate or data object.
Access ValueReader(const StoredObject& object);

// A value too long for any file is CKR_DEVICE_MEMORY.
void CheckValueSize(const ObjectFile& file, ByteView value);

// Removes what a failed creation may have left under that id in the current DF.
void DeleteIfPresent(CardChannel& card, FileId id, Reported reported = {});

// Starts in the trusted-certificate DF for a trusted certificate.
void WriteCertificateValue(CardChannel& card, TakeBack& takeBack, const StoredObject& certificate,
                           const AttributeList& attributes);

void WriteDataObjectValue(CardChannel& card, TakeBack& takeBack, const StoredObject& object,
                          ByteView value);

// In place when the file's size suits the new value. If a new file cannot be made, the old one is
// put back.
void ChangeDataObjectValue(CardChannel& card, const StoredObject& object, ByteView value);

}  // namespace tolven
