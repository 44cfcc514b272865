// The window's icon: each program's own, at the sizes window managers pick
// from, the same pixels as its icon files; a program built without one
// leaves the window manager's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "headless_pictures.h"
#include "icon_file.h"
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

// The sizes from packaging/icon-sizes, by way of the build.
const std::vector<int> installed_sizes{INSTALLED_ICON_SIZES};
const std::vector<int> window_sizes{WINDOW_ICON_SIZES};

twin::IconFile icon_file(const std::string& folder, const std::string& name, int size) {
    return twin::read_icon_file((folder + "/" + name + "-" + std::to_string(size) + ".png").c_str());
}

TEST(WindowIcon, EachProgramGivesItsIconFilesAtEachSizeAWindowManagerPicks) {
    struct Program {
        const char* binary;
        const char* name;
        const char* icon_folder;
    };
    std::vector<std::vector<e2e::Icon>> programs_icons;
    for (const Program& program :
         {Program{ORVANTE_BINARY, "orvante", ORVANTE_ICONS}, Program{PELUMIS_BINARY, "pelumis", PELUMIS_ICONS}}) {
        SCOPED_TRACE(program.name);
        const e2e::Session s{program.binary, program.name};
        const std::vector<e2e::Icon> icons = await_icons(s);
        std::vector<int> sizes;
        for (const e2e::Icon& icon : icons) sizes.push_back(icon.size);
        ASSERT_EQ(sizes, window_sizes);
        for (const e2e::Icon& icon : icons) {
            SCOPED_TRACE(icon.size);
            EXPECT_TRUE(icon.argb == icon_file(program.icon_folder, program.name, icon.size).argb);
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
        for (const int size : installed_sizes) {
            SCOPED_TRACE(std::string(name) + "-" + std::to_string(size));
            const twin::IconFile icon = icon_file(folder, name, size);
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
            for (const std::uint32_t corner :
                 {icon.argb.front(), icon.argb[static_cast<std::size_t>(size - 1)],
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
