#include "softcard/rsa.h"

#include "softcard/libgcrypt.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

// Loading checks no values, and the library aborts the process on a division by zero.
Number ToModulus(ByteView bytes) {
  Number modulus = ToNumber(bytes);
  Require(gcry_mpi_cmp_ui(modulus.get(), 1) > 0, StatusWord::kConditionsNotMet);
  return modulus;
}

Number ToBlock(ByteView bytes, const Number& modulus) {
  Number block = ToNumber(bytes);
  Require(gcry_mpi_cmp(block.get(), modulus.get()) < 0, StatusWord::kWrongData);
  return block;
}

Number Power(const Number& base, const Number& exponent, const Number& modulus) {
  Number power = NewNumber();
  gcry_mpi_powm(power.get(), base.get(), exponent.get(), modulus.get());
  return power;
}

Number CrtExponent(const Number& exponent, const Number& prime) {
  const Number order = NewNumber();
  gcry_mpi_sub_ui(order.get(), prime.get(), 1);
  Number reduced = NewNumber();
  gcry_mpi_mod(reduced.get(), exponent.get(), order.get());
  return reduced;
}

Number PowerByCrt(const Number& base, ByteView privatePart, size_t partSize) {
  const auto part = [&](size_t index) { return privatePart.subspan(index * partSize, partSize); };
  const Number p = ToModulus(part(0));
  const Number q = ToModulus(part(1));
  const Number modP = Power(base, ToNumber(part(2)), p);
  const Number modQ = Power(base, ToNumber(part(3)), q);
  const Number qInverse = ToNumber(part(4));

  Number result = NewNumber();
  gcry_mpi_subm(result.get(), modP.get(), modQ.get(), p.get());
  gcry_mpi_mulm(result.get(), result.get(), qInverse.get(), p.get());
  gcry_mpi_mul(result.get(), result.get(), q.get());
  gcry_mpi_add(result.get(), result.get(), modQ.get());
  return result;
}

}  // namespace

RsaKey GenerateRsaKey(size_t modulusSize, uint32_t publicExponent) {
  const Expression request =
      BuildExpression("(genkey (rsa (nbits %u) (rsa-use-e %u) (flags transient-key)))",
                      static_cast<unsigned>(8 * modulusSize), unsigned{publicExponent});
  gcry_sexp_t result = nullptr;
  Check(gcry_pk_genkey(&result, request.get()));
  const Expression key(result);
  const Bytes modulus = FromNumber(NumberIn(key, "n"), modulusSize);
  const Number d = NumberIn(key, "d");
  if (!UsesCrt(modulusSize)) return {modulus, FromNumber(d, modulusSize)};

  // The library's u is the inverse of its p, so its primes change places.
  const Number p = NumberIn(key, "q");
  const Number q = NumberIn(key, "p");
  const size_t half = modulusSize / 2;
  return {modulus,
          Join({FromNumber(p, half), FromNumber(q, half), FromNumber(CrtExponent(d, p), half),
                FromNumber(CrtExponent(d, q), half), FromNumber(NumberIn(key, "u"), half)})};
}

Bytes RsaPublicOperation(ByteView modulus, uint32_t publicExponent, ByteView block) {
  const Number n = ToModulus(modulus);
  const Number e(gcry_mpi_set_ui(nullptr, publicExponent));
  return FromNumber(Power(ToBlock(block, n), e, n), modulus.size());
}

Bytes RsaPrivateOperation(ByteView modulus, ByteView privatePart, ByteView block) {
  const size_t size = modulus.size();
  const Number n = ToModulus(modulus);
  const Number input = ToBlock(block, n);
  return FromNumber(UsesCrt(size) ? PowerByCrt(input, privatePart, size / 2)
                                  : Power(input, ToNumber(privatePart), n),
                    size);
}

}  // namespace softcard
