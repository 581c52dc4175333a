#pragma once
// Four float lanes for the batched kernels of the step: SSE2 where the compiler targets it (every
// x86-64 build), WebAssembly's 128-bit SIMD where the browser build enables it (-msimd128), plain
// arrays elsewhere. Each operation is the IEEE single-precision operation lane by lane (add,
// subtract, multiply, divide, square root, compare), never an approximation, so a batch of four
// independent constraints gives the same bits as four scalar kernel calls.

#include <cmath>
#include <type_traits>

#include <glm/glm.hpp>

// PARTICLES_PLAIN_LANES builds the plain-array lanes on any processor (and no eight-lane set), as a
// processor without SSE2 builds them: the determinism test checks that both give the same bits.
#if defined(__SSE2__) && !defined(PARTICLES_PLAIN_LANES)
#define PARTICLES_LANES_SSE 1
#else
#define PARTICLES_LANES_SSE 0
#endif

#if defined(__wasm_simd128__) && !defined(PARTICLES_PLAIN_LANES)
#define PARTICLES_LANES_WASM 1
#else
#define PARTICLES_LANES_WASM 0
#endif

#if PARTICLES_LANES_SSE
#include <emmintrin.h>
#include <xmmintrin.h>
#elif PARTICLES_LANES_WASM
#include <wasm_simd128.h>
#endif

