// twin-export as a teacher runs it: the built binary writes files, and they
// are read back and compared with the headless screen after the same keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "capture.h"
#include "orvante.h"
#include "pelumis.h"
#include "png_writer.h"
#include "read_back.h"
#include "twin/headless.h"

using namespace twin;
using namespace orvante;
using namespace pelumis;

namespace {

// Keys a whole hour apart on the virtual clock, so each one reaches the loop
// while it waits.
std::vector<headless::Press> presses(int count, const std::string& key) {
    std::vector<headless::Press> script;
    for (int i = 1; i <= count; ++i) script.push_back({i * 3'600'000.0, key});
    return script;
}

std::vector<std::uint8_t> screen() { return {headless::pixels(), headless::pixels() + 640 * 480}; }

std::vector<std::uint8_t> screen_after(void (*program)(), int count, const std::string& key) {
    headless::run(program, presses(count, key));
    return screen();
}

std::vector<ReadRgb> palette_bytes(const std::array<std::uint32_t, 16>& palette) {
    std::vector<ReadRgb> colours;
    for (const std::uint32_t c : palette)
        colours.push_back({static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    return colours;
}

std::vector<std::uint8_t> enlarged(const std::vector<std::uint8_t>& pixels, int scale) {
    std::vector<std::uint8_t> big;
    for (int y = 0; y < 480 * scale; ++y)
        for (int x = 0; x < 640 * scale; ++x) big.push_back(pixels[static_cast<std::size_t>(y / scale * 640 + x / scale)]);
    return big;
}

class Export : public ::testing::Test {
protected:
    std::string in_folder(const std::string& name) const { return folder.file(name); }
    std::set<std::string> files() const { return folder.names(); }

    TemporaryFolder folder;
};

struct VelocityCase {
    std::string program;
    std::string velocity;
    int presses;
    std::string key;
    std::string shown;  // the velocity line as the loop prints it
};

class ExportVelocity : public Export, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(ExportVelocity, WritesTheHeadlessScreenAfterTheSameKeys) {
    const VelocityCase& c = GetParam();
    const ToolRun run = run_tool({c.program, "--velocity", c.velocity, "-o", in_folder("picture.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const Indexed picture = read_png(in_folder("picture.png"));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_EQ(picture.palette, palette_bytes(vga_palette));
    const auto expected = screen_after(c.program == "orvante" ? orvante::main_loop : pelumis::main_loop, c.presses, c.key);
    const int row = c.program == "orvante" ? 1 : 3;
    EXPECT_NE(headless::text_row(row).find(c.shown), std::string::npos) << headless::text_row(row);
    EXPECT_TRUE(picture.pixels == expected);
    EXPECT_EQ(files(), std::set<std::string>{"picture.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Orvante, ExportVelocity,
    ::testing::Values(VelocityCase{"orvante", "0.75", 15, "+", "velocity:  0.75c"},
                      VelocityCase{"orvante", "0.60", 0, "+", "velocity:  0.60c"},
                      VelocityCase{"orvante", "0.99", 39, "+", "velocity:  0.99c"},
                      VelocityCase{"orvante", ".01", 59, "-", "velocity:  0.01c"}));
INSTANTIATE_TEST_SUITE_P(
    Pelumis, ExportVelocity,
    ::testing::Values(VelocityCase{"pelumis", "0.8", 2, "+", "(velocity:  0.80c"},
                      VelocityCase{"pelumis", "0.10", 5, "-", "(velocity:  0.10c"}));

TEST_F(Export, ScaleEnlargesByWholePixelsAndPrintSwapsBlackAndWhite) {
    const ToolRun run =
        run_tool({"orvante", "--velocity", "0.75", "-o", in_folder("print.png"), "--scale", "3", "--print"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Indexed picture = read_png(in_folder("print.png"));
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1440);
    EXPECT_TRUE(picture.pixels == enlarged(screen_after(orvante::main_loop, 15, "+"), 3));

    std::vector<ReadRgb> paper = palette_bytes(vga_palette);
    std::swap(paper[0], paper[15]);
    EXPECT_EQ(picture.palette, paper);
    EXPECT_EQ(picture.palette[0], (ReadRgb{255, 255, 255}));
    EXPECT_EQ(picture.palette[15], (ReadRgb{0, 0, 0}));
}

TEST_F(Export, GifHoldsTheLastPassFrameByFrameWithThePauses) {
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.8", "--gif", in_folder("ages.gif")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files(), std::set<std::string>{"ages.gif"});

    const Animation animation = read_gif(in_folder("ages.gif"));
    EXPECT_EQ(animation.width, 640);
    EXPECT_EQ(animation.height, 480);
    EXPECT_EQ(animation.palette, palette_bytes(vga_palette));
    EXPECT_TRUE(animation.loops_for_ever);

    const Capture seen = capture(*find_program("pelumis"), 80, true);
    ASSERT_EQ(seen.frames.size(), 102u);
    ASSERT_EQ(animation.frames.size(), 102u);
    double total_ms = 0;
    int total_cs = 0;
    for (std::size_t i = 0; i < 102; ++i) {
        EXPECT_TRUE(animation.frames[i] == seen.frames[i].pixels) << "frame " << i;
        EXPECT_NEAR(animation.delays_cs[i], seen.frames[i].pause_ms / 10, 1) << "frame " << i;
        total_ms += seen.frames[i].pause_ms;
        total_cs += animation.delays_cs[i];
    }
    EXPECT_NEAR(total_cs, total_ms / 10, 0.5);
    EXPECT_TRUE(animation.frames.back() == screen_after(pelumis::main_loop, 2, "+"));
    EXPECT_NE(headless::text_row(3).find("(velocity:  0.80c"), std::string::npos);
}

TEST_F(Export, CaptureKeepsOnlyThePassAtTheVelocity) {
    const Capture seen = capture(*find_program("pelumis"), 40, true);
    ASSERT_TRUE(seen.reached) << seen.shown;
    ASSERT_EQ(seen.frames.size(), 102u);
    EXPECT_TRUE(seen.frames.back().pixels == screen_after(pelumis::main_loop, 2, "-"));
    for (const Frame& frame : seen.frames) EXPECT_GT(frame.pause_ms, 0);
}

TEST_F(Export, EnlargedGifWithBothFilesEndsOnTheFinalPicture) {
    const ToolRun run = run_tool(
        {"pelumis", "--velocity", "0.3", "--gif", in_folder("a.gif"), "-o", in_folder("a.png"), "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Animation animation = read_gif(in_folder("a.gif"));
    ASSERT_EQ(animation.width, 1280);
    ASSERT_EQ(animation.frames.size(), 102u);
    const auto expected = enlarged(screen_after(pelumis::main_loop, 3, "-"), 2);
    EXPECT_TRUE(animation.frames.back() == expected);
    EXPECT_TRUE(read_png(in_folder("a.png")).pixels == expected);
}

struct AllCase {
    std::string program;
    std::string first, last;
    std::size_t count;
};

class ExportAll : public Export, public ::testing::WithParamInterface<AllCase> {};

TEST_P(ExportAll, WritesOnePictureForEveryVelocity) {
    const AllCase& c = GetParam();
    const ToolRun run = run_tool({c.program, "--all", "-o", folder.path.string() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line when not on a terminal
    const std::set<std::string> names = files();
    EXPECT_EQ(names.size(), c.count);
    EXPECT_EQ(*names.begin(), c.first);
    EXPECT_EQ(*names.rbegin(), c.last);
    for (const std::string& name : names) EXPECT_EQ(read_png(in_folder(name)).width, 640) << name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ExportAll,
                         ::testing::Values(AllCase{"orvante", "turnaround-0.01.png", "turnaround-0.99.png", 99},
                                           AllCase{"pelumis", "ages-0.10.png", "ages-0.90.png", 9}));

TEST_F(Export, AllNamesEachPictureByItsVelocity) {
    ASSERT_EQ(run_tool({"orvante", "--all", "-o", folder.path.string()}).status, 0);
    EXPECT_TRUE(read_png(in_folder("turnaround-0.42.png")).pixels == screen_after(orvante::main_loop, 18, "-"));
    EXPECT_NE(headless::text_row(1).find("velocity:  0.42c"), std::string::npos);
}

TEST(Help, ExplainsTheOptionsWithAnExampleForEachProgram) {
    const ToolRun run = run_tool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* text : {"twin-export orvante --velocity", "twin-export pelumis --velocity", "--gif", "--all",
                             "--scale", "--print", "turnaround-0.01.png"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
