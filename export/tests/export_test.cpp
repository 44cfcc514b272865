// twin-export as a teacher runs it: the built binary writes files, and they
// are read back and compared with the headless screen after the same keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "capture.h"
#include "case_name.h"
#include "options.h"
#include "orvante.h"
#include "palettes.h"
#include "pelumis.h"
#include "read_back.h"
#include "twin/headless.h"

using namespace twin;

namespace {

// Keys a whole hour apart on the virtual clock, so each one reaches the loop
// while it waits.
std::vector<headless::Press> presses(int count, const std::string& key) {
    // Counting starts at 1, so the first key comes an hour after the start: three presses fall at
    // 3,600,000, 7,200,000 and 10,800,000 ms. A count of 0 gives an empty script, and the program
    // stays at its start velocity.
    std::vector<headless::Press> script;
    for (int i = 1; i <= count; ++i) script.push_back({i * 3'600'000.0, key});
    return script;
}

// The program runs inside the test process, without the tool, which makes its screen an
// independent measure of the tool's files. headless::text_row reads the latest headless run as
// well, so a check on the text has to follow this call before another run takes its place.
std::vector<std::uint8_t> screen_after(void (*program)(), int count, const std::string& key) {
    headless::run(program, presses(count, key));
    return headless::screen().pixels;
}

// Brings the program's palette into the form in which the decoders give a file's palette, so that
// the two can be compared directly.
std::vector<ReadRgb> palette_bytes(const Palette& palette) {
    std::vector<ReadRgb> colours;
    for (const Rgb c : palette) colours.push_back({c.red, c.green, c.blue});
    return colours;
}

// What colour numbers show in a palette, pixel by pixel.
std::vector<ReadRgb> seen_in(const std::vector<std::uint8_t>& colour_numbers,
                             const Palette& palette = screen_palette()) {
    return shown_colours(colour_numbers, palette_bytes(palette));
}

// Pictures are compared by the colours they show and not by their numbers. A file's palette holds
// just the colours in use, so the same colour can have another number there than on the screen.
std::vector<ReadRgb> seen(const Indexed& picture) { return shown_colours(picture.pixels, picture.palette); }

// A file's palette holds each colour the picture uses once, and no other.
void expect_only_the_colours_used(const std::vector<std::uint8_t>& colour_numbers,
                                  const std::vector<ReadRgb>& palette) {
    // The set drops repeats, so its size is the number of different colours in the picture. A
    // screen that uses colours 0, 7 and 14 needs a palette of three entries.
    const std::set<std::uint8_t> used(colour_numbers.begin(), colour_numbers.end());
    EXPECT_EQ(palette.size(), used.size());
    // With the sizes equal, an unused colour could still hide behind a colour left out or entered
    // twice. This finds the repeats; the callers' comparison of pixels finds the missing ones.
    EXPECT_EQ(std::set<ReadRgb>(palette.begin(), palette.end()).size(), palette.size());
}

// Expects a full screen of 640 by 480 pixels, row by row, and repeats each pixel scale times in
// both directions.
std::vector<std::uint8_t> enlarged(const std::vector<std::uint8_t>& pixels, int scale) {
    std::vector<std::uint8_t> big;
    // Whole-number division leads back to the source pixel. At scale 2 the pixel at x 5, y 3 comes
    // from column 2 of row 1, which is index 1 * 640 + 2 = 642.
    for (int y = 0; y < 480 * scale; ++y)
        for (int x = 0; x < 640 * scale; ++x)
            big.push_back(pixels[static_cast<std::size_t>(y / scale * 640 + x / scale)]);
    return big;
}

// googletest makes a new object of this class for each test and each parameter, so none of them
// sees files that another has written.
class Export : public ::testing::Test {
protected:
    std::string in_folder(const std::string& name) const { return folder.file(name); }
    std::set<std::string> files() const { return folder.names(); }

