/*
 * Renders small frames offscreen and checks pixels against colours worked out by hand. A test
 * fills a RenderFrame, Draw renders it and reads it back, and the pixel at the centre or under a
 * projected world point is compared. The context and renderer outlive single tests, so meshes and
 * the last picture carry over from one Draw to the next. Draw without a report fails on a render
 * error; the test that expects errors passes one. Tolerances cover rounding in the colour buffer.
 */
#include "engine/render/renderer.h"

#include <algorithm>

#include "render/render_fixture.h"

namespace engine::render::testing {
namespace {

using RendererTest = RenderTest;

// Unlit by default, so that a test of depth, culling or blending can compare plain colours; tests
// of light and shadow pass false.
MeshDraw Instance(MeshHandle mesh, glm::mat4 model, Rgba color, bool unlit = true) {
    MeshDraw d;
    d.mesh = mesh;
    d.model = model;
    d.color = color;
    d.unlit = unlit;
    return d;
}

TEST_F(RendererTest, RedCubeColoursTheCentreAndLeavesTheCornersClear) {
    RenderFrame frame = Frame();
    frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Cube), At({0, 0, 0}), {1, 0, 0, 1}, false));
    const Bitmap image = Draw(frame);
    const glm::ivec4 centre = Rgb(image, {kWidth / 2, kHeight / 2});
    // The bounds are loose because the frame keeps its default light; the test just asks that red
    // dominates.
    EXPECT_GT(centre.r, 150);
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    for (glm::ivec2 corner :
         {glm::ivec2(0, 0), glm::ivec2(kWidth - 1, 0), glm::ivec2(0, kHeight - 1), glm::ivec2(kWidth - 1, kHeight - 1)})
        EXPECT_TRUE(Near(Rgb(image, corner), ClearPixel(), 1));
}

TEST_F(RendererTest, NearerObjectCoversFartherOneWhateverTheOrder) {
    const MeshHandle cube = renderer_->PrimitiveMesh(Primitive::Cube);
    // The small cube covers z from -1.25 to -0.75 and the big one 0 to 2, so they do not touch and
    // depth alone decides.
    const MeshDraw nearGreen = Instance(cube, At({0, 0, -1}, glm::vec3(0.5f)), {0, 1, 0, 1});
    const MeshDraw farRed = Instance(cube, At({0, 0, 1}, glm::vec3(2.0f)), {1, 0, 0, 1});
    for (bool nearFirst : {true, false}) {
        RenderFrame frame = Frame();
        frame.meshes = nearFirst ? std::vector<MeshDraw>{nearGreen, farRed} : std::vector<MeshDraw>{farRed, nearGreen};
        const Bitmap image = Draw(frame);
        EXPECT_TRUE(Near(Rgb(image, {kWidth / 2, kHeight / 2}), {0, 255, 0, 255})) << "near first " << nearFirst;
        // Beside the small cube the big one shows.
        EXPECT_TRUE(Near(Rgb(image, PixelOf(frame, {0.7f, 0, -1})), {255, 0, 0, 255})) << "near first " << nearFirst;
    }
}

TEST_F(RendererTest, EveryPrimitiveFacingTheCameraIsDrawn) {
    const struct {
        Primitive shape;
        glm::mat4 model;
    } cases[] = {
        {Primitive::Cube, At({0, 0, 0})},
        {Primitive::Sphere, At({0, 0, 0})},
        {Primitive::Capsule, At({0, 0, 0})},
        {Primitive::Cylinder, At({0, 0, 0})},
        {Primitive::Quad, At({0, 0, 0})},
        // The plane faces +y; tipped back it faces the camera at -z.
        {Primitive::Plane, glm::rotate(At({0, 0, 0}, glm::vec3(0.1f)), glm::radians(-90.0f), glm::vec3(1, 0, 0))},
    };
    for (const auto& c : cases) {
        RenderFrame frame = Frame();
        frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(c.shape), c.model, {1, 1, 0, 1}));
        EXPECT_TRUE(Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), {255, 255, 0, 255})) << PrimitiveName(c.shape);
    }
}

