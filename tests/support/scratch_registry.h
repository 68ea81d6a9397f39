// An empty key that this process takes for HKEY_LOCAL_MACHINE for as long as it lives.
#pragma once

namespace tolven::test {

class ScratchRegistry {
 public:
  ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ~ScratchRegistry();

  // Makes the key of the system's environment. A null value leaves it without TEMP.
  void SetTemp(const wchar_t* value);
};

}  // namespace tolven::test