    TemporaryFolder folder;
};

struct VelocityCase {
    std::string program;
    std::string velocity;
    // How many steps lie between the start velocity, 0.60, and the one asked for. The size of a
    // step belongs to the program: 0.01 in orvante and 0.10 in pelumis.
    int presses;
    std::string key;
    std::string shown;  // the velocity line as the loop prints it
};

// Takes its parameter through WithParamInterface because Export already brings the googletest base
// class.
class ExportVelocity : public Export, public ::testing::WithParamInterface<VelocityCase> {};

// The same picture is reached in two ways, by the tool's --velocity and by key presses in the
// program's own loop, and both have to show the same colours in every pixel.
TEST_P(ExportVelocity, WritesTheHeadlessScreenAfterTheSameKeys) {
    const VelocityCase& c = GetParam();
    const ToolRun run = run_tool({c.program, "--velocity", c.velocity, "-o", in_folder("picture.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + in_folder("picture.png") + "\n");
    EXPECT_EQ(run.err, "");

    const Indexed picture = read_png(in_folder("picture.png"));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const auto expected =
        screen_after(c.program == "orvante" ? orvante::main_loop : pelumis::main_loop, c.presses, c.key);
    // The two programs print their velocity on different text rows.
    const int row = c.program == "orvante" ? 1 : 3;
    // Makes sure that the presses did arrive at the velocity meant. Without it, a wrong count in
    // the table would look like a wrong picture from the tool.
    EXPECT_NE(headless::text_row(row).find(c.shown), std::string::npos) << headless::text_row(row);
    EXPECT_TRUE(seen(picture) == seen_in(expected));
    expect_only_the_colours_used(expected, picture.palette);
    EXPECT_EQ(files(), std::set<std::string>{"picture.png"});
}

// From 0.60 in steps of 0.01, 15 presses up give 0.75, 39 give 0.99, and 59 down give 0.01, so
// both ends of the range are covered. The row with no presses checks the start itself, where the
// key plays no part.
INSTANTIATE_TEST_SUITE_P(Orvante, ExportVelocity,
                         ::testing::Values(VelocityCase{"orvante", "0.75", 15, "+", "velocity:  0.75c"},
                                           VelocityCase{"orvante", "0.60", 0, "+", "velocity:  0.60c"},
                                           VelocityCase{"orvante", "0.99", 39, "+", "velocity:  0.99c"},
                                           VelocityCase{"orvante", ".01", 59, "-", "velocity:  0.01c"}),
                         [](const auto& case_info) {
                             return twin_test::case_name(case_info.param.program + " " + case_info.param.velocity,
                                                         case_info.index);
                         });
// From 0.60 in steps of 0.10, two presses up give 0.80 and five down give 0.10.
INSTANTIATE_TEST_SUITE_P(Pelumis, ExportVelocity,
                         ::testing::Values(VelocityCase{"pelumis", "0.8", 2, "+", "(velocity:  0.80c"},
                                           VelocityCase{"pelumis", "0.10", 5, "-", "(velocity:  0.10c"}),
                         [](const auto& case_info) {
                             return twin_test::case_name(case_info.param.program + " " + case_info.param.velocity,
                                                         case_info.index);
                         });

// A teacher who names no velocity gets what the program shows first.
TEST_F(Export, WithoutAVelocityWritesTheStartVelocitysPicture) {
    // The loop variable is a std::string and not a char pointer, so that ".png" can be added to
    // it.
    for (const std::string program : {"orvante", "pelumis"}) {
        const ToolRun plain = run_tool({program, "-o", in_folder(program + ".png")});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, "wrote " + in_folder(program + ".png") + "\n");
        const ToolRun started = run_tool({program, "--velocity", "0.60", "-o", in_folder(program + "-0.60.png"), "-q"});
        ASSERT_EQ(started.status, 0) << started.err;
        EXPECT_EQ(file_contents(in_folder(program + ".png")), file_contents(in_folder(program + "-0.60.png")))
            << program;
    }
    // The animation has a start velocity of its own to fall back on, so it is compared apart from
    // the still pictures.
    const ToolRun animation = run_tool({"pelumis", "--gif", in_folder("ages.gif"), "-q"});
    ASSERT_EQ(animation.status, 0) << animation.err;
    const ToolRun at_start = run_tool({"pelumis", "--velocity", "0.6", "--gif", in_folder("ages-0.60.gif"), "-q"});
    ASSERT_EQ(at_start.status, 0) << at_start.err;
    EXPECT_EQ(file_contents(in_folder("ages.gif")), file_contents(in_folder("ages-0.60.gif")));
}

// Only whole multiples of the screen can come out: at scale 3 it is 640 * 3 = 1920 by 480 * 3 =
// 1440, and each screen pixel becomes a block of 3 by 3.
TEST_F(Export, ScaleEnlargesByWholePixels) {
    const ToolRun run = run_tool({"orvante", "--velocity", "0.75", "-o", in_folder("big.png"), "--scale", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Indexed picture = read_png(in_folder("big.png"));
    ASSERT_EQ(picture.width, 1920);
    ASSERT_EQ(picture.height, 1440);
    EXPECT_TRUE(seen(picture) == seen_in(enlarged(screen_after(orvante::main_loop, 15, "+"), 3)));
}

// The file's frames are checked against the pauses of a run captured inside the test, and its last
// frame also against a run driven by keys, so a mistake in the capture itself would not go unseen.
TEST_F(Export, GifHoldsTheLastPassFrameByFrameWithThePauses) {
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.8", "--gif", in_folder("ages.gif")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files(), std::set<std::string>{"ages.gif"});

    const Animation animation = read_gif(in_folder("ages.gif"));
    EXPECT_EQ(animation.width, 640);
    EXPECT_EQ(animation.height, 480);
    EXPECT_TRUE(animation.loops_for_ever);

    // The velocity is given in hundredths, 80 for 0.80, and true asks for the screen at each pause
    // as well as the last one.
    const VelocityRun shown = run_at_velocity(*find_program("pelumis"), 80, true);
    // Both sizes are asserted before the loop, which indexes the two lists side by side up to 102.
    ASSERT_EQ(shown.pauses.size(), 102u);
    ASSERT_EQ(animation.frames.size(), 102u);
    // pelumis pauses 50 ms on each frame: 5 in the GIF's centiseconds.
    for (std::size_t i = 0; i + 1 < 102; ++i) {
        EXPECT_TRUE(shown_colours(animation.frames[i], animation.palette) == seen_in(shown.pauses[i].shown.pixels))
            << "frame " << i;
        EXPECT_EQ(animation.delays_cs[i], 5) << "frame " << i;
    }
    const std::vector<ReadRgb> last = shown_colours(animation.frames.back(), animation.palette);
    EXPECT_TRUE(last == seen_in(shown.pauses.back().shown.pixels));
    // Three seconds are 300 of the GIF's centiseconds, the hold used when --hold is not given.
    EXPECT_EQ(animation.delays_cs.back(), 300) << "the final ages stay readable for three seconds";
    EXPECT_TRUE(last == seen_in(screen_after(pelumis::main_loop, 2, "+")));
    EXPECT_NE(headless::text_row(3).find("(velocity:  0.80c"), std::string::npos);
}

// The run passes 0.60 and 0.50 on its way to 0.40. If pauses from those passes were kept too,
// there would be more than the 102 that one pass makes.
TEST_F(Export, CaptureKeepsOnlyThePassAtTheVelocity) {
    const VelocityRun seen = run_at_velocity(*find_program("pelumis"), 40, true);
    ASSERT_TRUE(seen.reached) << seen.shown_text;
    ASSERT_EQ(seen.pauses.size(), 102u);
    EXPECT_TRUE(seen.pauses.back().shown.pixels == screen_after(pelumis::main_loop, 2, "-"));
    // A frame of the GIF takes its delay from the pause, so a pause of no length must not be among
    // them.
    for (const Pause& pause : seen.pauses) EXPECT_GT(pause.ms, 0);
}

// With both outputs in one command, the still picture and the last frame have to show the same
// screen, enlarged alike. Three presses down from 0.60 lead to that screen at 0.30.
TEST_F(Export, EnlargedGifWithBothFilesEndsOnTheFinalPicture) {
    const ToolRun run = run_tool(
        {"pelumis", "--velocity", "0.3", "--gif", in_folder("a.gif"), "-o", in_folder("a.png"), "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Animation animation = read_gif(in_folder("a.gif"));
    ASSERT_EQ(animation.width, 1280);
    ASSERT_EQ(animation.frames.size(), 102u);
    const auto expected = seen_in(enlarged(screen_after(pelumis::main_loop, 3, "-"), 2));
    EXPECT_TRUE(shown_colours(animation.frames.back(), animation.palette) == expected);
    EXPECT_TRUE(seen(read_png(in_folder("a.png"))) == expected);
    // Frames on the way too, each drawn over the one before through its transparent pixels.
    const VelocityRun shown = run_at_velocity(*find_program("pelumis"), 30, true);
    ASSERT_EQ(shown.pauses.size(), 102u);
    // A sample is enough at 1280 by 960 pixels a frame: the step of 20 takes frames 1, 21, 41, 61,
    // 81 and 101, the last of which is the final one.
    for (std::size_t i = 1; i < 102; i += 20)
        EXPECT_TRUE(shown_colours(animation.frames[i], animation.palette) ==
                    seen_in(enlarged(shown.pauses[i].shown.pixels, 2)))
            << "frame " << i;
}

struct AllCase {
    std::string program;
    // First and last in the alphabet's order, in which a std::set keeps its names. The numbers all
    // have the same width, so this is the order of the velocities too.
    std::string first, last;
    std::size_t count;
};

class ExportAll : public Export, public ::testing::WithParamInterface<AllCase> {};

TEST_P(ExportAll, WritesOnePictureForEveryVelocity) {
    const AllCase& c = GetParam();
    // The folder is given with a slash at its end here and without one in the tests that follow;
    // both have to work.
    const ToolRun run = run_tool({c.program, "--all", "-o", folder.path.string() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line when not on a terminal
    // One line is listed for each file. The cast is there because std::count gives a signed number
    // while the expected count is unsigned.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(c.count));
    // The folder was empty before the run, so there was nothing to replace.
    EXPECT_EQ(run.out.find("replaced"), std::string::npos);
    const std::set<std::string> names = files();
    EXPECT_EQ(names.size(), c.count);
    EXPECT_EQ(*names.begin(), c.first);
    EXPECT_EQ(*names.rbegin(), c.last);
    // Every picture, decoded, shows what the loop left on the screen at its velocity.
    const Program& program = *find_program(c.program);
    for (const Velocity& velocity : program.velocities) {
        const std::string name = all_file_name(program, velocity);
        const Indexed picture = read_png(in_folder(name));
        ASSERT_EQ(picture.width, 640) << name;
        // With false the pauses are not asked for; the last screen is all that a still picture
        // needs.
        const std::vector<std::uint8_t> shown = run_at_velocity(program, velocity, false).screen.pixels;
        EXPECT_TRUE(seen(picture) == seen_in(shown)) << name;
        expect_only_the_colours_used(shown, picture.palette);
    }
}

// 0.01 to 0.99 in steps of 0.01 makes 99 pictures, and 0.10 to 0.90 in steps of 0.10 makes 9.
INSTANTIATE_TEST_SUITE_P(Programs, ExportAll,
                         ::testing::Values(AllCase{"orvante", "turnaround-0.01.png", "turnaround-0.99.png", 99},
                                           AllCase{"pelumis", "ages-0.10.png", "ages-0.90.png", 9}),
                         [](const auto& case_info) {
                             return twin_test::case_name(case_info.param.program, case_info.index);
                         });

TEST_F(Export, AllNamesEachPictureByItsVelocity) {
    ASSERT_EQ(run_tool({"orvante", "--all", "-o", folder.path.string()}).status, 0);
    // 0.60 less 18 steps of 0.01 is 0.42. The expected screen comes from key presses and not from
    // the list of velocities, so a picture saved under its neighbour's name would be found here.
    EXPECT_TRUE(seen(read_png(in_folder("turnaround-0.42.png"))) == seen_in(screen_after(orvante::main_loop, 18, "-")));
    EXPECT_NE(headless::text_row(1).find("velocity:  0.42c"), std::string::npos);
}

TEST_F(Export, AllListsTheFilesItReplaced) {
    // The first run does nothing but fill the folder, so that the second finds each of its names
    // taken.
    ASSERT_EQ(run_tool({"pelumis", "--all", "-o", folder.path.string(), "--quiet"}).status, 0);
    const ToolRun again = run_tool({"pelumis", "--all", "-o", folder.path.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    std::string expected;
    for (const char* v : {"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70", "0.80", "0.90"})
        expected += "replaced " + in_folder(std::string("ages-") + v + ".png") + "\n";
    // The full text is compared, so the order by velocity counts, and a single "wrote" among the
    // lines would fail.
    EXPECT_EQ(again.out, expected);
}

// The pictures are encoded on several threads at once: what --all lists and
// writes is the same, byte for byte, from run to run and on one processor,
// where they are encoded one after another.
TEST(ExportAllThreads, ListsAndWritesTheSameOnAnyNumberOfProcessors) {
    struct Result {
        std::string listing;
        std::map<std::string, std::string> files;
    };
    // Runs the tool in a new folder and returns everything it left: the listing and each file's
    // bytes under its name.
    const auto export_all = [](int processors) {
        // Named from the working folder, so that every run lists the same names.
        const TemporaryFolder folder;
        const ToolRun run = run_tool({"orvante", "--all", "-o", ".", "--scale", "2"},
                                     {.folder = folder.path.string(), .processors = processors});
        // These have to be EXPECT: a failing ASSERT returns without a value, which a function that
        // returns a Result cannot do.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Result result{run.out, {}};
        for (const std::string& name : folder.names()) result.files[name] = file_contents(folder.file(name));
        return result;
    };
    // The run on one processor is the measure, so its own size and listing are checked before
    // anything is compared with it.
    const Result one = export_all(1);
    ASSERT_EQ(one.files.size(), 99u);
    EXPECT_EQ(std::count(one.listing.begin(), one.listing.end(), '\n'), 99);
    // Threads may finish in another order each time, so one equal result would prove little; the
    // run is repeated three times.
    for (int run = 0; run < 3; ++run) {
        const Result many = export_all(0);
        EXPECT_EQ(many.listing, one.listing) << "run " << run;
        EXPECT_TRUE(many.files == one.files) << "run " << run;
    }
}

// The first picture that cannot be written stops the run, as if each were
// made whole before the next: those before it are listed and kept, none
// after it is written.
TEST(ExportAllThreads, FirstPictureThatCannotBeWrittenStopsTheRun) {
    const TemporaryFolder plain;
    ASSERT_EQ(run_tool({"orvante", "--all", "-o", plain.path.string(), "-q"}).status, 0);
    const Program& orvante = *find_program("orvante");
    // The last picture larger than every one before it, and a limit just under it.
    std::size_t stopper = 0, largest_before = 0, largest_before_stopper = 0;
    // A picture becomes the stopper when it is larger than all before it, and the size of the
    // largest before it becomes the limit. With sizes 5, 7, 6, 9, 8 the stopper is first the 7 and
    // then the 9, with the limit 7: the first three fit, since a file may be as large as the
    // limit, and the fourth does not.
    for (std::size_t i = 0; i < orvante.velocities.size(); ++i) {
        const std::size_t size = file_contents(plain.file(all_file_name(orvante, orvante.velocities[i]))).size();
        if (i > 0 && size > largest_before) {
            stopper = i;
            largest_before_stopper = largest_before;
        }
        // Has to come after the comparison, or each picture would be measured against itself and
        // none would be larger.
        largest_before = std::max(largest_before, size);
    }
    // Asks for at least four pictures before the stopper, so that there are files to be kept and
    // listed.
    ASSERT_GT(stopper, 3u) << "the first pictures are the largest; choose another way to stop a later one";
    const TemporaryFolder folder;
    // Listed into a pipe, which the file size limit does not cut.
    const ToolRun run =
        run_tool({"orvante", "--all", "-o", folder.path.string()},
                 {.file_size_limit = static_cast<long>(largest_before_stopper), .lines_read_from_pipe = 1000});
    // Status 1 is for a run that failed on the way; mistakes found before any work give 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "twin-export: cannot write " + folder.file(all_file_name(orvante, orvante.velocities[stopper])) +
                           ": File too large\n");
    std::string listed;
    std::set<std::string> kept;
    // Builds the expected listing and set of files from the pictures before the stopper, which is
    // itself left out of both.
    for (std::size_t i = 0; i < stopper; ++i) {
        const std::string name = all_file_name(orvante, orvante.velocities[i]);
        listed += "wrote " + folder.file(name) + "\n";
        kept.insert(name);
        EXPECT_EQ(file_contents(folder.file(name)), file_contents(plain.file(name))) << name;
    }
    EXPECT_EQ(run.out, listed);
    // Equality also rules out a half-written file under the stopper's name and any later picture
    // that another thread had ready.
    EXPECT_EQ(folder.names(), kept);
}

// A reader that goes early (| head -1, | head -3) cuts the listing, not the
// work: every picture is written, and the status and the one line say the
// listing was cut.
TEST(ExportAllListing, EveryPictureIsWrittenWhenTheListingsReaderGoes) {
    // The reader goes away before the first line, after it, or after the third.
    for (const int lines : {0, 1, 3}) {
        const TemporaryFolder pictures;
        const ToolRun run =
            run_tool({"orvante", "--all", "-o", pictures.path.string()}, {.lines_read_from_pipe = lines});
        EXPECT_EQ(run.status, 1) << lines;
        EXPECT_EQ(run.err,
                  "twin-export: cannot list the files written on standard output: Broken pipe (all 99 "
                  "pictures were written)\n");
        std::string listed;
        for (const char* v : {"0.01", "0.02", "0.03"})
            listed += "wrote " + pictures.file(std::string("turnaround-") + v + ".png") + "\n";
        // The three lines are equally long, as the velocities in their names all have four
        // characters, so a third of the text is exactly one line. For 0 lines nothing is expected,
        // and for 3 the whole text.
        EXPECT_EQ(run.out, listed.substr(0, static_cast<std::size_t>(lines) * listed.size() / 3));
        EXPECT_EQ(pictures.names().size(), 99u) << lines;
        // The last picture comes long after the reader has gone, so it has to be there and
        // readable, not just present by name.
        EXPECT_EQ(read_png(pictures.file("turnaround-0.99.png")).width, 640);
    }
}

class AnySpelling : public Export, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Every spelling of a value the program shows gives the same picture.
TEST_P(AnySpelling, WritesTheSamePictureAsThePlainSpelling) {
    // The plain spelling also has a scale, because the rows spell both values in different ways.
    ASSERT_EQ(run_tool({"orvante", "--velocity", "0.75", "-o", in_folder("plain.png"), "--scale", "2"}).status, 0);
    std::vector<std::string> arguments{"orvante", "-o", in_folder("spelt.png")};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    const ToolRun run = run_tool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_contents(in_folder("spelt.png")), file_contents(in_folder("plain.png")));
}

// The rows add needless zeros, join value and option with "=", end the velocity in c, and shorten
// the options' names to --vel and --sc.
INSTANTIATE_TEST_SUITE_P(Tool, AnySpelling,
                         ::testing::Values(std::vector<std::string>{"--velocity", "0.750", "--scale", "2"},
                                           std::vector<std::string>{"--velocity=.75", "--scale=02"},
                                           std::vector<std::string>{"--velocity", "0.75c", "--scale", "2.0"},
                                           std::vector<std::string>{"--vel", "0.75", "--sc", "2"}),
                         [](const auto& case_info) { return twin_test::case_name(case_info.param, case_info.index); });

// WCAG 2 relative luminance and contrast ratio.
double luminance(const ReadRgb& colour) {
    // Undoes the sRGB curve: the stored byte becomes a share of light from 0 to 1, with a straight
    // line near black and a power curve above it. The weighted sum needs light and not stored
    // values.
    auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour[0]) + 0.7152 * linear(colour[1]) + 0.0722 * linear(colour[2]);
}

double contrast(const ReadRgb& a, const ReadRgb& b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero: white against black is 1.05 / 0.05 = 21, and a colour
    // against itself is 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// CIE 1976 colour difference, in L*a*b* under D65: about 2 is just noticeable.
double colour_difference(const ReadRgb& a, const ReadRgb& b) {
    auto lab = [](const ReadRgb& colour) {
        auto linear = [](std::uint8_t channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const double r = linear(colour[0]), g = linear(colour[1]), bl = linear(colour[2]);
        // A cube root, with a straight line for very small values, where the root would be too
        // steep.
        auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        // x and z are divided by the values of D65 white, while y needs no division because its
        // weights already add up to 1. White therefore comes out near 1 in all three, which makes
        // L* 100 and both a* and b* about 0.
        const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047);
        const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * bl);
        const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883);
        return std::array<double, 3>{116 * y - 16, 500 * (x - y), 200 * (y - z)};
    };
    const auto p = lab(a), q = lab(b);
    // The plain distance between the two points, so black and white are 100 apart and two equal
    // colours 0.
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST_F(Export, PrintChangesOnlyThePaletteToOneReadableOnWhitePaper) {
    const ReadRgb white{255, 255, 255};
    const Palette light = palette_of(twin::light_palette);
    // Collects the colours of all five pictures, so that the checks after the loop also compare
    // colours that never meet in one picture.
    std::set<ReadRgb> drawn;
    // The velocity stands in each row twice, as text for the tool and in hundredths for
    // run_at_velocity, and the two have to agree: "0.1" goes with 10.
    for (const auto& [program, velocity, hundredths] :
         std::vector<std::tuple<std::string, std::string, long>>{{"orvante", "0.75", 75},
                                                                 {"orvante", "0.99", 99},
                                                                 {"orvante", "0.01", 1},
                                                                 {"pelumis", "0.8", 80},
                                                                 {"pelumis", "0.1", 10}}) {
        ASSERT_EQ(run_tool({program, "--velocity", velocity, "-o", in_folder("screen.png")}).status, 0);
        ASSERT_EQ(run_tool({program, "--velocity", velocity, "-o", in_folder("paper.png"), "--print"}).status, 0);
        const Indexed screen = read_png(in_folder("screen.png")), paper = read_png(in_folder("paper.png"));
        ASSERT_EQ(paper.width, 640);
        // The same numbers in both files mean that --print leaves the drawing alone; the two
        // checks after this one show what the numbers stand for in each palette.
        EXPECT_TRUE(paper.pixels == screen.pixels) << program << " " << velocity;
        const std::vector<std::uint8_t> shown =
            run_at_velocity(*find_program(program), hundredths, false).screen.pixels;
        EXPECT_TRUE(seen(screen) == seen_in(shown)) << program << " " << velocity;
        EXPECT_TRUE(seen(paper) == seen_in(shown, light)) << program << " " << velocity;
        EXPECT_EQ(paper.palette[0], white) << "the background";
        drawn.insert(paper.palette.begin(), paper.palette.end());
    }
    for (const ReadRgb& colour : drawn) {
        // White is the paper itself, and its contrast with white is 1. The 4.5 asked of the other
        // colours is the WCAG minimum for text of normal size.
        if (colour != white) {
            EXPECT_GE(contrast(colour, white), 4.5) << int{colour[0]} << "," << int{colour[1]};
        }
    }
    for (const ReadRgb& a : drawn) {
        for (const ReadRgb& b : drawn) {
            // Takes each pair once and leaves out a colour with itself, whose difference would be
            // 0.
            if (a < b) {
                EXPECT_GE(colour_difference(a, b), 15) << int{a[0]} << "," << int{b[0]};
            }
        }
    }
    // The age text and the small circle, too light on paper before.
    const auto in_light = [&light](int colour) {
        const Rgb c = light[static_cast<std::size_t>(colour)];
        return ReadRgb{c.red, c.green, c.blue};
    };
    // Shows that these two colours really were among those measured above; had no picture used
    // them, the limits would have passed without testing them.
    EXPECT_TRUE(drawn.contains(in_light(colour::light_grey)) && drawn.contains(in_light(colour::light_magenta)));
}

// Each palette is the same pixels in its own colours; --print is --palette light.
TEST_F(Export, EveryPaletteWritesTheSamePixelsInItsOwnColours) {
    ASSERT_EQ(run_tool({"orvante", "--velocity", "0.6", "-o", in_folder("screen.png")}).status, 0);
    const Indexed screen = read_png(in_folder("screen.png"));
    const std::vector<std::uint8_t> shown = run_at_velocity(*find_program("orvante"), 60, false).screen.pixels;
    // Runs over the program's own table, so a palette added there is tested without a change here.
    for (const twin::NamedPalette& palette : twin::palettes) {
        // Adds the palette's name to any failure in this round, since the checks themselves do not
        // say which palette they are about.
        SCOPED_TRACE(palette.name);
        const std::string file = in_folder(std::string(palette.name) + ".png");
        ASSERT_EQ(run_tool({"orvante", "--velocity", "0.6", "-o", file, "--palette", std::string(palette.name)}).status,
                  0);
        const Indexed written = read_png(file);
        EXPECT_TRUE(written.pixels == screen.pixels);
        EXPECT_TRUE(seen(written) == seen_in(shown, palette_of(palette.colours)));
    }
    ASSERT_EQ(run_tool({"orvante", "--velocity", "0.6", "-o", in_folder("print.png"), "--print"}).status, 0);
    EXPECT_TRUE(seen(read_png(in_folder("print.png"))) == seen_in(shown, palette_of(twin::light_palette)));
}

TEST_F(Export, PrintGifHasTheSameFramesAsTheScreenGif) {
    ASSERT_EQ(run_tool({"pelumis", "--velocity", "0.5", "--gif", in_folder("screen.gif")}).status, 0);
    ASSERT_EQ(run_tool({"pelumis", "--velocity", "0.5", "--gif", in_folder("paper.gif"), "--print"}).status, 0);
    const Animation screen = read_gif(in_folder("screen.gif")), paper = read_gif(in_folder("paper.gif"));
    ASSERT_EQ(paper.frames.size(), 102u);
    // These are colour numbers, which stay the same from screen to paper. The last check makes
    // sure that the palettes do differ, since a --print without effect would pass this one.
    EXPECT_TRUE(paper.frames == screen.frames);
    EXPECT_EQ(paper.delays_cs, screen.delays_cs);
    EXPECT_EQ(paper.palette[0], (ReadRgb{255, 255, 255}));
    EXPECT_NE(paper.palette, screen.palette);
}

struct HoldCase {
    // Added to the command as it stands; an empty list means that --hold is not given at all.
    std::vector<std::string> hold;
    int last_delay_cs;
};

class GifHold : public Export, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(GifHold, HoldsTheLastFrameForTheTimeGiven) {
    std::vector<std::string> arguments{"pelumis", "--velocity", "0.6", "--gif", in_folder("a.gif")};
    arguments.insert(arguments.end(), GetParam().hold.begin(), GetParam().hold.end());
    const ToolRun run = run_tool(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const Animation animation = read_gif(in_folder("a.gif"));
    ASSERT_EQ(animation.delays_cs.size(), 102u);
    EXPECT_EQ(animation.delays_cs.back(), GetParam().last_delay_cs);
    // The hold must not leak into the other frames, which keep the program's 50 ms.
    for (std::size_t i = 0; i + 1 < 102; ++i) EXPECT_EQ(animation.delays_cs[i], 5) << "frame " << i;
}

// The hold is counted in hundredths of a second and raised to 5 where it is less: 0.03 would be 3
// and becomes 5, while 0.06 stays 6 and 2.5 gives 250. A value may also end in s, as in 10s.
INSTANTIATE_TEST_SUITE_P(Tool, GifHold,
                         // No hold is shorter than pelumis's own 50 ms pause.
                         ::testing::Values(HoldCase{{}, 300}, HoldCase{{"--hold", "0"}, 5},
                                           HoldCase{{"--hold", "0.03"}, 5}, HoldCase{{"--hold", "0.06"}, 6},
                                           HoldCase{{"--hold", "2.5"}, 250}, HoldCase{{"--hold=10s"}, 1000},
                                           HoldCase{{"--hold", "60"}, 6000}),
                         [](const auto& case_info) {
                             // The row without --hold has no words to make a name from, so it gets
                             // a fixed one.
                             return case_info.param.hold.empty()
                                        ? std::string("NoHoldGiven")
                                        : twin_test::case_name(case_info.param.hold, case_info.index);
                         });

TEST_F(Export, StandardOutputCarriesTheSameBytesAsAFile) {
    ASSERT_EQ(run_tool({"pelumis", "--velocity", "0.7", "-o", in_folder("a.png"), "--gif", in_folder("a.gif")}).status,
              0);

    const ToolRun png = run_tool({"pelumis", "--velocity", "0.7", "-o", "-"});
    ASSERT_EQ(png.status, 0) << png.err;
    // Byte for byte the same as the file, which also shows that no "wrote" line has slipped in
    // among the picture's bytes.
    EXPECT_EQ(png.out, file_contents(in_folder("a.png")));
    EXPECT_EQ(png.err, "");

    // The GIF takes standard output here, so the line about the PNG has to go to stderr; mixed
    // into the GIF it would spoil the file.
    const ToolRun gif = run_tool({"pelumis", "--velocity", "0.7", "--gif", "-", "-o", in_folder("b.png")});
    ASSERT_EQ(gif.status, 0) << gif.err;
    EXPECT_EQ(gif.out, file_contents(in_folder("a.gif")));
    EXPECT_EQ(gif.err, "wrote " + in_folder("b.png") + "\n") << "the names go beside the picture";
    EXPECT_EQ(file_contents(in_folder("b.png")), file_contents(in_folder("a.png")));
}

TEST_F(Export, QuietListsNothing) {
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.7", "-o", in_folder("a.png"), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(files(), std::set<std::string>{"a.png"});
}

// Too little memory for the pictures asked for: one line, status 1, and the
// folder as it was, a file to be replaced included.
TEST_F(Export, OutOfMemoryIsOneLineAndLeavesTheFolderAsItWas) {
    if (TWIN_EXPORT_SANITIZED) GTEST_SKIP() << "a sanitized build reserves more address space than the limit allows";
    // The limit lies between the two needs. One screen is 640 * 480 = 307,200 pixels, and 102 of
    // them at a byte each are 31,334,400 bytes, more than the 30,000,000 allowed for the whole
    // program.
    const ToolSetting little_memory{.address_space_limit = 30'000'000};
    // Made under the same limit, this picture shows that the tool itself fits and that it is the
    // GIF that does not. It is also the old file that the failing runs must leave as it is.
    ASSERT_EQ(run_tool({"pelumis", "--velocity", "0.7", "-o", in_folder("old.png")}, little_memory).status, 0)
        << "the limit leaves room for a picture at scale 1";
    const std::string old_picture = file_contents(in_folder("old.png"));
    // It leaves none for pelumis's 102 frames of a GIF, which are as large at any scale.
    const std::string gif_message =
        "twin-export: out of memory; a GIF keeps all of pelumis's frames at once, at any "
        "--scale\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"pelumis", "--velocity", "0.7", "--scale", "8", "--gif", in_folder("new.gif")}, gif_message},
        {{"pelumis", "--velocity", "0.7", "--scale", "8", "-o", in_folder("old.png"), "--gif", in_folder("new.gif")},
         gif_message},
        {{"pelumis", "--velocity", "0.7", "--gif", in_folder("new.gif")}, gif_message},
    };
    // The second case asks for old.png again together with the GIF. The PNG alone would fit, so
    // its bytes staying the same shows that nothing is replaced when the other output fails.
    for (const auto& [arguments, message] : cases) {
        const ToolRun run = run_tool(arguments, little_memory);
        EXPECT_EQ(run.status, 1) << arguments.back();
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
        // new.gif must not be there, not even empty or in part.
        EXPECT_EQ(files(), std::set<std::string>{"old.png"});
        EXPECT_EQ(file_contents(in_folder("old.png")), old_picture);
    }
}

// A PNG is written row by row: at scale 8 it needs no more memory than at scale 1.
TEST_F(Export, EnlargedPictureFitsInTheMemoryOfAPlainOne) {
    if (TWIN_EXPORT_SANITIZED) GTEST_SKIP() << "a sanitized build reserves more address space than the limit allows";
    // The enlarged picture has 5120 * 3840 = 19,660,800 pixels, 64 times those of the plain one,
    // under the same limit that the test above uses.
    const ToolRun run = run_tool({"orvante", "--velocity", "0.75", "--scale", "8", "-o", in_folder("big.png")},
                                 {.address_space_limit = 30'000'000});
    ASSERT_EQ(run.status, 0) << run.err;
    const Indexed picture = read_png(in_folder("big.png"));
    ASSERT_EQ(picture.width, 5120);
    EXPECT_TRUE(seen(picture) == seen_in(enlarged(screen_after(orvante::main_loop, 15, "+"), 8)));
}

// The help's examples are what a user copies first: each one, run as it
// stands (up to a pipe), succeeds.
TEST(Help, EveryExampleRunsAsWritten) {
    const ToolRun help = run_tool({"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    std::istringstream lines(help.out);
    int examples = 0;
    for (std::string line; std::getline(lines, line);) {
        // An example is known by its indent of two spaces and the tool's name; other lines of the
        // help are passed over.
        if (!line.starts_with("  twin-export ")) continue;
        ++examples;
        // 12 is the length of "twin-export " with its space, so the words begin with the first
        // argument.
        std::istringstream words(line.substr(line.find("twin-export ") + 12));
        std::vector<std::string> arguments;
        // The line is split at blanks and no shell reads it, so quotes in an example would reach
        // the tool as they stand. Reading stops at a "|", and what follows it is not run.
        for (std::string word; words >> word && word != "|";) arguments.push_back(word);
        const TemporaryFolder temporary;
        // --all refuses a folder that does not exist, so an example that writes into pictures
        // needs it made beforehand.
        std::filesystem::create_directory(temporary.path / "pictures");
        const ToolRun run = run_tool(arguments, {.folder = temporary.path.string()});
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
    }
    // Keeps the test from passing on no examples at all, should the help's layout change and the
    // loop find none.
    EXPECT_GE(examples, 4);
}

// The version the packages and the programs' windows give, from the same release entry.
TEST(Help, VersionIsOneLineWithTheReleasesVersion) {
    const ToolRun run = run_tool({"--version"});
    EXPECT_EQ(run.status, 0);
    // TWIN_VERSION is a string literal that the compiler joins to its neighbours, so the line is
    // compared whole.
    EXPECT_EQ(run.out, "twin-export " TWIN_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Every option --help names, the manual page names too.
TEST(Help, TheManualPageNamesEveryOptionOfTheHelp) {
    const ToolRun run = run_tool({"--help"});
    std::string manual = file_contents(TWIN_EXPORT_MANUAL);
    // A wrong path would give an empty string here, and each option would then be reported as
    // missing from the manual.
    ASSERT_FALSE(manual.empty());
    // The manual's source writes a hyphen as a backslash and a hyphen. Each such pair becomes a
    // plain hyphen, so that \-\-scale can be found as --scale.
    for (std::size_t at = 0; (at = manual.find("\\-", at)) != std::string::npos;) manual.replace(at, 2, "-");
    std::set<std::string> options;
    std::istringstream words(run.out);
    for (std::string word; words >> word;) {
        // Strips the help's punctuation: "[--scale=N]" loses its bracket here and everything from
        // the "=" on in the next line, which leaves --scale. A word made of nothing but brackets
        // becomes empty and is dropped by the length check.
        word.erase(0, word.find_first_not_of('['));
        word = word.substr(0, word.find_first_of("=,]"));
        // The last character has to be a letter, so a lone "-" and a number such as -1 do not
        // count as options. The cast is needed because isalpha is not defined for negative char
        // values.
        if (word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word.back())))
            options.insert(word);
    }
    // Guards against a help text that yields few options or none, with which the loop after it
    // would prove nothing.
    EXPECT_GE(options.size(), 10u);
    for (const std::string& option : options) EXPECT_NE(manual.find(option), std::string::npos) << option;
}

}  // namespace
