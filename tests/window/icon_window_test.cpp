// The window's icon: each program's own, the same as its desktop icon and in
// the screen's palette; a program built without one leaves the window
// manager's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decode.h"
#include "headless_pictures.h"
#include "x_session.h"

namespace {

// SDL sets the icon just after it maps the window, so it may come a moment
// after the title.
e2e::Capture await_icon(const e2e::Session& s) {
    const auto until = std::chrono::steady_clock::now() + e2e::patience;
    for (;;) {
        e2e::Capture icon = e2e::icon_of(s.server, s.window);
        if (icon.width > 0 || std::chrono::steady_clock::now() >= until) return icon;
        std::this_thread::sleep_for(e2e::milliseconds{5});
    }
}

// The desktop's icon file in colour numbers, -1 for a colour outside the palette.
e2e::Capture desktop_icon(const std::string& path) {
    const Indexed png = read_png(path);
    e2e::Capture icon{png.width, png.height, {}};
    for (const std::uint8_t index : png.pixels) {
        const ReadRgb rgb = index < png.palette.size() ? png.palette[index] : ReadRgb{1, 2, 3};
        icon.colours.push_back(e2e::vga_colour_number(static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2])));
    }
    return icon;
}

TEST(WindowIcon, EachProgramShowsItsDesktopIconInThePalette) {
    struct Program {
        const char* binary;
        const char* title;
        const char* desktop_icon;
    };
    std::vector<e2e::Capture> icons;
    for (const Program& program :
         {Program{ORVANTE_BINARY, "orvante", ORVANTE_ICON}, Program{PELUMIS_BINARY, "pelumis", PELUMIS_ICON}}) {
        SCOPED_TRACE(program.title);
        const e2e::Session s{program.binary, program.title};
        const e2e::Capture icon = await_icon(s);
        ASSERT_EQ(icon.width, 64);
        ASSERT_EQ(icon.height, 64);
        EXPECT_EQ(std::count(icon.colours.begin(), icon.colours.end(), -1), 0) << "pixels outside the palette";
        EXPECT_GE(std::set<int>(icon.colours.begin(), icon.colours.end()).size(), 2u) << "all one colour";
        EXPECT_EQ(e2e::difference(icon, desktop_icon(program.desktop_icon)), "") << program.desktop_icon;
        icons.push_back(icon);
    }
    EXPECT_NE(icons[0].colours, icons[1].colours);
}

TEST(WindowIcon, AProgramWithoutOneSetsNone) {
    const e2e::Session s{KEY_ECHO_BINARY, "key_echo"};
    // The first present comes after the icon would have been set.
    ASSERT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(twin::Picture{})), "");
    EXPECT_EQ(e2e::icon_of(s.server, s.window).width, 0);
}

}  // namespace
