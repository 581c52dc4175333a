/*
 * Compiles and links shader programs, caches their uniform locations and holds the GLSL sources
 * for lit surfaces, shadow depth, lines and UI. Build passes each source through CompileStage,
 * which puts the platform's header in front, so the sources carry no version line of their own.
 * Errors travel back as text, with an empty string for success. Uniform asks the linked program,
 * so Build has to come first.
 */
#include "engine/render/gl_program.h"

#include <vector>

namespace engine::render {

namespace {

// The one place where desktop GL 3.3 and WebGL 2 (OpenGL ES 3.0) shaders differ: the
// version line and, for ES, the precisions. Every source below is written in the common
// subset of GLSL 3.30 and GLSL ES 3.00.
#if defined(__EMSCRIPTEN__)
constexpr const char* kShaderHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";
#else
// GLSL wants #version ahead of everything but comments and blanks, so this is the first string
// given to the compiler. The newline ends the directive before the source begins.
constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

// Returns the compile log on failure. `shader` is set in either case, so the caller has to delete
// it even after an error.
std::string CompileStage(GLuint& shader, GLenum stage, const char* source) {
    shader = glCreateShader(stage);
    // GL joins the two strings into one source; the null length array below tells it that both end
    // in a zero byte.
    const char* sources[] = {kShaderHeader, source};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return {};
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra zeroed byte keeps the log a terminated string even when GL reports a length of 0.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

}  // namespace

// After ForgetGl the context may be gone, and the program with it, so nothing is called then.
GlProgram::~GlProgram() {
    if (id_ != 0 && GlLoaded()) glDeleteProgram(id_);
}

// Stops at the first failing stage and puts the program's name and that stage in front of the log,
// so a message can be traced to its source.
std::string GlProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource) {
    // Zero marks a shader that was not created, which the cleanup at the end skips: a vertex error
    // leaves fs at 0.
    GLuint vs = 0, fs = 0;
    std::string error = CompileStage(vs, GL_VERTEX_SHADER, vertexSource);
    if (error.empty()) {
        error = CompileStage(fs, GL_FRAGMENT_SHADER, fragmentSource);
        if (!error.empty()) error = name + " fragment shader: " + error;
    } else {
        error = name + " vertex shader: " + error;
    }
    if (error.empty()) {
        // Stored in id_ before linking, so the destructor also deletes a program that failed to
        // link.
        id_ = glCreateProgram();
        glAttachShader(id_, vs);
        glAttachShader(id_, fs);
        glLinkProgram(id_);
        GLint ok = GL_FALSE;
        glGetProgramiv(id_, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            GLint length = 0;
            glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &length);
            std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
            glGetProgramInfoLog(id_, length, nullptr, log.data());
            error = name + " program does not link: " + log.data();
        }
    }
    // The program no longer needs the shader objects once linked. GL keeps a deleted shader that
    // is still attached until its program goes, so this is right after success and failure alike.
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return error;
}

// A name the program does not use is cached as -1 too, so GL is asked just once per name. GL
// ignores values set at location -1.
GLint GlProgram::Uniform(const char* name) {
    auto it = uniforms_.find(name);
    if (it != uniforms_.end()) return it->second;
    const GLint location = glGetUniformLocation(id_, name);
    uniforms_.emplace(name, location);
    return location;
}

// Lambert diffuse plus ambient plus a soft Blinn-Phong highlight, darkened by the
// directional light's shadow map sampled with 3 x 3 bilinear comparisons.
const char* const kLitVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vLocal;
out vec3 vLocalNormal;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vColor = aColor;
    vLocal = aPosition;
    vLocalNormal = aNormal;
    gl_Position = uViewProj * world;
}
)";

// Visibility shifts the point along its normal and lowers its depth slightly, so that a surface
// does not shadow itself, then averages nine comparisons. Points outside the map count as lit. If
// three of nine samples are blocked, it returns 0.67, and a uShadowStrength of 0.5 turns that into
// 0.83. This dims diffuse and highlight but not ambient. uToLight is used as given, so it must
// have unit length. The surface pattern is applied before the unlit exit, so unlit grass and
// planks keep theirs, while rock shading needs the lit path.
const char* const kLitFragmentShader = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec3 vLocalNormal;
uniform vec4 uColor;
uniform int uUnlit;
uniform int uTwoSided;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform float uShadowTexel;
uniform float uNormalOffset;
uniform float uShadowStrength;
uniform mat3 uNormalMatrix;
out vec4 fragColor;

float Visibility(vec3 normal) {
    if (uShadows == 0) return 1.0;
    vec4 light = uLightViewProj * vec4(vWorld + normal * uNormalOffset, 1.0);
    vec3 p = light.xyz / light.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
    // Points beyond the far plane are still behind every caster in front of them.
    float depth = min(p.z, 1.0) - 0.0015;
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, depth));
    return sum / 9.0;
}

// Surfaces are patterns worked out per pixel, so they cost no texture download. Hashes of
// cell coordinates give each blade patch, plank and facet its own shade. SURFACE (0 plain,
// 1 grass, 2 planks, 3 rock, as Surface counts) is compiled into one program per surface, so a
// plain draw runs none of it.
#ifndef SURFACE
#define SURFACE 0
#endif
// Products of fractions, no sine: a few multiplies a pixel, the same on every GPU.
float Hash(vec2 p) {
    p = fract(p * vec2(0.1234, 0.4321));
    p += dot(p, p + 23.45);
    return fract(p.x * p.y);
}
vec3 Hash3(vec3 p) {
    p = fract(p * vec3(0.1234, 0.4321, 0.3217));
    p += dot(p, p.yzx + 23.45);
    return fract(vec3(p.x * p.y, p.y * p.z, p.z * p.x));
}
float Noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1, 0)), u.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), u.x), u.y);
}