namespace particles::lanes {

#if PARTICLES_LANES_SSE

struct F4 {
    __m128 v;
};
struct Mask4 {
    __m128 v;
};

inline F4 Set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline F4 Splat(float a) { return {_mm_set1_ps(a)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F4 Sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
/// !(a <= b) and !(a < b): true for NaN lanes, as the scalar kernels' early returns are written.
inline Mask4 NotLessEqual(F4 a, F4 b) { return {_mm_cmpnle_ps(a.v, b.v)}; }
inline Mask4 NotLess(F4 a, F4 b) { return {_mm_cmpnlt_ps(a.v, b.v)}; }
inline Mask4 Greater(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 Less(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline bool Any(Mask4 m) { return _mm_movemask_ps(m.v) != 0; }
/// m ? a : b, lane by lane.
inline F4 Select(Mask4 m, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
inline void Store(F4 a, float* out) { _mm_storeu_ps(out, a.v); }
inline F4 Load(const float* in) { return {_mm_loadu_ps(in)}; }
/// -a: the sign flipped, as the scalar unary minus (so -0 stays distinct from 0 - 0).
inline F4 Neg(F4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline F4 Abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }

/// Four particles packed as (x, y, z, w) into lanes x, y, z and w: one load each and a transpose.
inline void GatherPacked(const glm::vec4* p, const int* i, F4& x, F4& y, F4& z, F4& w) {
    __m128 a = _mm_loadu_ps(&p[i[0]].x), b = _mm_loadu_ps(&p[i[1]].x);
    __m128 c = _mm_loadu_ps(&p[i[2]].x), d = _mm_loadu_ps(&p[i[3]].x);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    x = {a};
    y = {b};
    z = {c};
    w = {d};
}
/// Writes x, y, z and w into four packed particles (the kernels pass back the w they gathered).
inline void ScatterPacked(glm::vec4* p, const int* i, F4 x, F4 y, F4 z, F4 w) {
    __m128 a = x.v, b = y.v, c = z.v, d = w.v;
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(&p[i[0]].x, a);
    _mm_storeu_ps(&p[i[1]].x, b);
    _mm_storeu_ps(&p[i[2]].x, c);
    _mm_storeu_ps(&p[i[3]].x, d);
}

#elif PARTICLES_LANES_WASM

// WebAssembly's f32x4 operations are IEEE single precision lane by lane (sqrt and div correctly
// rounded; no fused multiply-add exists in the base SIMD set), so the lanes give the scalar bits.
struct F4 {
    v128_t v;
};
struct Mask4 {
    v128_t v;
};

inline F4 Set(float a, float b, float c, float d) { return {wasm_f32x4_make(a, b, c, d)}; }
inline F4 Splat(float a) { return {wasm_f32x4_splat(a)}; }
inline F4 operator+(F4 a, F4 b) { return {wasm_f32x4_add(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {wasm_f32x4_sub(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {wasm_f32x4_mul(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {wasm_f32x4_div(a.v, b.v)}; }
inline F4 Sqrt(F4 a) { return {wasm_f32x4_sqrt(a.v)}; }
/// !(a <= b) and !(a < b): true for NaN lanes, as the scalar kernels' early returns are written.
inline Mask4 NotLessEqual(F4 a, F4 b) { return {wasm_v128_not(wasm_f32x4_le(a.v, b.v))}; }
inline Mask4 NotLess(F4 a, F4 b) { return {wasm_v128_not(wasm_f32x4_lt(a.v, b.v))}; }
inline Mask4 Greater(F4 a, F4 b) { return {wasm_f32x4_gt(a.v, b.v)}; }
inline Mask4 Less(F4 a, F4 b) { return {wasm_f32x4_lt(a.v, b.v)}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {wasm_v128_and(a.v, b.v)}; }
inline Mask4 operator|(Mask4 a, Mask4 b) { return {wasm_v128_or(a.v, b.v)}; }
inline bool Any(Mask4 m) { return wasm_v128_any_true(m.v); }
/// m ? a : b, lane by lane (bitselect takes a's bits where the mask's are set).
inline F4 Select(Mask4 m, F4 a, F4 b) { return {wasm_v128_bitselect(a.v, b.v, m.v)}; }
inline void Store(F4 a, float* out) { wasm_v128_store(out, a.v); }
inline F4 Load(const float* in) { return {wasm_v128_load(in)}; }
/// -a and |a|: the sign bit flipped or cleared, as the scalar forms.
inline F4 Neg(F4 a) { return {wasm_f32x4_neg(a.v)}; }
inline F4 Abs(F4 a) { return {wasm_f32x4_abs(a.v)}; }

/// The 4 x 4 transpose of rows a, b, c, d (a particle each) into columns, and back.
inline void Transpose4(v128_t& a, v128_t& b, v128_t& c, v128_t& d) {
    v128_t t0 = wasm_i32x4_shuffle(a, b, 0, 4, 1, 5),
           t1 = wasm_i32x4_shuffle(c, d, 0, 4, 1, 5);  // a0 b0 a1 b1, c0 d0 c1 d1
    v128_t t2 = wasm_i32x4_shuffle(a, b, 2, 6, 3, 7),
           t3 = wasm_i32x4_shuffle(c, d, 2, 6, 3, 7);  // a2 b2 a3 b3, c2 d2 c3 d3
    a = wasm_i32x4_shuffle(t0, t1, 0, 1, 4, 5);
    b = wasm_i32x4_shuffle(t0, t1, 2, 3, 6, 7);
    c = wasm_i32x4_shuffle(t2, t3, 0, 1, 4, 5);
    d = wasm_i32x4_shuffle(t2, t3, 2, 3, 6, 7);
}

/// Four particles packed as (x, y, z, w) into lanes x, y, z and w: one load each and a transpose.
inline void GatherPacked(const glm::vec4* p, const int* i, F4& x, F4& y, F4& z, F4& w) {
    v128_t a = wasm_v128_load(&p[i[0]].x), b = wasm_v128_load(&p[i[1]].x);
    v128_t c = wasm_v128_load(&p[i[2]].x), d = wasm_v128_load(&p[i[3]].x);
    Transpose4(a, b, c, d);
    x = {a};
    y = {b};
    z = {c};
    w = {d};
}
/// Writes x, y, z and w into four packed particles (the kernels pass back the w they gathered).
inline void ScatterPacked(glm::vec4* p, const int* i, F4 x, F4 y, F4 z, F4 w) {
    v128_t a = x.v, b = y.v, c = z.v, d = w.v;
    Transpose4(a, b, c, d);
    wasm_v128_store(&p[i[0]].x, a);
    wasm_v128_store(&p[i[1]].x, b);
    wasm_v128_store(&p[i[2]].x, c);
    wasm_v128_store(&p[i[3]].x, d);
}

#else

struct F4 {
    float v[4];
};
struct Mask4 {
    bool v[4];
};

inline F4 Set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline F4 Splat(float a) { return {{a, a, a, a}}; }
#define PARTICLES_LANES_OP(op) \
    inline F4 operator op(F4 a, F4 b) { \
        return {{a.v[0] op b.v[0], a.v[1] op b.v[1], a.v[2] op b.v[2], a.v[3] op b.v[3]}}; \
    }
PARTICLES_LANES_OP(+)
PARTICLES_LANES_OP(-)
PARTICLES_LANES_OP(*)
PARTICLES_LANES_OP(/)
#undef PARTICLES_LANES_OP
inline F4 Sqrt(F4 a) { return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}}; }
inline Mask4 NotLessEqual(F4 a, F4 b) {
    return {{!(a.v[0] <= b.v[0]), !(a.v[1] <= b.v[1]), !(a.v[2] <= b.v[2]), !(a.v[3] <= b.v[3])}};
}
inline Mask4 NotLess(F4 a, F4 b) {
    return {{!(a.v[0] < b.v[0]), !(a.v[1] < b.v[1]), !(a.v[2] < b.v[2]), !(a.v[3] < b.v[3])}};
}
inline Mask4 Greater(F4 a, F4 b) { return {{a.v[0] > b.v[0], a.v[1] > b.v[1], a.v[2] > b.v[2], a.v[3] > b.v[3]}}; }
inline Mask4 Less(F4 a, F4 b) { return {{a.v[0] < b.v[0], a.v[1] < b.v[1], a.v[2] < b.v[2], a.v[3] < b.v[3]}}; }
inline Mask4 operator&(Mask4 a, Mask4 b) {
    return {{a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3]}};
}
inline Mask4 operator|(Mask4 a, Mask4 b) {
    return {{a.v[0] || b.v[0], a.v[1] || b.v[1], a.v[2] || b.v[2], a.v[3] || b.v[3]}};
}
inline bool Any(Mask4 m) { return m.v[0] || m.v[1] || m.v[2] || m.v[3]; }
inline F4 Select(Mask4 m, F4 a, F4 b) {
    return {{m.v[0] ? a.v[0] : b.v[0], m.v[1] ? a.v[1] : b.v[1], m.v[2] ? a.v[2] : b.v[2], m.v[3] ? a.v[3] : b.v[3]}};
}
inline void Store(F4 a, float* out) {
    for (int l = 0; l < 4; ++l) out[l] = a.v[l];
}
inline F4 Load(const float* in) { return {{in[0], in[1], in[2], in[3]}}; }
inline F4 Neg(F4 a) { return {{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}}; }
inline F4 Abs(F4 a) { return {{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}}; }

inline void GatherPacked(const glm::vec4* p, const int* i, F4& x, F4& y, F4& z, F4& w) {
    for (int l = 0; l < 4; ++l) {
        x.v[l] = p[i[l]].x;
        y.v[l] = p[i[l]].y;
        z.v[l] = p[i[l]].z;
        w.v[l] = p[i[l]].w;
    }
}
inline void ScatterPacked(glm::vec4* p, const int* i, F4 x, F4 y, F4 z, F4 w) {
    for (int l = 0; l < 4; ++l) p[i[l]] = glm::vec4(x.v[l], y.v[l], z.v[l], w.v[l]);
}

#endif

/// Three lanes of points: the x, y and z of four particles.
struct V4 {
    F4 x, y, z;
};

/// True when the four indices are consecutive: their points are twelve floats in a row.
inline bool Consecutive(const int* i) { return i[1] == i[0] + 1 && i[2] == i[0] + 2 && i[3] == i[0] + 3; }

/// Gathers four points by index, the indices known to be consecutive (std::true_type) or not
/// (std::false_type): a loop that tests a block's indices once then reads and writes every array
/// of it without testing them again.
inline V4 Gather(const glm::vec3* p, const int* i, std::false_type) {
    const glm::vec3 &a = p[i[0]], &b = p[i[1]], &c = p[i[2]], &d = p[i[3]];
    return {Set(a.x, b.x, c.x, d.x), Set(a.y, b.y, c.y, d.y), Set(a.z, b.z, c.z, d.z)};
}

inline V4 Gather(const glm::vec3* p, const int* i, std::true_type) {
#if PARTICLES_LANES_SSE
    // three loads and a transpose: a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
    const float* f = &p[i[0]].x;
    __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2));  // x2 y1 x3 z2
    __m128 x = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(2, 0, 3, 0));  // x0 x1 x2 x3
    __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1));  // y0 y0 y1 y1
    __m128 y = _mm_shuffle_ps(ab, _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
    return {{x}, {y}, {z}};
#elif PARTICLES_LANES_WASM
    // three loads and two shuffles a lane: a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
    const float* f = &p[i[0]].x;
    v128_t a = wasm_v128_load(f), b = wasm_v128_load(f + 4), c = wasm_v128_load(f + 8);
    v128_t x = wasm_i32x4_shuffle(wasm_i32x4_shuffle(a, b, 0, 3, 6, 6), c, 0, 1, 2, 5);
    v128_t y = wasm_i32x4_shuffle(wasm_i32x4_shuffle(a, b, 1, 4, 7, 7), c, 0, 1, 2, 6);
    v128_t z = wasm_i32x4_shuffle(wasm_i32x4_shuffle(a, b, 2, 5, 5, 5), c, 0, 1, 4, 7);
    return {{x}, {y}, {z}};
#else
    return Gather(p, i, std::false_type{});
#endif
}

/// Gathers four points by index.
inline V4 Gather(const glm::vec3* p, const int* i) {
    return Consecutive(i) ? Gather(p, i, std::true_type{}) : Gather(p, i, std::false_type{});
}

inline F4 Gather(const float* p, const int* i, std::true_type) {
#if PARTICLES_LANES_SSE
    return {_mm_loadu_ps(p + i[0])};
#else
    return Load(p + i[0]);
#endif
}

inline F4 Gather(const float* p, const int* i, std::false_type) { return Set(p[i[0]], p[i[1]], p[i[2]], p[i[3]]); }

inline F4 Gather(const float* p, const int* i) {
    return Consecutive(i) ? Gather(p, i, std::true_type{}) : Gather(p, i, std::false_type{});
}

/// Writes four points back by index (the indices must differ), known to be consecutive or not.
inline void Scatter(const V4& v, glm::vec3* p, const int* i, std::false_type) {
    float x[4], y[4], z[4];
    Store(v.x, x);
    Store(v.y, y);
    Store(v.z, z);
    for (int l = 0; l < 4; ++l) p[i[l]] = glm::vec3(x[l], y[l], z[l]);
}

inline void Scatter(const V4& v, glm::vec3* p, const int* i, std::true_type) {
#if PARTICLES_LANES_SSE
    __m128 x = v.x.v, y = v.y.v, z = v.z.v;
    __m128 a = _mm_shuffle_ps(_mm_shuffle_ps(x, y, 0), _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0)),
                              _MM_SHUFFLE(2, 0, 2, 0));  // x0 y0 z0 x1
    __m128 b = _mm_shuffle_ps(_mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1)),
                              _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));  // y1 z1 x2 y2
    __m128 c = _mm_shuffle_ps(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)),
                              _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));  // z2 x3 y3 z3
    float* f = &p[i[0]].x;
    _mm_storeu_ps(f, a);
    _mm_storeu_ps(f + 4, b);
    _mm_storeu_ps(f + 8, c);
