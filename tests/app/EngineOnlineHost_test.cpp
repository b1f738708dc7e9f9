// The program's online host behind the web requests: the store platform in the platform
// header and the preferences read when a request is made, against the loopback servers.
#include <gtest/gtest.h>

#include <string>

#include "app/EngineOnlineServices.h"
#include "app/EnginePreferences.h"
#include "app/GameEngine.h"
#include "app/Platform_PC.h"
#include "app/SteamStoreLayer.h"
#include "core/MainThread.h"
#include "online/HttpAsyncRequest.h"
#include "online/HttpManager.h"
#include "script/support/ScriptCacheFixture.h"
#include "support/FakeStoreApis.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"

namespace {

class EngineOnlineHostTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        GameEngine::ResetForTest();
        GameEngine::SetExecutablePath(Path("games/Adventure/GameEngine").c_str());
        EngineSubsystems::Get().preferences = &mPrefs;
        mPrefs.Create();
        SetMainThread(); // as engine initialisation does
        Platform::Create();
        mOnline.CreateHttp();
    }
    void TearDown() override {
        mOnline.DestroyHttp();
        EXPECT_EQ(HttpManager::Get(), nullptr);
        Platform::Destroy();
        InstallSteamLayer(nullptr);
        mSteam.Shutdown();
        mPrefs.Release();
        EngineSubsystems::RestoreDefaults();
        GameEngine::ResetForTest();
        ScriptCacheFixture::TearDown();
    }
    // Makes a request on the main thread and runs it; the response.
    static HttpResponse EngineOnlineFetch(const std::string& url) {
        HttpRequest request(String(url), eHttpMethod_Get, String(), 30, nullptr);
        HttpPerformRequest(request);
        return request.mResponse;
    }
    static bool EngineOnlineSent(const HttpResponse& echo, const std::string& line) {
        return echo.mBody.find("\n" + line + "\n") != std::string::npos;
    }

    EnginePreferences mPrefs;
    EngineOnlineServices mOnline;
    test::FakeSteamApi mSteamApi;
    SteamStoreLayer mSteam{mSteamApi};
    test::LoopbackHttpServer mServer;
};

} // namespace

TEST_F(EngineOnlineHostTest, HeadersNameTheStoreAndTheProject) {
    PropertySet* prefs = GameEngine::GetPreferences();
    ASSERT_NE(prefs, nullptr);
    prefs->SetKeyValue(Symbol("Project Name"), String("Quill Mark"), true);
    HttpResponse plain = EngineOnlineFetch(mServer.Url("/echo"));
    EXPECT_TRUE(plain.mError.empty()) << plain.mError;
    EXPECT_TRUE(EngineOnlineSent(plain, "X-QMG-platform: pc")) << plain.mBody;
    EXPECT_TRUE(EngineOnlineSent(plain, "X-QMG-game: quill mark")) << plain.mBody;
    EXPECT_TRUE(EngineOnlineSent(plain, "X-QMG-machineId: " + std::string(Platform::Get()->GetMachineID())));

    InstallSteamLayer(&mSteam);
    static_cast<Platform_PC*>(Platform::Get())->StartExternalPlatforms();
    mSteam.Update();
    ASSERT_TRUE(mSteam.IsActive());
    HttpResponse steam = EngineOnlineFetch(mServer.Url("/echo"));
    EXPECT_TRUE(EngineOnlineSent(steam, "X-QMG-platform: pc-steam")) << steam.mBody;
}

TEST_F(EngineOnlineHostTest, TheExtraCaFilePreferenceIsTrustedByTransfers) {
    test::LoopbackTlsAuthority authority("Preference Test CA");
    ASSERT_TRUE(authority.WritePem(Path("extra.pem")));
    test::LoopbackTlsServer server(authority);
    EXPECT_EQ(EngineOnlineFetch(server.Url("/")).mError, "FetchString Curl Error Code: 60");
    GameEngine::GetPreferences()->SetKeyValue(Symbol("Http Extra CA File"), String(Path("extra.pem")), true);
    const HttpResponse trusted = EngineOnlineFetch(server.Url("/"));
    EXPECT_EQ(trusted.mError, "");
    EXPECT_EQ(trusted.mBody, "secure");
}
