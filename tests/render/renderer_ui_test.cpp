/*
 * Draws small frames of quads, text and world canvases and checks the pixels that come back. A
 * test fills a RenderFrame from Frame(), passes it to Draw and compares single pixels or whole
 * images, with a tolerance where blending or rounding can shift a channel. UI coordinates put y =
 * 0 at the bottom while image rows count from the top, so UI positions go through Row before a
 * pixel is read. Failure cases check the exact error text as well as the image.
 */
#include "engine/render/renderer.h"

#include "render/render_fixture.h"

namespace engine::render::testing {
namespace {

using RendererUiTest = RenderTest;

// Image row of a pixel counted from the bottom.
int Row(int yUp) { return kHeight - 1 - yUp; }

// Leaves all other fields at their UiQuad defaults; tests that need a texture or a clip set it on
// the returned quad.
UiQuad Quad(Rect rect, Rgba color) {
    UiQuad q;
    q.rect = rect;
    q.color = color;
    return q;
}

TEST_F(RendererUiTest, QuadCoversExactlyItsPixelRectFromTheBottomLeft) {
    // An ordinary rect, the full bottom row, the single top right pixel and a one pixel wide
    // column; the thin ones expose any off-by-one at an edge.
    const Rect rects[] = {{10, 20, 16, 8}, {0, 0, kWidth, 1}, {kWidth - 1, kHeight - 1, 1, 1}, {5, 60, 1, 30}};
    for (const Rect& r : rects) {
        RenderFrame frame = Frame();
        frame.ui.push_back(Quad(r, {1, 1, 0, 1}));
        const Bitmap image = Draw(frame);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Tests the pixel centre, so whole-number edges are never ambiguous: x 10 with
                // width 16 takes centres 10.5 to 25.5, which are columns 10 to 25.
                const bool inside = r.Contains({x + 0.5f, y + 0.5f});
                const glm::ivec4 expected = inside ? glm::ivec4(255, 255, 0, 255) : ClearPixel();
                wrong += Near(Rgb(image, {x, Row(y)}), expected, 1) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "rect " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
    }
}

TEST_F(RendererUiTest, ItemsBlendByAlphaInListOrder) {
    RenderFrame frame = Frame();
    frame.ui.push_back(Quad({0, 0, 32, 32}, {1, 0, 0, 1}));
    // Spans x 16 to 48, so it overlaps the red quad up to x 32 and lies on the bare background
    // beyond it. The samples at x 8, 24 and 40 read red alone, both quads, and white alone.
    frame.ui.push_back(Quad({16, 0, 32, 32}, {1, 1, 1, 0.5f}));
    const Bitmap image = Draw(frame);
    EXPECT_TRUE(Near(Rgb(image, {8, Row(8)}), {255, 0, 0, 255}, 1));
    // Half white over red gives 0.5 * 255 = 127.5 in green and blue. Drawn in the opposite order,
    // the opaque red would hide the white and leave both at 0.
    EXPECT_TRUE(Near(Rgb(image, {24, Row(8)}), {255, 128, 128, 255}, 2));
    const glm::ivec4 clear = ClearPixel();
    EXPECT_TRUE(Near(Rgb(image, {40, Row(8)}), (clear + 255) / 2, 2));
}

TEST_F(RendererUiTest, SpriteShowsItsImageUpright) {
    Bitmap image;
    image.width = image.height = 2;
    // Top row red, green; bottom row blue, white.
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Result<TextureHandle> texture = renderer_->CreateTexture(image);
    ASSERT_TRUE(texture.Ok()) << texture.error;
    EXPECT_EQ(renderer_->TextureSize(texture.value), glm::ivec2(2, 2));
    RenderFrame frame = Frame();
    UiQuad sprite = Quad({0, 0, 32, 32}, {1, 1, 1, 1});
    sprite.texture = texture.value;
    frame.ui.push_back(sprite);
    const Bitmap out = Draw(frame);
    // The 2 x 2 image is stretched to 32 x 32, with texel centres at 8 and 24. Samples at 4 and 28
    // lie outside them, where neither nearest nor edge-clamped linear filtering mixes neighbouring
    // colours.
    EXPECT_TRUE(Near(Rgb(out, {4, Row(28)}), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(Near(Rgb(out, {28, Row(28)}), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(Near(Rgb(out, {4, Row(4)}), {0, 0, 255, 255}, 1));
    EXPECT_TRUE(Near(Rgb(out, {28, Row(4)}), {255, 255, 255, 255}, 1));
    renderer_->DestroyTexture(texture.value);
    EXPECT_EQ(renderer_->TextureSize(texture.value), glm::ivec2(0, 0));
}

TEST_F(RendererUiTest, ClipRectCutsTheQuad) {
    RenderFrame frame = Frame();
    UiQuad q = Quad({0, 0, kWidth, kHeight}, {1, 1, 1, 1});
    q.clip = {8, 16, 10, 12};
    frame.ui.push_back(q);
    const Bitmap image = Draw(frame);
    // Counting red at 255 works only while the clear colour's red is below 255.
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            (q.clip.Contains({x + 0.5f, y + 0.5f}) ? inside : outside) += image.At(x, Row(y)).r == 255 ? 1 : 0;
    EXPECT_EQ(inside, 10 * 12);
    EXPECT_EQ(outside, 0);
}

TEST_F(RendererUiTest, TextChangesPixelsOnlyInsideItsMeasuredRect) {
    const Font* font = renderer_->FindFont({});
    ASSERT_NE(font, nullptr);
    const Rect box{4, 30, 56, 40};
    const struct {
        HAlign h;
        VAlign v;
    } alignments[] = {{HAlign::Left, VAlign::Top}, {HAlign::Center, VAlign::Middle}, {HAlign::Right, VAlign::Bottom}};
    RenderFrame empty = Frame();
    const Bitmap before = Draw(empty);
    for (const auto& a : alignments) {
        UiText text;
        text.text = "Hi\nyo";
        text.rect = box;
        text.size = 14.0f;
        text.color = {1, 1, 1, 1};
        text.hAlign = a.h;
        text.vAlign = a.v;
        // Laid out with the same text, size, box and alignment as the drawn item, whose font stays
        // at its default, so these bounds predict where the glyphs must land.
        const Rect bounds = font->Layout(text.text, text.size, box, a.h, a.v).bounds;
        const glm::vec2 measured = renderer_->MeasureText(text.text, text.size);
        // MeasureText takes no box or alignment, so the laid out size has to be the same for all
        // three alignments.
        EXPECT_FLOAT_EQ(bounds.width, measured.x);
        EXPECT_FLOAT_EQ(bounds.height, measured.y);

        RenderFrame frame = Frame();
        frame.ui.push_back(text);
        const Bitmap after = Draw(frame);
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // Compares with the empty frame rather than with white, so partly covered glyph
                // edges count as changed too.
                const bool changed = after.At(x, Row(y)) != before.At(x, Row(y));
                (bounds.Contains({x + 0.5f, y + 0.5f}) ? changedInside : changedOutside) += changed ? 1 : 0;
            }
        }
        // Without this lower bound, text that was not drawn at all would pass the outside check.
        EXPECT_GT(changedInside, 30) << int(a.h) << int(a.v);
        EXPECT_EQ(changedOutside, 0) << int(a.h) << int(a.v);
    }
}

TEST_F(RendererUiTest, TransparentTextLeavesTheFrameUnchanged) {
    const Bitmap before = Draw(Frame());
    RenderFrame frame = Frame();
    UiText text;
    text.text = "Hidden";
    text.rect = {0, 0, kWidth, kHeight};
    text.color = {1, 1, 1, 0};
    frame.ui.push_back(text);
    EXPECT_EQ(Draw(frame).rgba, before.rgba);
}

TEST_F(RendererUiTest, VirtualScreenIsLetterboxedIntoTheFramebuffer) {
    RenderFrame frame = Frame();
    frame.ui.push_back(Quad({0, 0, 32, 96}, {1, 1, 1, 1}));
    const ScreenMapping screen = FitScreen({kWidth, kHeight}, {32, 96});
    // Calls Render directly to pass its own mapping, so it checks the report and reads the pixels
    // back itself.
    const RenderReport report = renderer_->Render(frame, screen);
    EXPECT_TRUE(report.errors.empty());
    const Bitmap image = context_->ReadPixels();
    for (int x = 0; x < kWidth; ++x) {
        // At scale 1 the 32 wide screen is centred in columns 16 to 47; the bars beside it must be
        // black, not the clear colour.
        const bool onScreen = x >= 16 && x < 48;
        EXPECT_TRUE(Near(Rgb(image, {x, 40}), onScreen ? glm::ivec4(255) : glm::ivec4(0, 0, 0, 255), 0))
            << "column " << x;
    }
}

TEST_F(RendererUiTest, WorldCanvasIsDepthTestedAgainstTheScene) {
    WorldCanvas canvas;
    // 100 canvas pixels per world unit, centred on the origin, facing the camera at -z.
    canvas.canvasToWorld = glm::scale(glm::translate(glm::mat4(1.0f), {-0.5f, -0.5f, 0}), glm::vec3(0.01f));
    canvas.items.push_back(Quad({0, 0, 100, 100}, {0, 1, 1, 1}));
    for (bool blocked : {false, true}) {
        RenderFrame frame = Frame();
        frame.worldCanvases.push_back(canvas);
        if (blocked) {
            MeshDraw cube;
            cube.mesh = renderer_->PrimitiveMesh(Primitive::Cube);
            // Sits between the camera and the canvas at z = 0, over its centre but not its
            // corners.
            cube.model = At({0, 0, -1}, glm::vec3(0.5f));
            cube.color = {1, 0, 0, 1};
            cube.unlit = true;
            frame.meshes.push_back(cube);
        }
        const Bitmap image = Draw(frame);
        EXPECT_TRUE(Near(Rgb(image, {kWidth / 2, kHeight / 2}),
                         blocked ? glm::ivec4(255, 0, 0, 255) : glm::ivec4(0, 255, 255, 255)));
        // Canvas pixel (90, 90), which the cube does not cover, so it stays cyan in both passes.
        EXPECT_TRUE(Near(Rgb(image, PixelOf(frame, {0.4f, 0.4f, 0})), {0, 255, 255, 255}));
    }
}

TEST_F(RendererUiTest, BadUiItemsAreReportedAndSkipped) {
    Bitmap pixel;
    pixel.width = pixel.height = 1;
    pixel.rgba = {1, 2, 3, 4};
    const TextureHandle gone = renderer_->CreateTexture(pixel).value;
    renderer_->DestroyTexture(gone);
    RenderFrame frame = Frame();
    UiQuad stale = Quad({0, 0, 8, 8}, {1, 1, 1, 1});
    stale.texture = gone;
    UiText negative;
    negative.text = "x";
    negative.size = -3.0f;
    UiText unknownFont;
    unknownFont.text = "x";
    unknownFont.font = FontHandle{77, 1};
    // The order fixes the indices in the messages, and the valid quad comes last to show that
    // drawing goes on after three bad items.
    frame.ui = {stale, negative, unknownFont, Quad({10, 10, 4, 4}, {1, 0, 1, 1})};
    RenderReport report;
    const Bitmap image = Draw(frame, &report);
    // Must be an ASSERT, because the lines below index into the list.
    ASSERT_EQ(report.errors.size(), 3u);
    EXPECT_EQ(report.errors[0], "ui item 0: texture handle is not a live texture");
    EXPECT_EQ(report.errors[1], "ui item 1: text size -3.000000 must be positive");
    EXPECT_EQ(report.errors[2], "ui item 2: font handle is not a loaded font");
    EXPECT_TRUE(Near(Rgb(image, {2, Row(2)}), ClearPixel(), 1));
    EXPECT_TRUE(Near(Rgb(image, {11, Row(11)}), {255, 0, 255, 255}, 1));
}

TEST_F(RendererUiTest, CreateTextureRefusesAMismatchedImage) {
    Bitmap broken;
    broken.width = 4;
    broken.height = 4;
    // A 4 x 4 RGBA image needs 64 bytes.
    broken.rgba.assign(10, 0);
    const Result<TextureHandle> texture = renderer_->CreateTexture(broken);
    EXPECT_FALSE(texture.Ok());
    EXPECT_EQ(texture.error, "CreateTexture: image of 4 x 4 has 10 bytes");
    const Result<TextureHandle> missing = renderer_->LoadTexture("/nonexistent/sprite.png");
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.error.find("/nonexistent/sprite.png"), std::string::npos);
}

}  // namespace
}  // namespace engine::render::testing