TEST_F(RendererTest, BackOfAQuadIsCulled) {
    RenderFrame frame = Frame();
    // Half a turn about y makes the quad's face, which looks to -z, point away from the camera.
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0, 1, 0));
    frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Quad), turned, {1, 1, 0, 1}));
    EXPECT_TRUE(Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), ClearPixel(), 1));
}

// Lambert + ambient + Blinn-Phong: rgb = base * (ambient + light * max(n.l, 0)) + light * 0.2 * (n.h)^24
// for the cube face n = -z seen straight on (so the eye vector is -z too).
TEST_F(RendererTest, LightingMatchesTheShadingFormula) {
    const glm::vec3 base(0.5f, 0.25f, 0.0f);
    const float ambient = 0.2f, light = 0.5f;
    // Light from the camera gives diffuse 1 and specular 0.2, so red is 0.5 * 0.7 + 0.5 * 0.2 =
    // 0.45, or 115. From behind and from above diffuse is 0, and ambient alone leaves 0.1, or 26.
    const struct {
        const char* name;
        glm::vec3 direction;
    } cases[] = {
        {"from the camera", {0, 0, 1}},
        {"from behind", {0, 0, -1}},
        {"from above", {0, -1, 0}},
        {"30 degrees above the camera", {0, -0.5f, 0.8660254f}},
    };
    for (const auto& c : cases) {
        RenderFrame frame = Frame();
        frame.light.direction = c.direction;
        frame.light.color = {1, 1, 1, 1};
        frame.light.intensity = light;
        frame.light.ambient = {ambient, ambient, ambient, 1};
        frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Cube), At({0, 0, 0}), {base, 1}, false));
        // The direction is the way the light travels, so l points back along it. With the light
        // behind, l and the eye vector cancel and h has no direction; the test of diffuse below
        // keeps it out of the result.
        const glm::vec3 n(0, 0, -1), l = -glm::normalize(c.direction), h = glm::normalize(l + glm::vec3(0, 0, -1));
        const float diffuse = std::max(glm::dot(n, l), 0.0f);
        // For the slanted light diffuse is 0.866 and h lies 15 degrees off n, so specular is 0.2 *
        // 0.966^24 = 0.087 and red comes to 0.36, or 92.
        const float specular = diffuse > 0 ? 0.2f * std::pow(std::max(glm::dot(n, h), 0.0f), 24.0f) : 0.0f;
        const glm::vec3 expected = base * (ambient + light * diffuse) + light * specular;
        EXPECT_TRUE(
            Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), glm::ivec4(glm::round(expected * 255.0f), 255), 3))
            << c.name;
    }
}

TEST_F(RendererTest, UnlitDrawShowsItsColourExactly) {
    RenderFrame frame = Frame();
    // The light comes from behind, so shading would darken the sphere; 0.2, 0.6 and 0.8 must come
    // out as 51, 153 and 204.
    frame.light.direction = {0, 0, -1};
    frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Sphere), At({0, 0, 0}), {0.2f, 0.6f, 0.8f, 1}));
    EXPECT_TRUE(Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), {51, 153, 204, 255}, 1));
}

TEST_F(RendererTest, TranslucentMeshBlendsOverWhatIsBehind) {
    RenderFrame frame = Frame();
    const MeshHandle cube = renderer_->PrimitiveMesh(Primitive::Cube);
    // Listed first, still drawn after the opaque wall behind it.
    frame.meshes.push_back(Instance(cube, At({0, 0, -1}), {0, 0, 1, 0.5f}));
    frame.meshes.push_back(Instance(cube, At({0, 0, 2}, glm::vec3(4, 4, 0.1f)), {1, 0, 0, 1}));
    // Half blue over red gives (127.5, 0, 127.5). The cube must blend once: if its back faces were
    // drawn too, the result would be (64, 0, 191).
    EXPECT_TRUE(Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), {128, 0, 128, 255}, 2));
}