#elif PARTICLES_LANES_WASM
    v128_t x = v.x.v, y = v.y.v, z = v.z.v;
    v128_t a = wasm_i32x4_shuffle(wasm_i32x4_shuffle(x, y, 0, 4, 0, 1), z, 0, 1, 4, 3);  // x0 y0 z0 x1
    v128_t b = wasm_i32x4_shuffle(wasm_i32x4_shuffle(y, z, 1, 5, 0, 2), x, 0, 1, 6, 3);  // y1 z1 x2 y2
    v128_t c = wasm_i32x4_shuffle(wasm_i32x4_shuffle(z, x, 2, 7, 3, 3), y, 0, 1, 7, 2);  // z2 x3 y3 z3
    float* f = &p[i[0]].x;
    wasm_v128_store(f, a);
    wasm_v128_store(f + 4, b);
    wasm_v128_store(f + 8, c);
#else
    Scatter(v, p, i, std::false_type{});
#endif
}

inline void Scatter(const V4& v, glm::vec3* p, const int* i) {
    if (Consecutive(i))
        Scatter(v, p, i, std::true_type{});
    else
        Scatter(v, p, i, std::false_type{});
}

}  // namespace particles::lanes

// Eight float lanes (AVX) for the widest batched kernels, on x86-64 builds with GCC or Clang. The
// build targets plain x86-64, so these functions are compiled for AVX on their own and called only
// when the processor has it (Available()). Each operation is again the IEEE operation lane by
// lane: the results are the same bits as four lanes or one.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__) && PARTICLES_LANES_SSE
#define PARTICLES_LANES8 1
#define PARTICLES_TARGET_AVX __attribute__((target("avx")))
#include <immintrin.h>

