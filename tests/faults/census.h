// What a card holds of the object store, read past the module: the records that make objects, and
// what lies there without the record that it belongs to.
#pragma once

#include <map>
#include <set>
#include <string>

#include "softcard/card.h"

namespace tolven::test {

struct Census {
  explicit Census(const softcard::Card& card);

  // The occupied records, as the object file's id and the record's number: "5001#03".
  std::set<std::string> objects;
  // Key files, value files, keys on the second applet, containers and the minidriver's entries
  // of certificates, each without its record: "key file 6103", "container 3".
  std::set<std::string> strays;
  // What each record has of the parts that make its object whole: "key file", "container".
  std::map<std::string, std::set<std::string>> parts;
};

}  // namespace tolven::test
