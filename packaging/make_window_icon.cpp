// Writes a program's window icon as a C++ source, from its icon files:
//   make_window_icon ICON.cpp ICON-16.png ICON-32.png ...
// Each PNG becomes one size of the icon, in ARGB, which the source hands to
// the window before main, so that main stays the same for every program.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "icon_file.h"

namespace {

using twin::IconFile;

std::string source_of(const std::vector<IconFile>& icons) {
    std::string text =
        "// Made by make_window_icon from the program's icon files: its window icon\n"
        "// at each size, handed to the window before main.\n"
        "#include <cstdint>\n\n#include \"twin/window.h\"\n\nnamespace {\n\n";
    std::string registering = "[[maybe_unused]] const bool registered = (";
    for (const IconFile& icon : icons) {
        const std::string name = "icon_" + std::to_string(icon.size);
        text += "constexpr std::uint32_t " + name + "[] = {\n";
        char word[16];
        for (std::size_t at = 0; at < icon.argb.size(); ++at) {
            std::snprintf(word, sizeof word, "0x%08X,", static_cast<unsigned>(icon.argb[at]));
            text += (at % 8 == 0 ? "    " : " ") + std::string(word) + (at % 8 == 7 ? "\n" : "");
        }
        text += "};\n\n";
        registering += "twin::add_window_icon(" + name + ", " + std::to_string(icon.size) + "), ";
    }
    return text + registering + "true);\n\n}  // namespace\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_window_icon ICON.cpp ICON.png...\n", stderr);
        return 2;
    }
    std::vector<IconFile> icons;
    for (int i = 2; i < argc; ++i) {
        IconFile icon = twin::read_icon_file(argv[i]);
        if (icon.size == 0) {
            std::fprintf(stderr, "make_window_icon: %s is not a square PNG of at most 1024 pixels\n", argv[i]);
            return 1;
        }
        icons.push_back(std::move(icon));
    }
    const std::string text = source_of(icons);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_window_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