namespace particles::lanes8 {

/// The processor has AVX (asked once).
inline bool Available() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
/// Whether the eight-lane kernels may run where the processor has AVX (on by default; the
/// determinism test turns it off to compare the four-lane path).
inline bool& Allowed() {
    static bool allowed = true;
    return allowed;
}
/// The eight-lane kernels run: the processor has AVX and they are allowed.
inline bool Enabled() { return Allowed() && Available(); }

struct F8 {
    __m256 v;
};
struct Mask8 {
    __m256 v;
};

PARTICLES_TARGET_AVX inline F8 Splat(float a) { return {_mm256_set1_ps(a)}; }
PARTICLES_TARGET_AVX inline F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
PARTICLES_TARGET_AVX inline F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
PARTICLES_TARGET_AVX inline F8 operator*(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
PARTICLES_TARGET_AVX inline F8 operator/(F8 a, F8 b) { return {_mm256_div_ps(a.v, b.v)}; }
PARTICLES_TARGET_AVX inline F8 Sqrt(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
/// !(a <= b) and !(a < b): true for NaN lanes, as the four-lane forms.
PARTICLES_TARGET_AVX inline Mask8 NotLessEqual(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NLE_UQ)}; }
PARTICLES_TARGET_AVX inline Mask8 NotLess(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NLT_UQ)}; }
PARTICLES_TARGET_AVX inline Mask8 operator&(Mask8 a, Mask8 b) { return {_mm256_and_ps(a.v, b.v)}; }
PARTICLES_TARGET_AVX inline Mask8 Greater(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
PARTICLES_TARGET_AVX inline bool Any(Mask8 m) { return _mm256_movemask_ps(m.v) != 0; }
/// m ? a : b, lane by lane, for masks of comparisons (every bit of a lane set or clear). By bits
/// rather than vblendvps: GCC turns a blend into a test of the mask's sign, which without AVX2's
/// integer lanes it takes apart into one scalar test per lane.
PARTICLES_TARGET_AVX inline F8 Select(Mask8 m, F8 a, F8 b) {
    return {_mm256_or_ps(_mm256_and_ps(m.v, a.v), _mm256_andnot_ps(m.v, b.v))};
}

PARTICLES_TARGET_AVX inline __m256 LoadPair(const glm::vec4* p, int lo, int hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&p[lo].x)), _mm_loadu_ps(&p[hi].x), 1);
}

