#pragma once
// The synchronised file systems' registry over a scratch user-data folder, the loopback
// server, the default thread pool and a script state recording completion calls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/ThreadPool.h"
#include "online/HttpManager.h"
#include "online/SyncFsManager.h"
#include "online/support/HttpDigestText.h"
#include "online/support/HttpTestHost.h"
#include "script/LuaCallback.h"
#include "script/support/ScriptFixture.h"
#include "support/LoopbackHttpServer.h"

namespace test {

class SyncFsManagerFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        mUser = Path("user") + "/";
        mHost.userDataPath = mUser;
        ASSERT_TRUE(ThreadPool::CreateDefault());
        HttpManager::Create(&mHost);
        Start();
        ASSERT_TRUE(Run("done = {} function Done(ok) done[#done + 1] = tostring(ok) end"));
    }
    void TearDown() override {
        Registry().Reset();
        Registry().Update(); // drops what is still pending
        Registry().Reset();
        ThreadPool::DestroyDefault();
        HttpManager::Shutdown();
        HttpSetDownloadProgress(String(), 0, 0);
        ClearPostedLuaCallbacks();
        ScriptFixture::TearDown();
    }
    static SyncFs::Manager& Registry() { return SyncFs::Manager::Get(); }

    static std::string SyncFsHexOf(const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    // A manifest listing name -> bytes, each served by /hex/ (or the given route).
    std::string ManifestOf(const std::map<std::string, std::string>& files, const std::string& route = "") {
        std::string text = R"({"fsk":"k","objects":[)";
        bool first = true;
        for (const auto& [name, bytes] : files) {
            text += std::string(first ? "" : ",") + R"({"name":")" + name + R"(","md5":")" + HttpMd5Text(bytes) +
                    R"(","content-length":)" + std::to_string(bytes.size()) + R"(,"url":")" +
                    mServer.Url(route.empty() ? "/hex/" + SyncFsHexOf(bytes) : route) + R"("})";
            first = false;
        }
        return text + "]}";
    }
    // Every system's manifest request gets this text, with the ETag "T<name>.json".
    void ServeManifest(const std::string& text) {
        mHost.syncUrl = mServer.Url("/hex/" + SyncFsHexOf(text) + "?etag=T");
    }
    // Frames (registry update, then posted script calls) until the completion count is
    // reached or the wait is plainly stuck.
    bool PumpUntilDone(size_t count) {
        for (int i = 0; i < 3000; ++i) {
            Registry().Update();
            ScriptManager::Update();
            if (DoneCount() >= count && !Registry().IsBusy()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    size_t DoneCount() {
        EXPECT_TRUE(Run("_count = #done"));
        return size_t(std::stoul(Global("_count")));
    }
    std::string DoneText() {
        EXPECT_TRUE(Run("_joined = table.concat(done, ',')"));
        return Global("_joined");
    }
    // Targets of the manifest requests so far (those ending in ".json").
    std::vector<LoopbackHttpRequest> ManifestRequests() {
        std::vector<LoopbackHttpRequest> out;
        for (const LoopbackHttpRequest& r : mServer.Requests())
            if (r.target.size() > 5 && r.target.compare(r.target.size() - 5, 5, ".json") == 0) out.push_back(r);
        return out;
    }
    static std::string IfNoneMatch(const LoopbackHttpRequest& request) {
        for (const std::string& line : request.headerLines)
            if (line.rfind("If-None-Match: ", 0) == 0) return line.substr(15);
        return "";
    }
    static std::map<std::string, std::string> FilesIn(const std::string& folder) {
        std::map<std::string, std::string> files;
        if (!std::filesystem::exists(folder)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadText(entry.path().string());
        return files;
    }
    bool WaitForRequestTo(const std::string& target) {
        for (int i = 0; i < 3000; ++i) {
            for (const LoopbackHttpRequest& r : mServer.Requests())
                if (r.target == target) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::string mUser;
    HttpTestHost mHost;
    LoopbackHttpServer mServer;
};

} // namespace test
