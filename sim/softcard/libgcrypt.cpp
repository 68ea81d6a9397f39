#include "softcard/libgcrypt.h"

namespace softcard {

void StartLibgcrypt() {
  [[maybe_unused]] static const bool started = [] {
#ifdef _WIN32
    // Here the system's source polls the whole machine for every request.
    gcry_control(GCRYCTL_ENABLE_QUICK_RANDOM, 0);
#else
    // The library's own pool is slow to fill, and this card protects no key. The choice counts
    // only before any other call.
    gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_SYSTEM);
#endif
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0) return true;
    gcry_check_version(nullptr);
    // Many keys at once would exhaust the secure memory.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
}

Bytes RandomBytes(size_t size) {
  Bytes bytes(size);
  gcry_create_nonce(bytes.data(), size);
  return bytes;
}

Number NewNumber() { return Number(gcry_mpi_new(0)); }

Number ToNumber(ByteView bigEndian) {
  gcry_mpi_t number = nullptr;
  Check(gcry_mpi_scan(&number, GCRYMPI_FMT_USG, bigEndian.data(), bigEndian.size(), nullptr));
  return Number(number);
}

Bytes FromNumber(const Number& number, size_t size) {
  Bytes digits(size);
  size_t written = 0;
  Check(gcry_mpi_print(GCRYMPI_FMT_USG, digits.data(), size, &written, number.get()));
  return Join({Bytes(size - written), ByteView(digits).first(written)});
}

Number NumberIn(const Expression& expression, const char* name) {
  const Expression element(gcry_sexp_find_token(expression.get(), name, 0));
  Number number(gcry_sexp_nth_mpi(element.get(), 1, GCRYMPI_FMT_USG));
  Require(number != nullptr, StatusWord::kInternalError);
  return number;
}

}  // namespace softcard