// Camera above a ground plane, cube floating at height 1, light travelling along (1, -1, 0):
// the cube's shadow covers the ground for x in (0, 2) at z = 0.
TEST_F(RendererTest, ShadowDarkensTheGroundUnderTheCube) {
    // Radius 0 asks for a shadow volume fitted to the casters; a positive radius gives the sphere
    // to cover.
    const struct {
        const char* name;
        glm::vec3 center;
        float radius;
    } fits[] = {{"fitted to the casters", {0, 0, 0}, 0.0f}, {"explicit sphere", {0, 1, 0}, 4.0f}};
    for (const auto& fit : fits) {
        RenderFrame frame = Frame({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
        frame.light.direction = {1, -1, 0};
        frame.light.intensity = 1.0f;
        frame.light.ambient = {0.2f, 0.2f, 0.2f, 1};
        frame.shadows.enabled = true;
        frame.shadows.strength = 1.0f;
        frame.shadows.center = fit.center;
        frame.shadows.radius = fit.radius;
        MeshDraw ground =
            Instance(renderer_->PrimitiveMesh(Primitive::Plane), At({0, 0, 0}), {0.8f, 0.8f, 0.8f, 1}, false);
        // The ground receives the shadow; keeping it from casting leaves the cube as the sole
        // caster to fit.
        ground.castsShadow = false;
        frame.meshes.push_back(ground);
        frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Cube), At({0, 1, 0}), {1, 0, 0, 1}, false));

        const Bitmap shadowed = Draw(frame);
        // Seen from 10 up, the cube's top edge hides the ground as far as x = 0.5 * 10 / 8.5 =
        // 0.59, so x = 1.25 is visible and well within the shadow. -1.5 is lit ground on the other
        // side.
        const glm::ivec4 under = Rgb(shadowed, PixelOf(frame, {1.25f, 0, 0}));
        const glm::ivec4 beside = Rgb(shadowed, PixelOf(frame, {-1.5f, 0, 0}));
        EXPECT_TRUE(Near(under, {41, 41, 41, 255}, 4)) << fit.name << ": only ambient light reaches the shadow";
        EXPECT_GT(beside.r, under.r + 100) << fit.name;

        // The same pixel without shadows shows that the dark value came from the shadow and not
        // from the shading.
        frame.shadows.enabled = false;
        const glm::ivec4 withoutShadows = Rgb(Draw(frame), PixelOf(frame, {1.25f, 0, 0}));
        EXPECT_GT(withoutShadows.r, under.r + 100) << fit.name;
    }
}

// A shadow map fitted to the casters keeps its texel grid when a caster out of view moves a
// little (a swinging body, a falling rope): the shadow in view stays as it was, pixel for pixel.
// A coarse map makes a grid that slid by a fraction of a texel show at the shadow's edges.
TEST_F(RendererTest, AFittedShadowStaysPutWhileAFarCasterMovesALittle) {
    std::vector<Bitmap> images;
    // The second cube lies beyond the top of the picture. The map must span both cubes, about 8
    // units, so one of its 32 texels covers roughly a quarter unit and the shifts of 0.013 to
    // 0.057 are fractions of a texel.
    for (float z : {8.0f, 8.013f, 8.031f, 8.057f}) {
        RenderFrame frame = Frame({0, 10, 0}, {0, 0, 0}, {0, 0, 1});
        frame.light.direction = {1, -1, 0.3f};
        frame.light.intensity = 1.0f;
        frame.light.ambient = {0.2f, 0.2f, 0.2f, 1};
        frame.shadows.enabled = true;
        frame.shadows.strength = 1.0f;
        frame.shadows.mapSize = 32;
        MeshDraw ground =
            Instance(renderer_->PrimitiveMesh(Primitive::Plane), At({0, 0, 0}), {0.8f, 0.8f, 0.8f, 1}, false);
        ground.castsShadow = false;
        frame.meshes.push_back(ground);
        const MeshHandle cube = renderer_->PrimitiveMesh(Primitive::Cube);
        frame.meshes.push_back(
            Instance(cube, glm::rotate(At({0, 1, 0}), 0.5f, glm::vec3(0, 1, 0)), {1, 0, 0, 1}, false));
        frame.meshes.push_back(Instance(cube, At({0, 1, z}, glm::vec3(0.3f)), {1, 0, 0, 1}, false));
        images.push_back(Draw(frame));
    }
    for (size_t k = 1; k < images.size(); ++k) {
        int changed = 0;
        // Compared exactly and against the first image, so a slow drift from move to move would
        // add up and show.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) changed += Rgb(images[k], {x, y}) != Rgb(images[0], {x, y});
        EXPECT_EQ(changed, 0) << "move " << k << " changed " << changed << " pixels";
    }
}

