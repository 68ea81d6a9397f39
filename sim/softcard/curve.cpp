/*
 * Does the elliptic curve work of the card on libgcrypt: making and checking keys, signing,
 * verifying and key agreement. Group does the arithmetic with scalars and points, while signing
 * and verifying hand the library S-expressions built from the same byte strings. Scalars and
 * foreign points are checked against the curve before they are used. Numbers are big-endian
 * inside, and only AgreeByVko turns little-endian input around.
 */
#include "softcard/curve.h"

#include <algorithm>

#include "softcard/libgcrypt.h"
#include "softcard/status_word.h"

namespace softcard {
namespace {

// The digest flag and the scheme name have to fit together: the first goes into the data to sign
// or verify, the second into the signature expression.
struct CurveFacts {
  Curve curve;
  const char* name;
  const char* digestFlag;
  const char* scheme;
};

constexpr CurveFacts kCurves[] = {
    {Curve::kGostTest, "GOST2001-test", "gost", "gost"},
    {Curve::kGostA, "GOST2001-CryptoPro-A", "gost", "gost"},
    {Curve::kGostB, "GOST2001-CryptoPro-B", "gost", "gost"},
    {Curve::kGostC, "GOST2001-CryptoPro-C", "gost", "gost"},
    {Curve::kP256, "NIST P-256", "raw", "ecdsa"},
};

// The library expects a public point with this prefix, so q has 65 bytes and not 64.
constexpr uint8_t kUncompressed[] = {0x04};

const CurveFacts& FactsOf(Curve curve) {
  return *std::ranges::find(kCurves, curve, &CurveFacts::curve);
}

using Point = Owned<gcry_mpi_point_t, gcry_mpi_point_release>;

// Takes exactly X and Y, 64 bytes. A Z of 1 makes the projective point equal to the affine one.
// Nothing here checks that it lies on the curve.
Point ToPoint(ByteView coordinates) {
  const Number x = ToNumber(coordinates.first(kScalarSize));
  const Number y = ToNumber(coordinates.last(kScalarSize));
  const Number z(gcry_mpi_set_ui(nullptr, 1));
  return Point(gcry_mpi_point_set(nullptr, x.get(), y.get(), z.get()));
}

// Turns each half around by itself; reversing all 64 bytes at once would also swap X and Y.
// Applying it twice gives the input back.
Bytes ReverseCoordinates(ByteView point) {
  return Join({Reversed(point.first(kScalarSize)), Reversed(point.last(kScalarSize))});
}

// The arithmetic of one curve. All of them have prime order.
class Group {
 public:
  explicit Group(Curve curve) {
    gcry_ctx_t context = nullptr;
    Check(gcry_mpi_ec_new(&context, nullptr, FactsOf(curve).name));
    context_.reset(context);
    // The 1 asks for a copy, which order_ owns and releases apart from the context.
    order_.reset(gcry_mpi_ec_get_mpi("n", context, 1));
  }

  Point Generator() const { return Point(gcry_mpi_ec_get_point("g", context_.get(), 1)); }

  bool Contains(const Point& point) const {
    return gcry_mpi_ec_curve_point(point.get(), context_.get()) != 0;
  }

  // True from 1 to the order less one.
  bool IsScalar(const Number& number) const {
    return gcry_mpi_cmp_ui(number.get(), 0) > 0 && gcry_mpi_cmp(number.get(), order_.get()) < 0;
  }

  Number PrivateKey(ByteView bytes) const {
    Number key = ToNumber(bytes);
    Require(IsScalar(key), StatusWord::kConditionsNotMet);
    return key;
  }

  Number Product(const Number& a, const Number& b) const {
    Number product = NewNumber();
    gcry_mpi_mulm(product.get(), a.get(), b.get(), order_.get());
    return product;
  }

  // Fails if the product is the point at infinity, which has no affine coordinates. With a scalar
  // that passed IsScalar and a point on the curve this cannot happen, as the order is prime.
  Bytes Multiply(const Number& scalar, const Point& point) const {
    const Point product(gcry_mpi_point_new(0));
    gcry_mpi_ec_mul(product.get(), scalar.get(), point.get(), context_.get());
    const Number x = NewNumber();
    const Number y = NewNumber();
    Require(gcry_mpi_ec_get_affine(x.get(), y.get(), product.get(), context_.get()) == 0,
            StatusWord::kInternalError);
    return Join({FromNumber(x, kScalarSize), FromNumber(y, kScalarSize)});
  }

