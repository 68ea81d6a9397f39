/*
 * Converts wide text to the bytes of the user's character set, one character at a time, with a
 * question mark for each one that cannot be converted. A guard object sets the thread's locale
 * before the loop and puts the former one back afterwards.
 */
#include "platform/code_page.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cwchar>

#include "base/byte_writer.h"

namespace tolven {
namespace {

// Many hosts never set a locale. Then this thread has the environment's for a while.
class UserLocale {
 public:
  UserLocale() {
    const std::string_view current = nl_langinfo(NL_LOCALE_NAME(LC_CTYPE));
    if (current == "C") borrowed_ = newlocale(LC_CTYPE_MASK, "", nullptr);
    // If newlocale failed, this passes null, which only asks for the present locale and changes
    // nothing.
    previous_ = uselocale(borrowed_);
  }
  UserLocale(const UserLocale&) = delete;
  ~UserLocale() {
    // A locale must not be freed while the thread still uses it.
    uselocale(previous_);
    if (borrowed_ != nullptr) freelocale(borrowed_);
  }

 private:
  locale_t borrowed_ = nullptr;
  locale_t previous_;
};

}  // namespace

SecureBytes ToAnsiCodePage(const SecureText& text) {
  constexpr size_t kNotInCharacterSet = SIZE_MAX;
  const UserLocale locale;
  SecureBytes converted;
  for (wchar_t character : text) {
    SecureArray<MB_LEN_MAX> bytes;
    std::mbstate_t state{};
    const size_t count = std::wcrtomb(reinterpret_cast<char*>(bytes.data()), character, &state);
    Append(converted, count == kNotInCharacterSet ? TextBytes("?") : ByteView(bytes).first(count));
  }
  return converted;
}

}  // namespace tolven
