/*
 * Redirects HKEY_LOCAL_MACHINE for this process to a volatile key below HKEY_CURRENT_USER, and
 * writes TEMP there.
 */
#include <windows.h>

#include <string>

#include "support/scratch_registry.h"

namespace tolven::test {
namespace {

// The process number keeps test programs that run at the same time apart.
std::wstring ScratchKeyName() {
  return L"Software\\tolven-" + std::to_wstring(GetCurrentProcessId());
}

HKEY MakeKey(HKEY parent, const std::wstring& name) {
  HKEY key = nullptr;
  RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  return key;
}

}  // namespace

ScratchRegistry::ScratchRegistry() {
  const HKEY key = MakeKey(HKEY_CURRENT_USER, ScratchKeyName());
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, key);
  // Windows holds its own reference to the overriding key, so this handle can go.
  RegCloseKey(key);
}

ScratchRegistry::~ScratchRegistry() {
  // A null key restores the real HKEY_LOCAL_MACHINE, before the replacement is deleted.
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, ScratchKeyName().c_str());
}

void ScratchRegistry::SetTemp(const wchar_t* value) {
  const HKEY key = MakeKey(
      HKEY_CURRENT_USER,
      ScratchKeyName() + L"\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
  // Deleting first is what leaves no TEMP behind when the value is null.
  RegDeleteValueW(key, L"TEMP");
  if (value != nullptr) {
    // The size is in bytes and includes the terminator: four characters take (4 + 1) * 2 = 10.
    const DWORD size = DWORD((wcslen(value) + 1) * sizeof *value);
    RegSetKeyValueW(key, nullptr, L"TEMP", REG_EXPAND_SZ, value, size);
  }
  RegCloseKey(key);
}

}  // namespace tolven::test
