#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/json_file.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

// Every shape of file a reader may meet in a file's place is refused at once with the
// file named: a named pipe would block the game for ever, /dev/zero would read until
// memory runs out, a sparse file would take gigabytes.
TEST(JsonFile, SpecialAndOversizedFilesAreRefusedWithoutReadingThem) {
    const std::string dir = testing_support::TempDir("json-file-shapes");
    const std::string pipe = dir + "/pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir + "/zero.json");
    fs::create_directories(dir + "/folder.json");
    std::ofstream(dir + "/huge.json").close();
    fs::resize_file(dir + "/huge.json", 2ull << 30);  // sparse: no disk used
    std::ofstream(dir + "/over.json").close();
    fs::resize_file(dir + "/over.json", engine::kMaxJsonFileBytes + 1);
    std::ofstream(dir + "/good.json") << R"({"scenes": ["Entry"]})";

    struct Case {
        std::string file;
        engine::ReadFailure failure;
        std::string mention;
    };
    const Case cases[] = {
        {"missing.json", engine::ReadFailure::kMissing, "scene file not found"},
        {"pipe.json", engine::ReadFailure::kNotRegular, "scene file is a named pipe, not a file"},
        {"zero.json", engine::ReadFailure::kNotRegular, "scene file is a device, not a file"},
        {"folder.json", engine::ReadFailure::kNotRegular, "scene file is a folder, not a file"},
        {"huge.json", engine::ReadFailure::kTooBig,
         "larger than " + std::to_string(engine::kMaxJsonFileBytes) + " bytes"},
        {"over.json", engine::ReadFailure::kTooBig, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        std::string text = "left over", error;
        EXPECT_EQ(engine::ReadFileBounded(path, engine::kMaxJsonFileBytes, text, &error, "scene file"), c.failure);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
        nlohmann::json doc;
        EXPECT_FALSE(engine::ReadJsonFile(path, doc, &error, "scene file"));
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    }
    nlohmann::json doc;
    std::string error;
    ASSERT_TRUE(engine::ReadJsonFile(dir + "/good.json", doc, &error)) << error;
    EXPECT_EQ(doc["scenes"][0], "Entry");
}

// The bound counts bytes: a file of exactly the bound reads whole, one byte less than asked is
// refused, and a file with no size of its own (the kernel's) is read to its end.
TEST(JsonFile, TheBoundIsExactAndSizelessFilesReadWhole) {
    const std::string dir = testing_support::TempDir("json-file-bound");
    std::ofstream(dir + "/ten") << "0123456789";
    std::string text, error;
    EXPECT_EQ(engine::ReadFileBounded(dir + "/ten", 10, text, &error), engine::ReadFailure::kNone) << error;
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(engine::ReadFileBounded(dir + "/ten", 9, text, &error), engine::ReadFailure::kTooBig);
    EXPECT_EQ(engine::ReadFileBounded("/proc/self/status", 1 << 20, text, &error), engine::ReadFailure::kNone) << error;
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_EQ(engine::ReadFileBounded("/proc/self/status", 16, text, &error), engine::ReadFailure::kTooBig);
}

}  // namespace
