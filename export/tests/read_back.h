// Reads the tool's pictures back with libpng and giflib, and runs the tool.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using ReadRgb = std::array<std::uint8_t, 3>;

// An indexed picture: colour numbers row by row, and the palette they index.
struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<ReadRgb> palette;
};

// Empty (width 0) when the file is not a readable palette PNG.
Indexed read_png(const std::string& path);

struct Animation {
    int width = 0;
    int height = 0;
    std::vector<ReadRgb> palette;
    // Each frame as shown: drawn over the frames before it.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<int> delays_cs;
    bool loops_for_ever = false;
};

Animation read_gif(const std::string& path);

struct ToolRun {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string out;
    std::string err;
};

// Runs the built twin-export with these arguments, no shell in between.
ToolRun run_tool(const std::vector<std::string>& arguments);

// A new empty folder under /tmp, removed with all it holds at the end.
struct TemporaryFolder {
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    std::set<std::string> names() const;

    std::filesystem::path path;
};

std::string file_contents(const std::string& path);
