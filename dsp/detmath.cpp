/*
 * Computes exp and log from plain double operations and constant tables, without calling the maths
 * library. Both functions deal with the special arguments first, reduce the rest to a small range,
 * sum a power series there in double-double arithmetic, and put the power of two back at the end.
 * The helpers carry each rounding error along in a second double, so the error of the many steps
 * stays far below the last place of the returned value. They depend on the operations being done
 * exactly as written: a compiler allowed to reorder floating-point sums would cancel the error
 * terms to zero.
 */
#include "dsp/detmath.h"

#include <cstdint>
#include <cstring>

#include "dsp/numerics.h"

namespace detmath {
namespace {

// Double-double values: hi + lo with |lo| at most half a unit of hi's last
// place. The operations below are exact or within 2^-104 relative, with
// plain double arithmetic only (no fused multiply-add), so both builds get
// the same bits.
struct Dd {
    // The value is the unevaluated sum of the two; given the bound on lo, hi alone is already that
    // sum rounded to a double.
    double hi;
    double lo;
};

// Gives the rounded sum and its exact error for operands in either order of size. v is the part of
// b that reached s, and the two brackets recover what a and b each lost.
Dd twoSum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// The shorter form of twoSum, valid only when |a| is at least |b| or a is zero; otherwise the
// error term can be wrong. mul and add end with it to restore the bound on lo after adding small
// terms to it.
Dd quickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split: a = hi + lo with 26 significant bits in each half.
void split(double a, double& hi, double& lo) {
    // Subtracting c - a from c leaves a rounded to its upper bits, and the rest is then exact. The
    // product overflows for |a| near 2^996 and above, far beyond what exp and log pass in.
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// Dekker's exact product.
Dd twoProduct(double a, double b) {
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double p = a * b;
    // Products of two halves fit in a double without rounding. Taking p from the largest one first
    // keeps the partial sums exact too, so the order of the terms matters.
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

Dd mul(const Dd& a, const Dd& b) {
    Dd p = twoProduct(a.hi, b.hi);
    // The cross products go into the low part; a.lo * b.lo is left out, being about 2^-106 of the
    // result.
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

Dd add(const Dd& a, const Dd& b) {
    // twoSum rather than the quick form, because callers pass the larger operand on either side,
    // and in div the two nearly cancel.
    Dd s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return quickTwoSum(s.hi, s.lo);
}

Dd neg(const Dd& a) {
    return {-a.hi, -a.lo};
}

Dd div(const Dd& a, const Dd& b) {
    // Three quotient digits, each taking off its product exactly.
    const double q1 = a.hi / b.hi;
    // What q1 left over. For 1 / 3, q1 is 0x1.5555555555555p-2, three times that is 1 - 2^-54, and
    // the remainder 2^-54 gives q2 = 0x1.5555555555555p-56, the low part of the second entry in
    // kInverseOdd.
    Dd r = add(a, neg(mul({q1, 0.0}, b)));
    const double q2 = r.hi / b.hi;
    r = add(r, neg(mul({q2, 0.0}, b)));
    const double q3 = r.hi / b.hi;
    const Dd q = quickTwoSum(q1, q2);
    return add(q, {q3, 0.0});
}

double fromBits(std::uint64_t b) {
    double v;
    // Copying the bytes reads the bit pattern as a double without breaking the aliasing rules. The
    // callers build infinities, NaN and powers of two this way, the last by placing exponent +
    // 1023 at bit 52.
    std::memcpy(&v, &b, sizeof(v));
    return v;
}

// 2^(j/256) - kExp2Table[j], made with 80 decimal digits.
constexpr double kExp2TableLow[256] = {
    0x0.0p+0,
    -0x1.4f6b2a7609f71p-55,
    0x1.b61299ab8cdb7p-54,
    -0x1.2bf310fc54eb6p-55,
    -0x1.19083535b085dp-56,
    0x1.56811eeade11ap-57,
    -0x1.0a31c1977c96ep-54,
    0x1.4c3793aa0d08dp-55,
    0x1.d73e2a475b465p-55,
    -0x1.5cb7b5799c397p-54,
    -0x1.c91dfe2b13c27p-55,
    0x1.3233454458700p-55,
    0x1.186be4bb284ffp-57,
    -0x1.68063800a3fd1p-54,
    0x1.1487818316136p-54,
    0x1.5d16c873d1d38p-55,
    0x1.8a62e4adc610bp-54,
    0x1.4f98906d21cefp-54,
    0x1.01edc16e24f71p-54,
    -0x1.bc14de43f316ap-54,
    0x1.03a1727c57b53p-59,
    -0x1.49db9bc54021bp-54,
    -0x1.b9bedc44ebd7bp-57,
    0x1.d46eb1692fdd5p-55,
    -0x1.6c51039449b3ap-54,
    -0x1.ca454f703fb72p-54,
    -0x1.1b514b36ca5c7p-58,
    -0x1.7108fba48dcf0p-57,
    -0x1.32fbf9af1369ep-54,
    -0x1.b91e839bf44abp-55,
    0x1.2406ab9eeab0ap-55,
    0x1.8f23b82ea1a32p-58,
    -0x1.19041b9d78a76p-55,
    0x1.09e3fe2ac5a64p-56,
    -0x1.11023d1970f6cp-54,
    0x1.4aadd85f17e08p-54,
    0x1.e5b4c7b4968e4p-55,
    0x1.7bf85a4b69280p-54,
    -0x1.95386352ef607p-54,
    0x1.009778010f8c9p-54,
    0x1.e016e00a2643cp-54,
    -0x1.6fdd8088cb6dep-54,
    -0x1.1df98027bb78cp-54,
    -0x1.bf524a097af5cp-54,
    0x1.dc775814a8495p-55,
    0x1.3592d2cfcaac9p-54,
    0x1.2a97e9494a5eep-55,
    0x1.d34fb5577d69fp-55,
    0x1.9b07eb6c70573p-54,
    0x1.acfcc911ca996p-55,
    0x1.ac155bef4f4a4p-55,
    0x1.3e1a24ac31b2cp-54,
    0x1.2bd339940e9d9p-55,
    0x1.e067c05f9e76cp-54,
    -0x1.a4c3a8c3f0d7ep-54,
    -0x1.2cc7228401cbdp-55,
    0x1.612e8afad1255p-55,
    -0x1.95743191690a7p-54,
    -0x1.10adcd6381aa4p-59,
    -0x1.50145a6eb5124p-54,
    0x1.0024754db41d5p-54,
    0x1.d16cffbbce198p-54,
    0x1.1ca0f45d52383p-56,
    -0x1.53c55532bda93p-57,
    0x1.6f46ad23182e4p-55,
    0x1.959a3f3f3fcd1p-55,
    0x1.a9ce78e18047cp-55,
    -0x1.c45e83cb4f318p-54,
    0x1.32721843659a6p-54,
    -0x1.35a75930881a4p-55,
    -0x1.b5cee5c4e4628p-55,
    -0x1.c3144a06cb85ep-55,
    -0x1.63aeabf42eae2p-54,
    -0x1.9f5ca9eceb23cp-54,
    -0x1.e958d3c9904bdp-54,
    -0x1.9a9a5fc8e2934p-54,
    -0x1.5e436d661f5e3p-56,
    0x1.54c66e26fff18p-54,
    -0x1.efff8375d29c3p-54,
    0x1.fe8d08c284c71p-56,
    0x1.ada0911f09ebcp-55,
    -0x1.af6637b8c9bcap-55,
    -0x1.7d023f956f9f3p-54,
    0x1.bddf8b6f4d048p-55,
    -0x1.ef3691c309278p-58,
    -0x1.8462dc0b314ddp-54,
    -0x1.1c7dde35f7999p-55,
    0x1.880be9704c003p-55,
    0x1.89b7a04ef80d0p-59,
    -0x1.8641982fb1f8ep-57,
    0x1.c944bd1648a76p-54,
    -0x1.c20f0ed445733p-54,
    0x1.3c1a3b69062f0p-56,
    -0x1.3b2895e499ea0p-55,
    0x1.9cb62f3d1be56p-54,
    -0x1.125b87f2897f0p-55,
    0x1.d4397afec42e2p-56,
    0x1.05e29690abd5dp-54,
    0x1.8ecdbbc6a7833p-54,
    -0x1.5257d2e5d7a52p-54,
    -0x1.4b309d25957e3p-54,
    0x1.a249b49b7465fp-56,
    -0x1.f768569bd93efp-55,
    -0x1.c998d43efef71p-56,
    -0x1.07abe1db13cadp-55,
    0x1.7926d192d5f7ep-55,
    -0x1.d689cefede59bp-55,
    -0x1.0fb6e168eebf0p-54,
    0x1.9bb2c011d93adp-54,
    -0x1.0b98c8a57b9c4p-54,
    0x1.295e15b9a1de8p-55,
    -0x1.7e2cee467e60fp-54,
    0x1.6324c054647adp-54,
    -0x1.b77a14c233e1ap-54,
    0x1.c4b1b816986a2p-60,
    -0x1.cd6a7a8b45643p-54,
    0x1.ba6f93080e65ep-54,
    -0x1.9eadde3cdcf92p-55,
    -0x1.3e2429b56de47p-54,
    0x1.e4b3e4ab84c27p-54,
    -0x1.383c17e40b497p-54,
    0x1.84710beb964e5p-54,
    -0x1.c483c759d8933p-55,
    -0x1.ae3d5c9a73e09p-54,
    -0x1.bb60987591c34p-54,
    -0x1.e8732586c6134p-55,
    0x1.038ae44f73e65p-57,
    0x1.804bd9aeb445dp-55,
    -0x1.bdd3413b26456p-54,
    0x1.a38f52c9a9d0ep-56,
    -0x1.2895667ff0b0dp-56,
    0x1.c7aa9b6f17309p-54,
    -0x1.bbe3a683c88abp-57,
    -0x1.0b9749e1ac8b2p-54,
    -0x1.83c0f25860ef6p-55,
    0x1.9d644d45aa65fp-58,
    -0x1.16e4786887a99p-55,
    -0x1.20aa02cd62c72p-54,
    -0x1.0a8d96c65d53cp-54,
    0x1.047fd618a6e1cp-54,
    -0x1.0245957316dd3p-54,
    0x1.b7877169147f8p-54,
    0x1.866b80a02162dp-54,
    0x1.349a862aadd3ep-54,
    -0x1.41577ee04992fp-55,
    -0x1.bebb58468dc88p-54,
    0x1.f124cd1164dd6p-54,
    0x1.1bddbfb72b8b4p-54,
    0x1.05d02ba15797ep-56,
    -0x1.07f11cf9311aep-55,
    -0x1.27c86626d972bp-54,
    0x1.464370d151d4dp-54,
    -0x1.d4c1dd41532d8p-54,
    0x1.99b9a31df2bd5p-54,
    -0x1.8d684a341cdfbp-55,
    -0x1.ba748f8b216d0p-58,
    -0x1.fc6f89bd4f6bap-54,
    0x1.5d2d7d2db47bdp-55,
    0x1.994c2f37cb53ap-54,
    0x1.d53954475202bp-54,
    0x1.6e9f156864b27p-54,
    0x1.ecb5efc43446ep-54,
    -0x1.0d55e32e9e3aap-56,
    -0x1.7114a6fc9b2e6p-54,
    0x1.5cc13a2e3976cp-55,
    0x1.592ca85fe3fd2p-54,
    -0x1.dd6792e582524p-54,
    -0x1.3455fa639db7fp-55,
    -0x1.75fc781b57ebcp-57,
    -0x1.dc3d6797d2d99p-55,
    -0x1.64b7c96a5f039p-56,
    -0x1.ba5967f19c896p-58,
    -0x1.d185b7c1b85d1p-54,
    0x1.cabdaa24c78edp-56,
    -0x1.173bd91cee632p-54,
    -0x1.dd84e4df6d518p-54,
    0x1.c7c46b071f2bep-56,
    -0x1.516bea3dd8233p-54,
    0x1.824ca78e64c6ep-56,
    -0x1.4a9ceaaf1facep-55,
    -0x1.359495d1cd533p-54,
    0x1.c6618ee8be70ep-54,
    0x1.6305c7ddc36abp-54,
    -0x1.aa780589fb120p-54,
    -0x1.d2f6edb8d41e1p-54,
    0x1.50f5630670366p-57,
    0x1.bcb7ecac563c7p-54,
    -0x1.4f867b2ba15a9p-54,
    0x1.0fac90ef7fd31p-54,
    0x1.89c31dae94545p-55,
    -0x1.f9234cae76cd0p-55,
    0x1.7ef3bb6b1b8e5p-54,
    0x1.7a1cd345dcc81p-54,
    -0x1.4b2fc0f315ecdp-54,
    -0x1.bdef54c80e425p-54,
    0x1.4dd024a0756ccp-54,
    -0x1.2805e3084d708p-57,
    -0x1.f763de9df7c90p-56,
    -0x1.c71dfbbba6de3p-54,
    0x1.2a8f352883f6ep-54,
    -0x1.5584f7e54ac3bp-56,
    -0x1.b721654cb65c6p-54,
    -0x1.efcd30e54292ep-54,
    -0x1.f52d1c9696205p-60,
    0x1.23dd07a2d9e84p-55,
    -0x1.c262360ea5b52p-60,
    -0x1.efdca3f6b9c73p-54,
    -0x1.d8a5aa1fbca34p-55,
    0x1.11065895048ddp-55,
    -0x1.6e51617c8a5d7p-54,
    0x1.b4537e083c60ap-54,
    0x1.12f072493b5afp-54,
    0x1.2884dff483cadp-54,
    -0x1.e76bbbe255559p-55,
    0x1.1acbc48805c44p-56,
    -0x1.7f2bed10d08f5p-55,
    0x1.503cbd1e949dbp-56,
    -0x1.d220f86009093p-56,
    -0x1.dd83b53829d72p-55,
    -0x1.a08e9b86dff57p-54,
    -0x1.cbc3743797a9cp-54,
    0x1.55636219a36eep-54,
    -0x1.d487b719d8578p-54,
    0x1.3db53bf5a1614p-54,
    0x1.2ed02d75b3707p-55,
    0x1.fe87a4a8165a0p-58,
    -0x1.11ec18beddfe8p-54,
    0x1.a052dbb9af6bep-54,
    0x1.c2300696db532p-54,
    -0x1.b76f1926b8be4p-54,
    0x1.2da5778f018c3p-54,
    -0x1.ca5528e79ba8fp-54,
    -0x1.1a5cd4f184b5cp-54,
    -0x1.2b529bd5c7f44p-56,
    -0x1.7b627817a1496p-54,
    -0x1.9f4a431fdc68bp-54,
    0x1.39e8980a9cc8fp-55,
    -0x1.63ff87522b735p-55,
    0x1.2d522ca0c8de2p-54,
    -0x1.1089480b054b1p-54,
    -0x1.e9c23179c2893p-54,
    0x1.4832f2293e4f2p-54,
    -0x1.c93f3b411ad8cp-54,
    0x1.1c68da487568dp-54,
    0x1.dc7f486a4b6b0p-54,
    -0x1.3220065181d45p-54,
    0x1.3a1a5bf0d8e43p-54,
    -0x1.95a5a3ed837dep-56,
    0x1.9d3e12dd8a18bp-54,
    0x1.fa37b3539343ep-54,
    -0x1.dbb12d006350ap-54,
    -0x1.12ea8a779f689p-57,
    0x1.74853f3a5931ep-55,
    -0x1.9677315098eb6p-56,
    0x1.2eb74966579e7p-57,
    0x1.4a6037442fde3p-56,
};

// 1/k! for k = 0 .. 10 as double-doubles.
constexpr Dd kInverseFactorial[11] = {
    {0x1.0p+0, 0.0},
    {0x1.0p+0, 0.0},
    {0x1.0p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
};

// ln 2 / 256 in three parts; the first has 35 significant bits, so its
// product with any step count here is exact.
constexpr double kLn2StepHigh = 0x1.62e42fefc0000p-9;
// Negative because the high part was rounded up from ln 2 / 256.
constexpr double kLn2StepMiddle = -0x1.c610ca86c3899p-45;
constexpr double kLn2StepLow = 0x1.803f2f6af40f3p-100;
constexpr double kStepsPerUnit = 0x1.71547652b82fep+8;  // 256 / ln 2

// ln 2 in three parts; the first has 42 significant bits, so its product
// with any binary exponent is exact.
constexpr double kLn2High = 0x1.62e42fefa3800p-1;
// Positive, unlike the middle part of the step above, because kLn2High lies below ln 2.
constexpr double kLn2Middle = 0x1.ef35793c76730p-45;
constexpr double kLn2Low = 0x1.f97b57a079a19p-103;

// 1/(2k+1) for k = 0 .. 22 as double-doubles: atanh's series.
constexpr Dd kInverseOdd[23] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},
    {0x1.f07c1f07c1f08p-6, -0x1.f07c1f07c1f08p-61},
    {0x1.d41d41d41d41dp-6, 0x1.0750750750750p-60},
    {0x1.bacf914c1bad0p-6, -0x1.bacf914c1bad0p-60},
    {0x1.a41a41a41a41ap-6, 0x1.0690690690690p-60},
    {0x1.8f9c18f9c18fap-6, -0x1.f3831f3831f38p-61},
    {0x1.7d05f417d05f4p-6, 0x1.7d05f417d05f4p-62},
    {0x1.6c16c16c16c17p-6, -0x1.f49f49f49f49fp-61},
};

// About 709.78. The test is strict, so this value itself still takes the full computation.
constexpr double kOverflowAbove = 0x1.62e42fefa39efp+9;    // ln(DBL_MAX) rounded
// About -745.13. 2^-1075 is half the smallest subnormal, so anything below it rounds to 0.
constexpr double kUnderflowBelow = -0x1.74910d52d3052p+9;  // below ln(2^-1075)

}  // namespace

// Splits t into n steps of ln 2 / 256 and a rest r, then forms 2^(n/256) * e^r from the table and
// a polynomial. The early returns also keep NaN and the infinities away from the integer
// conversion, which is undefined for them.
double exp(double t) {
    if (t != t) return t + t;  // NaN
    if (t > kOverflowAbove) return fromBits(0x7ff0000000000000u);
    if (t < kUnderflowBelow) return 0.0;
    if (t == 0.0) return 1.0;

    // t = n ln 2 / 256 + r, |r| <= ln 2 / 512 (a little more from n's rounding).
    const double shifted = t * kStepsPerUnit + numerics::kRoundShifter;
    // Adding and subtracting the shifter drops the fraction, leaving a whole number. For t = 1, t
    // * kStepsPerUnit is about 369.33, n is 369 and r about 0.00089.
    const double n = shifted - numerics::kRoundShifter;
    const std::int64_t steps = static_cast<std::int64_t>(n);
    const double a = t - n * kLn2StepHigh;  // exact
    const Dd b = twoProduct(n, kLn2StepMiddle);
    // a can be smaller than b.hi, or zero, so the quick form would not do here.
    Dd r = twoSum(a, -b.hi);
    // Takes off the rest of n * ln 2 / 256: the error of the middle product and the whole low
    // part, for which a plain product is precise enough.
    r.lo += -b.lo - n * kLn2StepLow;
    r = quickTwoSum(r.hi, r.lo);

    // e^r by Horner's rule; the r^11 term is below 2^-115.
    Dd p = kInverseFactorial[10];
    // Runs from 1/9! down to 1/0!, so p ends as the sum of r^k / k! for k = 0 to 10.
    for (int k = 9; k >= 0; --k) p = add(mul(p, r), kInverseFactorial[k]);

    // The mask gives 0 to 255 for negative counts too, which makes steps - j a multiple of 256 and
    // m the quotient rounded down. Steps = -1 gives j = 255 and m = -1, where a plain division
    // would give 0 and a negative index. Steps = 369 gives j = 113 and m = 1.
    const std::int64_t j = steps & 255;
    const std::int64_t m = (steps - j) / 256;
    // The two tables must stay in step: entry j of the low one corrects entry j of
    // numerics::kExp2Table, and together they are 2^(j/256).
    const Dd e = mul({numerics::kExp2Table[j], kExp2TableLow[j]}, p);
    const double rounded = e.hi + e.lo;  // the nearest double of e

    // Times 2^m, exact while the result is normal; at the ends, in two steps.
    if (m > 1023) return (rounded * fromBits(static_cast<std::uint64_t>(m - 1 + 1023) << 52)) * 2.0;
    // For m from -1022 to 1023 the exponent field is 1 to 2046, a normal number. m = 1024 occurs
    // just under the overflow limit, where n rounds up to 262144 and the mantissa is slightly
    // below 1; 2^1024 is no double, hence the factor 2 taken out above.
    if (m >= -1022) return rounded * fromBits(static_cast<std::uint64_t>(m + 1023) << 52);
    // m goes down to -1075 here, whose exponent field would be negative. The extra 64 raises it to
    // at least 12, so the first product stays normal and exact, and only the multiplication by
    // 2^-64 can round into the subnormal range.
    return (rounded * fromBits(static_cast<std::uint64_t>(m + 1023 + 64) << 52)) *
           fromBits(static_cast<std::uint64_t>(1023 - 64) << 52);
}

// Writes x as 2^e * m with m near 1 and adds e * ln 2 to a series for log m. Negative x, including
// minus infinity, gives NaN, and either zero gives minus infinity.
double log(double x) {
    if (x != x || x < 0.0) return fromBits(0x7ff8000000000000u);  // NaN
    if (x == 0.0) return -fromBits(0x7ff0000000000000u);
    // Infinity has to leave here: its bits would otherwise be read as m = 1 and e = 1024, giving a
    // finite result.
    if (x == fromBits(0x7ff0000000000000u)) return x;

    // x = 2^e m with m in [sqrt(1/2), sqrt(2)); subnormals are scaled first.
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof(b));
    int e = 0;
    // x is positive by now, so the sign bit is clear and the shift leaves the exponent field
    // alone; 0 there means a subnormal.
    if ((b >> 52) == 0) {
        // An exact scaling that makes every subnormal normal. The smallest, 2^-1074, becomes
        // 2^-1020 with field 3, and e ends as -54 + 3 - 1023 = -1074.
        const double scaled = x * 0x1p54;
        std::memcpy(&b, &scaled, sizeof(b));
        e = -54;
    }
    e += static_cast<int>(b >> 52) - 1023;
    // Keeps the fraction bits and sets the exponent field to 1023, which puts m in [1, 2).
    double m = fromBits((b & 0x000fffffffffffffu) | 0x3ff0000000000000u);
    // Centres m on 1, which keeps s small and avoids cancellation for x just under 1: 0.999 starts
    // as m = 1.998 with e = -1, and becomes m = 0.999 with e = 0, so no ln 2 has to cancel. For x
    // = 3, m goes from 1.5 to 0.75 and e from 1 to 2.
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        ++e;
    }

    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172; m - 1 is exact.
    const Dd s = div({m - 1.0, 0.0}, twoSum(m, 1.0));
    // atanh(s) is s times the sum of z^k / (2k + 1), so the loop works in powers of z and the
    // factor s follows once after it.
    const Dd z = mul(s, s);
    // The series stops at k = 22; with z below 0.0295 the next term, z^23 / 47, is under 2^-122.
    Dd q = kInverseOdd[22];
    for (int k = 21; k >= 0; --k) q = add(mul(q, z), kInverseOdd[k]);
    Dd logM = mul(s, q);
    // Doubling both parts is exact and keeps the bound on lo.
    logM = {2.0 * logM.hi, 2.0 * logM.lo};

    const double n = static_cast<double>(e);
    // The small parts of e * ln 2 are joined first, then the high part, then log m, so that little
    // is lost on the way. With e = 0 these are all zero and the result is log m alone.
    Dd result = add(twoProduct(n, kLn2Middle), {n * kLn2Low, 0.0});
    result = add({n * kLn2High, 0.0}, result);  // n ln2_high is exact
    result = add(result, logM);
    // The pair becomes a single double only here.
    return result.hi + result.lo;
}

}  // namespace detmath
