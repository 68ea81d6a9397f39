#include "platform/shared_file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "platform/windows/environment.h"
#include "platform/windows/handles.h"

namespace tolven {
namespace {

constexpr wchar_t kSystemEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\";
constexpr wchar_t kUsualTemporaryDirectory[] = L"%SystemRoot%\\TEMP";

// Nothing for guests and anonymous users; users read, write and execute; all for administrators.
constexpr wchar_t kAccessList[] =
    L"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)";

std::wstring TemporaryDirectorySetting(HKEY environment) {
  constexpr DWORD kTextAsItStands = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  std::wstring value;
  LSTATUS status = ERROR_MORE_DATA;
  for (DWORD size = 256 * sizeof(wchar_t); status == ERROR_MORE_DATA;) {
    value.resize(size / sizeof(wchar_t) + 1);
    status =
        RegGetValueW(environment, nullptr, L"TEMP", kTextAsItStands, nullptr, value.data(), &size);
  }
  return status == ERROR_SUCCESS ? value.c_str() : kUsualTemporaryDirectory;
}

// The machine's, not the user's. Empty when it is unknown.
std::wstring TemporaryDirectory() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironment, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  return ExpandVariables(TemporaryDirectorySetting(Own(key, RegCloseKey).get()));
}

// A link is opened itself, and not followed.
OwnedHandle<HANDLE> Open(const std::filesystem::path& path, DWORD access, DWORD disposition,
                         PSECURITY_DESCRIPTOR descriptor = nullptr) {
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, /*bInheritHandle=*/FALSE};
  const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ, &security, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return file != INVALID_HANDLE_VALUE ? Own(file, CloseHandle) : nullptr;
}

OwnedHandle<HANDLE> OpenPlain(const std::filesystem::path& path, DWORD access) {
  const OwnedHandle<HANDLE> file = Open(path, access, OPEN_EXISTING);
  BY_HANDLE_FILE_INFORMATION facts;
  const bool plain = file && GetFileInformationByHandle(file.get(), &facts) &&
                     (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                     facts.nNumberOfLinks == 1;
  return plain ? file : nullptr;
}

}  // namespace

std::filesystem::path ProvideSharedFile(const char* name) {
  const std::filesystem::path directory = TemporaryDirectory();
  if (directory.empty()) return {};
  std::filesystem::path path = directory / name;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccessList, SDDL_REVISION_1,
                                                           &descriptor, nullptr)) {
    Open(path, GENERIC_ALL, CREATE_NEW, Own(descriptor, LocalFree).get());
  }
  return path;
}

size_t ReadSharedFile(const std::filesystem::path& path, MutableBytes buffer) {
  const OwnedHandle<HANDLE> file = OpenPlain(path, GENERIC_READ);
  DWORD count = 0;
  if (file) ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr);
  return count;
}

void WriteSharedFile(const std::filesystem::path& path, ByteView content) {
  const OwnedHandle<HANDLE> file = OpenPlain(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES);
  if (!file || !SetEndOfFile(file.get())) return;
  DWORD count = 0;
  WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &count, nullptr);
}

}  // namespace tolven
