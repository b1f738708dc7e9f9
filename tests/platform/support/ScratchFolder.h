#pragma once
// A fresh folder per test, removed afterwards, with HOME, TMPDIR and the XDG
// variables pointed into it so nothing touches the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test {

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ge-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mRoot = pattern;
        for (const char* sub : {"home", "tmp", "config", "data", "runtime"})
            std::filesystem::create_directory(mRoot + "/" + sub);
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            mSaved.emplace_back(v != nullptr, v ? v : "");
        }
        ::setenv("HOME", (mRoot + "/home").c_str(), 1);
        ::setenv("TMPDIR", (mRoot + "/tmp").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (mRoot + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mRoot + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (mRoot + "/runtime").c_str(), 1);
    }
    void TearDown() override {
        for (size_t i = 0; i < mSaved.size(); ++i) {
            if (mSaved[i].first)
                ::setenv(kVariables[i], mSaved[i].second.c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        std::error_code ec;
        // Read-only entries do not stop removal: only the folder's bits matter.
        std::filesystem::remove_all(mRoot, ec);
    }

    std::string Path(const std::string& rest) const { return mRoot + "/" + rest; }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mRoot;

private:
    static constexpr const char* kVariables[] = {"HOME", "TMPDIR", "XDG_CONFIG_HOME",
                                                 "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<bool, std::string>> mSaved;
};

}  // namespace test