/// Eight packed particles (x, y, z, w) by index, index l at i[l * stride]: particle l and l + 4
/// share a load, then a transpose in each half.
PARTICLES_TARGET_AVX inline void GatherPacked(const glm::vec4* p, const int* i, int stride, F8& x, F8& y, F8& z,
                                              F8& w) {
    __m256 r0 = LoadPair(p, i[0], i[4 * stride]), r1 = LoadPair(p, i[stride], i[5 * stride]);
    __m256 r2 = LoadPair(p, i[2 * stride], i[6 * stride]), r3 = LoadPair(p, i[3 * stride], i[7 * stride]);
    __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);  // x0 x1 y0 y1, x2 x3 y2 y3
    __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);  // z0 z1 w0 w1, z2 z3 w2 w3
    x = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0))};
    y = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2))};
    z = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))};
    w = {_mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2))};
}
/// Writes x, y, z and w back into eight packed particles, indexed as GatherPacked.
PARTICLES_TARGET_AVX inline void ScatterPacked(glm::vec4* p, const int* i, int stride, F8 x, F8 y, F8 z, F8 w) {
    __m256 t0 = _mm256_unpacklo_ps(x.v, y.v), t1 = _mm256_unpacklo_ps(z.v, w.v);  // x0 y0 x1 y1, z0 w0 z1 w1
    __m256 t2 = _mm256_unpackhi_ps(x.v, y.v), t3 = _mm256_unpackhi_ps(z.v, w.v);  // x2 y2 x3 y3, z2 w2 z3 w3
    __m256 r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
           r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    __m256 r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0)),
           r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    _mm_storeu_ps(&p[i[0]].x, _mm256_castps256_ps128(r0));
    _mm_storeu_ps(&p[i[stride]].x, _mm256_castps256_ps128(r1));
    _mm_storeu_ps(&p[i[2 * stride]].x, _mm256_castps256_ps128(r2));
    _mm_storeu_ps(&p[i[3 * stride]].x, _mm256_castps256_ps128(r3));
    _mm_storeu_ps(&p[i[4 * stride]].x, _mm256_extractf128_ps(r0, 1));
    _mm_storeu_ps(&p[i[5 * stride]].x, _mm256_extractf128_ps(r1, 1));
    _mm_storeu_ps(&p[i[6 * stride]].x, _mm256_extractf128_ps(r2, 1));
    _mm_storeu_ps(&p[i[7 * stride]].x, _mm256_extractf128_ps(r3, 1));
}

}  // namespace particles::lanes8
#else
#define PARTICLES_LANES8 0
#endif