// Grass over world x and z: mown stripes 1.5 m wide, clumps, and fine blades that fade out
// where a pixel covers several of them (far off), so the distance does not shimmer.
vec3 Grass(vec3 rgb) {
    vec2 p = vWorld.xz;
    float stripe = step(0.5, fract(p.x / 3.0)) * 2.0 - 1.0;
    float clumps = Noise(p * 0.7) * 0.6 + Noise(p * 2.3) * 0.4;
    float fine = clamp(1.0 - length(fwidth(p)) * 10.0, 0.0, 1.0);
    float blades = (Noise(p * vec2(18.0, 6.0)) - 0.5) * fine;
    float shade = 1.0 + 0.035 * stripe + 0.18 * (clumps - 0.5) + 0.12 * blades;
    return rgb * shade;
}

// Boards on each face of a unit box: four across the face, dark seams between them, grain
// along them and a shade per board.
vec3 Planks(vec3 rgb) {
    vec3 a = abs(vLocalNormal);
    // The face's two coordinates, the boards running horizontally (along x or z).
    vec2 uv = a.y > max(a.x, a.z) ? vLocal.xz : (a.x > a.z ? vLocal.zy : vLocal.xy);
    float across = (uv.y + 0.5) * 4.0;
    float board = floor(across);
    float inBoard = fract(across);
    float seam = smoothstep(0.0, 0.06, inBoard) * smoothstep(0.0, 0.06, 1.0 - inBoard);
    float grain = Noise(vec2(uv.x * 3.0 + board * 7.3, inBoard * 18.0)) * 0.5 + Noise(vec2(uv.x * 9.0, across * 40.0)) * 0.5;
    float shade = (0.88 + 0.18 * Hash(vec2(board, a.x + 2.0 * a.y))) * (0.86 + 0.22 * grain);
    return rgb * shade * mix(0.45, 1.0, seam);
}

// Rock: the normal bends to the nearest of a few cells on the object's own surface, so the
// light breaks into flat facets, each a little lighter or darker.
vec3 RockNormal(vec3 n, out float shade) {
    vec3 p = vLocal * 3.0;
    vec3 cell = floor(p);
    float best = 1e9;
    vec3 chosen = vec3(0.0);
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) {
                vec3 c = cell + vec3(x, y, z);
                vec3 centre = c + Hash3(c);
                float d = dot(p - centre, p - centre);
                if (d < best) {
                    best = d;
                    chosen = c;
                }
            }
    vec3 tilt = Hash3(chosen + 17.0) * 2.0 - 1.0;
    shade = 0.85 + 0.25 * Hash3(chosen + 5.0).x;
    return normalize(n + 0.45 * tilt);
}

void main() {
    vec4 base = uColor * vColor;
#if SURFACE == 1
    base.rgb = Grass(base.rgb);
#elif SURFACE == 2
    base.rgb = Planks(base.rgb);
#endif
    if (uUnlit != 0) {
        fragColor = base;
        return;
    }
    vec3 n = normalize(vNormal);
    if (uTwoSided != 0 && !gl_FrontFacing) n = -n;
#if SURFACE == 3
    float shade;
    n = normalize(uNormalMatrix * RockNormal(normalize(vLocalNormal), shade));
    base.rgb *= shade;
#endif
    float diffuse = max(dot(n, uToLight), 0.0);
    vec3 toEye = normalize(uCameraPosition - vWorld);
    vec3 halfway = normalize(uToLight + toEye);
    float specular = diffuse > 0.0 ? 0.2 * pow(max(dot(n, halfway), 0.0), 24.0) : 0.0;
    float lit = mix(1.0, Visibility(n), uShadowStrength);
    vec3 rgb = base.rgb * (uAmbient + uLightColor * diffuse * lit) + uLightColor * specular * lit;
    fragColor = vec4(rgb, base.a);
}
)";

// Takes just the position, and projects it with uLightViewProj. The lit shader looks shadows up
// through a uniform of the same name, so both need the same matrix, or shadows land in the wrong
// place.
const char* const kDepthVertexShader = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPosition, 1.0); }
)";

// The body is empty because the depth is written by the fixed part of the pipeline, and there is
// no colour output.
const char* const kDepthFragmentShader = R"(
void main() {}
)";

// Each vertex knows the other end of its segment and moves sideways by half the width in
// pixels, so lines keep their width at any distance.
const char* const kLineVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aOther;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aSideWidth;
uniform mat4 uViewProj;
uniform vec2 uViewportSize;
out vec4 vColor;
void main() {
    vec4 a = uViewProj * vec4(aPosition, 1.0);
    vec4 b = uViewProj * vec4(aOther, 1.0);
    vec2 halfSize = uViewportSize * 0.5;
    vec2 d = (b.xy / b.w - a.xy / a.w) * halfSize;
    float len = length(d);
    vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
    vec2 side = vec2(-dir.y, dir.x) * aSideWidth.x * aSideWidth.y * 0.5;
    a.xy += side / halfSize * a.w;
    vColor = aColor;
    gl_Position = a;
}
)";

// The colour is interpolated across the widened segment, so ends with different colours blend
// along the line.
const char* const kLineFragmentShader = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// There is no separate model matrix: uTransform takes the 2D positions straight to clip space, so
// the vertices of one draw must share a coordinate system.
const char* const kUiVertexShader = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uTransform * vec4(aPosition, 0.0, 1.0);
}
)";

// Multiplies the four channels one by one. A white opaque texel leaves the vertex colour
// unchanged, and alphas of 0.5 and 0.5 give 0.25.
const char* const kUiFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTexture, vUv); }
)";

}  // namespace engine::render
