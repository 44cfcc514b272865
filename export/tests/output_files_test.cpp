// A file is written whole or not at all, also when the write fails or the
// user interrupts it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "atomic_file.h"
#include "read_back.h"



namespace {

class AtomicFile : public ::testing::Test {
protected:
    std::string contents() const { return file_contents(target); }
    std::size_t file_count() const { return folder.names().size(); }

    TemporaryFolder folder;
    std::string target = folder.file("picture.png");
};

// Writes the text to the temporary file by name, as the picture writers do.
FileWriter writing(const char* text, bool succeeds = true) {
    return [=](const std::string& temporary, std::string& why) {
        std::ofstream(temporary, std::ios::binary) << text;
        if (!succeeds) why = "the encoder gave up";
        return succeeds;
    };
}

TEST_F(AtomicFile, ReplacesTheTargetOnlyWhenComplete) {
    std::string error;
    ASSERT_TRUE(write_atomically(target, writing("old"), error));
    EXPECT_FALSE(write_atomically(target, writing("half of the new", false), error));
    EXPECT_EQ(error, "cannot write " + target + ": the encoder gave up");
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(file_count(), 1u);

    ASSERT_TRUE(write_atomically(target, writing("new"), error));
    EXPECT_EQ(contents(), "new");
    EXPECT_EQ(file_count(), 1u);
}

TEST_F(AtomicFile, NewFilesAreReadableByOthersAsUsual) {
    std::string error;
    ASSERT_TRUE(write_atomically(target, writing("x"), error));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(target).permissions()), 0666 & ~mask);
}

TEST_F(AtomicFile, InterruptMidWriteLeavesNoFileBehind) {
    EXPECT_EXIT(
        {
            remove_temporary_file_on_signals();
            std::string error;
            write_atomically(target, [](const std::string& temporary, std::string&) {
                std::ofstream(temporary, std::ios::binary) << "half";
                std::raise(SIGINT);
                return true;
            }, error);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(file_count(), 0u);
}

}  // namespace