TEST_F(RendererTest, DynamicMeshIsDrawnFromBothSidesWithItsVertexColours) {
    DynamicMesh quad;
    quad.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad.colors.assign(4, Rgba(0, 1, 0, 1));
    // Front: winding and normals face the camera; back: both face away, as the far side of cloth.
    for (bool back : {false, true}) {
        // Turned away, the normals must be flipped towards the viewer; unflipped, the back would
        // get ambient light alone and green would drop from 115 to 26.
        quad.normals.assign(4, glm::vec3(0, 0, back ? 1 : -1));
        quad.indices =
            back ? std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2};
        RenderFrame frame = Frame();
        frame.light.direction = {0, 0, 1};
        frame.light.intensity = 0.5f;
        frame.light.ambient = {0.2f, 0.2f, 0.2f, 1};
        frame.dynamicMeshes.push_back(quad);
        frame.dynamicMeshes.back().color = {0.5f, 0.5f, 0.5f, 1};
        // base (0, 0.5, 0) lit head-on: 0.5 * (0.2 + 0.5) + 0.5 * 0.2 for green, 0.1 for the others.
        EXPECT_TRUE(Near(Rgb(Draw(frame), {kWidth / 2, kHeight / 2}), {26, 115, 26, 255}, 3))
            << (back ? "back" : "front");
    }
}

TEST_F(RendererTest, LineHasItsWidthInPixels) {
    for (float width : {2.0f, 6.0f}) {
        RenderFrame frame = Frame();
        LineStrip strip;
        strip.points = {{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}};
        strip.color = {1, 1, 1, 1};
        strip.width = width;
        frame.lines.push_back(strip);
        const Bitmap image = Draw(frame);
        int rows = 0;
        // Column 16 is away from the joint at the centre. The background's red is 26, so 255 marks
        // line pixels, and blended edge pixels would not count.
        for (int y = 0; y < kHeight; ++y) rows += image.At(kWidth / 4, y).r == 255 ? 1 : 0;
        EXPECT_EQ(rows, static_cast<int>(width)) << "width " << width;
    }
}