 private:
  Owned<gcry_ctx_t, gcry_ctx_release> context_;
  Number order_;
};

// The %b format reads its length as an int, so a size_t must not go through the variable
// arguments.
int SizeOf(ByteView bytes) { return static_cast<int>(bytes.size()); }

Expression DigestExpression(Curve curve, ByteView digest) {
  return BuildExpression("(data (flags %s) (value %b))", FactsOf(curve).digestFlag, SizeOf(digest),
                         digest.data());
}

}  // namespace

bool IsPrivateKey(Curve curve, ByteView privateKey) {
  return privateKey.size() == kScalarSize && Group(curve).IsScalar(ToNumber(privateKey));
}

// A candidate out of range is drawn anew, not reduced by the order, which would make some keys
// likelier than others.
Bytes GeneratePrivateKey(Curve curve) {
  const Group group(curve);
  for (;;) {
    Bytes candidate = RandomBytes(kScalarSize);
    if (group.IsScalar(ToNumber(candidate))) return candidate;
  }
}

Bytes PublicKeyOf(Curve curve, ByteView privateKey) {
  const Group group(curve);
  return group.Multiply(group.PrivateKey(privateKey), group.Generator());
}

// PrivateKey refuses a zero or too large key before the library sees it.
Bytes SignDigest(Curve curve, ByteView privateKey, ByteView digest) {
  const Expression key =
      BuildExpression("(private-key (ecc (curve %s) (d %M)))", FactsOf(curve).name,
                      Group(curve).PrivateKey(privateKey).get());
  gcry_sexp_t result = nullptr;
  Check(gcry_pk_sign(&result, DigestExpression(curve, digest).get(), key.get()));
  const Expression signature(result);
  return Join({FromNumber(NumberIn(signature, "r"), kScalarSize),
               FromNumber(NumberIn(signature, "s"), kScalarSize)});
}

// A public key off the curve is refused with a status word, whereas an r or s out of range just
// makes the signature false.
bool SignatureHolds(Curve curve, ByteView publicKey, ByteView digest, ByteView signature) {
  const Group group(curve);
  Require(group.Contains(ToPoint(publicKey)), StatusWord::kConditionsNotMet);
  const Number r = ToNumber(signature.first(kScalarSize));
  const Number s = ToNumber(signature.last(kScalarSize));
  if (!group.IsScalar(r) || !group.IsScalar(s)) return false;

  const CurveFacts& facts = FactsOf(curve);
  const Bytes point = Join({kUncompressed, publicKey});
  const Expression key = BuildExpression("(public-key (ecc (curve %s) (q %b)))", facts.name,
                                         SizeOf(point), point.data());
  const Expression claim =
      BuildExpression("(sig-val (%s (r %M) (s %M)))", facts.scheme, r.get(), s.get());
  // Any error of the library counts as a signature that does not hold.
  return gcry_pk_verify(claim.get(), DigestExpression(curve, digest).get(), key.get()) == 0;
}

// Multiplies the peer's point by the private key times the UKM, modulo the order, and hashes the
// result. A UKM of 01 followed by seven zeros is the factor 1.
Bytes AgreeByVko(Vko kind, Curve curve, ByteView privateKey, ByteView peer, ByteView ukm) {
  const Group group(curve);
  const Point peerPoint = ToPoint(ReverseCoordinates(peer));
  const Number factor = ToNumber(Reversed(ukm));
  // Multiplication does not look whether the point is on the curve.
  Require(group.Contains(peerPoint) && group.IsScalar(factor), StatusWord::kWrongData);
  // The hash is taken over little-endian coordinates, so the product is turned back first.
  const Bytes shared = ReverseCoordinates(
      group.Multiply(group.Product(group.PrivateKey(privateKey), factor), peerPoint));

  const int hash = kind == Vko::k2012 ? GCRY_MD_STRIBOG256 : GCRY_MD_GOSTR3411_CP;
  Bytes key(gcry_md_get_algo_dlen(hash));
  gcry_md_hash_buffer(hash, key.data(), shared.data(), shared.size());
  return key;
}

}  // namespace softcard
