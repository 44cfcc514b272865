// The window's icon: each program's own, at the sizes window managers pick
// from, the same pixels as its icon files; a program built without one
// leaves the window manager's.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "x_session.h"

namespace {

// SDL sets the icon just after it maps the window, so it may come a moment
// after the title.
std::vector<e2e::Icon> await_icons(const e2e::Session& s) {
    const auto until = std::chrono::steady_clock::now() + e2e::patience;
    for (;;) {
        std::vector<e2e::Icon> icons = e2e::icons_of(s.server, s.window);
        if (!icons.empty() || std::chrono::steady_clock::now() >= until) return icons;
        std::this_thread::sleep_for(e2e::milliseconds{5});
    }
}

// An icon file in ARGB; size 0 when it cannot be read.
e2e::Icon icon_file(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    if (image.width != image.height) {
        png_image_free(&image);
        return {};
    }
    image.format = PNG_FORMAT_BGRA;
    e2e::Icon icon{static_cast<int>(image.width), std::vector<std::uint32_t>(image.width * image.height)};
    if (!png_image_finish_read(&image, nullptr, icon.argb.data(), 0, nullptr)) return {};
    return icon;
}

TEST(WindowIcon, EachProgramGivesItsIconFilesAtEachSizeAWindowManagerPicks) {
    struct Program {
        const char* binary;
        const char* name;
        const char* icon_folder;
    };
    std::vector<std::vector<e2e::Icon>> programs_icons;
    for (const Program& program : {Program{ORVANTE_BINARY, "orvante", ORVANTE_ICONS},
                                   Program{PELUMIS_BINARY, "pelumis", PELUMIS_ICONS}}) {
        SCOPED_TRACE(program.name);
        const e2e::Session s{program.binary, program.name};
        const std::vector<e2e::Icon> icons = await_icons(s);
        std::vector<int> sizes;
        for (const e2e::Icon& icon : icons) sizes.push_back(icon.size);
        ASSERT_EQ(sizes, (std::vector<int>{16, 32, 48, 128}));
        for (const e2e::Icon& icon : icons) {
            SCOPED_TRACE(icon.size);
            const std::string file =
                std::string(program.icon_folder) + "/" + program.name + "-" + std::to_string(icon.size) + ".png";
            EXPECT_TRUE(icon.argb == icon_file(file).argb) << file;
            // Transparent outside the figure: the corners show the panel.
            for (const std::uint32_t corner : {icon.argb.front(), icon.argb.back()}) EXPECT_EQ(corner >> 24, 0u);
        }
        programs_icons.push_back(icons);
    }
    EXPECT_NE(programs_icons[0][0].argb, programs_icons[1][0].argb);
}

// What a panel needs of the icon files: the figure on a transparent ground,
// covering a fair share of the square, with no line thinner than 2 pixels.
TEST(IconFiles, EachSizeIsAFigureOnTransparencyWithLinesAtLeastTwoPixelsWide) {
    for (const auto& [folder, name] : {std::pair{ORVANTE_ICONS, "orvante"}, std::pair{PELUMIS_ICONS, "pelumis"}}) {
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const std::string file = std::string(folder) + "/" + name + "-" + std::to_string(size) + ".png";
            SCOPED_TRACE(file);
            const e2e::Icon icon = icon_file(file);
            ASSERT_EQ(icon.size, size);
            const auto inked = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < size && y < size &&
                       (icon.argb[static_cast<std::size_t>(y * size + x)] >> 24) >= 128;
            };
            int figure = 0, thin = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    if (!inked(x, y)) continue;
                    ++figure;
                    const bool alone_across = !inked(x - 1, y) && !inked(x + 1, y);
                    const bool alone_down = !inked(x, y - 1) && !inked(x, y + 1);
                    thin += alone_across || alone_down;
                }
            for (const std::uint32_t corner : {icon.argb.front(), icon.argb[static_cast<std::size_t>(size - 1)],
                                               icon.argb[static_cast<std::size_t>(size * (size - 1))], icon.argb.back()})
                EXPECT_EQ(corner >> 24, 0u) << "a corner is not transparent";
            const double share = static_cast<double>(figure) / (size * size);
            EXPECT_GE(share, 0.15) << "the figure is lost in its square";
            EXPECT_LE(share, 0.75) << "the figure fills its square like a tile";
            EXPECT_EQ(thin, 0) << "pixels of lines thinner than 2 pixels";
        }
    }
}

TEST(WindowIcon, AProgramWithoutOneSetsNone) {
    const e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    // The first present comes after the icon would have been set.
    ASSERT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(twin::Picture{})), "");
    EXPECT_TRUE(e2e::icons_of(s.server, s.window).empty());
}

}  // namespace