TEST_F(RendererTest, CameraViewportLimitsClearingAndDrawing) {
    RenderFrame full = Frame();
    full.camera.clearColor = {1, 0, 0, 1};
    // Fills the picture with red. The next frame draws to the left half, and the right must still
    // hold this red.
    Draw(full);
    RenderFrame left = Frame();
    left.camera.viewport = {0, 0, kWidth / 2, kHeight};
    left.camera.clearColor = {0, 0, 1, 1};
    const Bitmap image = Draw(left);
    EXPECT_TRUE(Near(Rgb(image, {kWidth / 4, kHeight / 2}), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(Rgb(image, {3 * kWidth / 4, kHeight / 2}), {255, 0, 0, 255}, 0));
}

TEST_F(RendererTest, BadItemsAreReportedByNameAndTheRestIsDrawn) {
    Result<MeshHandle> made = renderer_->CreateMesh(MakeBox(glm::vec3(1)));
    ASSERT_TRUE(made.Ok()) << made.error;
    // The old handle is kept on purpose and drawn below: it must be refused with its index and
    // generation in the message.
    renderer_->DestroyMesh(made.value);
    EXPECT_FALSE(renderer_->IsLive(made.value));

    // A well-formed triangle; each case copies it and breaks one thing.
    DynamicMesh good;
    good.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    good.normals.assign(3, glm::vec3(0, 0, -1));
    good.indices = {0, 2, 1};
    const struct {
        const char* expected;
        DynamicMesh mesh;
    } badDynamic[] = {
        {"dynamic mesh 0: index 1 is 7, past the 3 positions",
         [&] {
             auto m = good;
             m.indices[1] = 7;
             return m;
         }()},
        {"dynamic mesh 0: 2 normals for 3 positions",
         [&] {
             auto m = good;
             m.normals.pop_back();
             return m;
         }()},
        {"dynamic mesh 0: 2 colours for 3 positions",
         [&] {
             auto m = good;
             m.colors.assign(2, Rgba(1));
             return m;
         }()},
        {"dynamic mesh 0: 4 indices is not a whole number of triangles",
         [&] {
             auto m = good;
             m.indices.push_back(0);
             return m;
         }()},
        {"dynamic mesh 0: position 2 is not finite",
         [&] {
             auto m = good;
             m.positions[2].x = NAN;
             return m;
         }()},
    };
    for (const auto& c : badDynamic) {
        RenderFrame frame = Frame();
        frame.dynamicMeshes.push_back(c.mesh);
        frame.meshes.push_back(Instance(made.value, At({0, 0, 0}), {1, 0, 0, 1}));
        frame.meshes.push_back(Instance(renderer_->PrimitiveMesh(Primitive::Cube), At({0, 0, 0}), {0, 1, 0, 1}));
        // Handing over a report stops Draw from treating errors as a test failure.
        RenderReport report;
        const Bitmap image = Draw(frame, &report);
        // Stops on another count, since both entries are read by index. Mesh draws are reported
        // ahead of dynamic meshes.
        ASSERT_EQ(report.errors.size(), 2u) << c.expected;
        EXPECT_EQ(report.errors[0], "mesh draw 0: mesh handle (" + std::to_string(made.value.index) + ", generation " +
                                        std::to_string(made.value.generation) + ") is not a live mesh");
        EXPECT_EQ(report.errors[1], c.expected);
        EXPECT_TRUE(Near(Rgb(image, {kWidth / 2, kHeight / 2}), {0, 255, 0, 255})) << c.expected;
    }
}

// A level camera sees the horizon across the middle of the picture: below it the clear colour,
// at the top (30 degrees up) the sky's colour, between them rows that brighten steadily.
TEST_F(RendererTest, TheSkyFadesFromTheHorizonToItsTopColour) {
    RenderFrame frame = Frame();
    frame.camera.skyTopColor = {0.2f, 0.4f, 0.9f, 1.0f};
    const Bitmap image = Draw(frame);
    EXPECT_TRUE(Near(Rgb(image, {kWidth / 2, kHeight - 1}), ClearPixel(), 1)) << "below the horizon";
    EXPECT_TRUE(Near(Rgb(image, {kWidth / 2, kHeight / 2 + 2}), ClearPixel(), 1)) << "just under the horizon";
    EXPECT_TRUE(Near(Rgb(image, {3, 0}), {51, 102, 230, 255}, 3)) << "the top row";
    int previousBlue = 0;
    // Nine rows from the middle, 48, up to 0. Blue climbs from about 77, the clear colour, towards
    // 230; equal neighbours are allowed.
    for (int row = kHeight / 2; row >= 0; row -= 6) {
        const int blue = Rgb(image, {kWidth / 2, row}).b;
        EXPECT_GE(blue, previousBlue) << "row " << row;
        previousBlue = blue;
    }
    // Alpha 0 switches the sky off, whatever its other channels hold.
    frame.camera.skyTopColor.a = 0.0f;
    EXPECT_TRUE(Near(Rgb(Draw(frame), {3, 0}), ClearPixel(), 1)) << "no sky: a flat clear colour";
}

// Each surface breaks one lit colour into a pattern (boards, blades, facets): pixel by pixel it
// departs from the plain drawing by a good deal, on the whole it keeps about the plain shade.
TEST_F(RendererTest, SurfacesPatternTheColourAroundThePlainShade) {
    // The surface is the one thing that changes from call to call, so differences from the plain
    // picture come from the pattern.
    auto draw = [&](Surface surface) {
        RenderFrame frame = Frame({0, 6, 0}, {0, 0, 0}, {0, 0, 1});  // the top face, as the ground is seen
        frame.light.direction = {0.3f, -1.0f, 0.4f};
        frame.light.intensity = 0.8f;
        frame.light.ambient = {0.3f, 0.3f, 0.3f, 1};
        MeshDraw d = Instance(renderer_->PrimitiveMesh(Primitive::Cube), At({0, 0, 0}, glm::vec3(3.0f)),
                              {0.7f, 0.5f, 0.3f, 1}, false);
        d.surface = surface;
        frame.meshes.push_back(d);
        return Draw(frame);
    };
    const Bitmap plain = draw(Surface::Plain);
    const struct {
        Surface surface;
        const char* name;
    } cases[] = {{Surface::Grass, "grass"}, {Surface::Planks, "planks"}, {Surface::Rock, "rock"}};
    for (const auto& c : cases) {
        const Bitmap image = draw(c.surface);
        int most = 0;
        double sum = 0, plainSum = 0;
        int count = 0;
        // The window must stay on the top face: 4.5 from the eye a pixel is about 0.054 units, so
        // 20 pixels reach 1.08 of the face's 1.5. Taking every second pixel gives 21 * 21 = 441
        // samples.
        for (int y = kHeight / 2 - 20; y <= kHeight / 2 + 20; y += 2)
            for (int x = kWidth / 2 - 20; x <= kWidth / 2 + 20; x += 2) {
                const int here = Rgb(image, {x, y}).r, there = Rgb(plain, {x, y}).r;
                most = std::max(most, std::abs(here - there));
                sum += here;
                plainSum += there;
                ++count;
            }
        // At least one sample must differ by 16 of 255, while the mean may move by no more than a
        // quarter of the plain one.
        EXPECT_GE(most, 16) << c.name << ": no pattern";
        EXPECT_NEAR(sum / count, plainSum / count, plainSum / count * 0.25) << c.name << ": the shade moved";
    }
}

TEST_F(RendererTest, CreateMeshRefusesBrokenData) {
    MeshData mesh = MakeBox(glm::vec3(1));
    // The box has 36 indices, so the last is index 35; drawing with it would fetch a vertex far
    // past the 24 in the buffer.
    mesh.indices.back() = 999;
    const Result<MeshHandle> made = renderer_->CreateMesh(mesh);
    EXPECT_FALSE(made.Ok());
    EXPECT_FALSE(made.value.Valid());
    EXPECT_EQ(made.error, "CreateMesh: index 35 is 999, past the 24 positions");
}

TEST_F(RendererTest, PrimitiveMeshesCannotBeDestroyed) {
    const MeshHandle cube = renderer_->PrimitiveMesh(Primitive::Cube);
    // The renderer shares its primitive meshes across the whole suite, so a request to destroy one
    // must leave it alive.
    renderer_->DestroyMesh(cube);
    EXPECT_TRUE(renderer_->IsLive(cube));
}

}  // namespace
}  // namespace engine::render::testing
