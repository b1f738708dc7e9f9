// The host-system functions: Execute, the registry values, region and language, the two
// digests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/CogwrightHash.h"
#include "app/LuaHost.h"
#include "support/PlatformScriptFixture.h"

namespace {

class HostScriptsTest : public test::PlatformScriptFixture {
protected:
    void TearDown() override {
        SetExecuteUrlOpener(nullptr);
        CogwrightHash::ClearKey();
        PlatformScriptFixture::TearDown();
    }
};

struct AnswerCase {
    const char* call;
    const char* answer;
};

TEST_F(HostScriptsTest, RegistryTextsBecomeTheValuesTheyLookLike) {
    const struct {
        const char* stored;
        const char* answer;
    } cases[] = {
        {"true", "true"},
        {"false", "false"},
        {"True", "'True'"},
        {"42", "42"},
        {"-7", "-7"},
        {"2.5", "2.5"},
        {"-0.5", "-0.5"},
        {"1.0.3", "1"}, // the decimal reading stops at the second point
        {"1-2", "1"},
        {"-", "0"},
        {".", "0"},
        {"", "0"},
        {"99999999999", "2147483647"},
        {"12a", "'12a'"},
        {"1e5", "'1e5'"},
        {" 5", "' 5'"},
    };
    for (const auto& c : cases) {
        mpPlatform->mRegistry[{"Game", "v"}] = c.stored;
        EXPECT_EQ(Answer("RegistryGetValue('Game', 'v')"), c.answer) << '"' << c.stored << '"';
    }
    EXPECT_EQ(Answer("RegistryGetValue('Game', 'missing')"), "0");
    mpPlatform->mRegistry[{"Game", "v"}] = "41";
    EXPECT_EQ(Answer("type(RegistryGetValue('Game', 'v'))"), "'number'");
}

TEST_F(HostScriptsTest, RegistryValuesAreWrittenAsTheirText) {
    const struct {
        const char* value;
        const char* stored;
    } cases[] = {
        {"false", "false"}, {"true", "true"}, {"42", "42"},  {"2.5", "2.5"},
        {"'text'", "text"}, {"nil", ""},      {"{}", ""},    {"-7", "-7"},
    };
    for (const auto& c : cases) {
        mpPlatform->mCalls.clear();
        EXPECT_EQ(Answer(std::string("RegistrySetValue('Game', 'v', ") + c.value + ")"), "none") << c.value;
        ASSERT_EQ(mpPlatform->mCalls.size(), 1u) << c.value;
        EXPECT_EQ(mpPlatform->mCalls[0], std::string("SetRegistryString(Game,v,") + c.stored + ")") << c.value;
    }
    EXPECT_EQ(Answer("RegistrySetValue('Game', 'flag', false)"), "none");
    EXPECT_EQ(Answer("RegistryGetValue('Game', 'flag')"), "false") << "false reads back as the boolean";
}

TEST_F(HostScriptsTest, RegionAndLanguage) {
    EXPECT_EQ(Answer("RegionGetGeo()"), "-1");
    EXPECT_EQ(Answer("RegionGetLocale()"), "-1");
    EXPECT_EQ(Answer("GetUserSystemLanguage()"), "'english'");
    mpPlatform->mLanguage = "french";
    EXPECT_EQ(Answer("GetUserSystemLanguage()"), "'french'");
    mpPlatform->mLanguage = "";
    EXPECT_EQ(Answer("GetUserSystemLanguage()"), "nil");
}

TEST_F(HostScriptsTest, gicIsTheChecksumOfTheFourTextsAsASingleNumber) {
    const AnswerCase cases[] = {
        {"gic('abc', '', '', '')", "891568576"}, // 0x352441C2 rounded to single precision
        {"gic('a', '', '', '')", "-390611392"},
        {"gic('a', 'b', 'c', '')", "891568576"}, // the texts run on without separators
        {"gic('', '', '', 'abc')", "891568576"},
        {"gic('', '', '', '')", "0"},
        {"gic()", "0"},
        {"gic('abc', {}, nil, true)", "891568576"}, // non-texts read as empty
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
}

constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST_F(HostScriptsTest, CogwrightDigestIsKeyedWithTheKeysCharacterCodes) {
    ASSERT_TRUE(CogwrightHash::SetKeyText(kTestKey, 64));
    EXPECT_EQ(Answer("CogwrightHashString('hello')"),
              "'ee77e5eeb5357a2c224c65bbd8251cca360ee28fcc0d922581c3020b721fb1e8'");
    EXPECT_EQ(Answer("CogwrightHashString('')"),
              "'081247dc68bb7fafbf13220013a0ab71db8b628d679161f87b5e5bd9e19b1494'");
    // The text ends at its first zero byte.
    EXPECT_EQ(Answer("CogwrightHashString('hello\\0world')"), Answer("CogwrightHashString('hello')"));
    EXPECT_EQ(Answer("CogwrightHashString()"), Answer("CogwrightHashString('')"));
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(HostScriptsTest, CogwrightKeyTextsOtherThan64LowercaseHexDigitsAreRefused) {
    const std::string good = kTestKey;
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {good, true},
        {"  " + good.substr(0, 32) + "\n" + good.substr(32) + "\n", true}, // whitespace anywhere
        {good.substr(1), false},                                          // 63
        {good + "0", false},                                              // 65
        {"0123456789ABCDEF" + good.substr(16), false},                    // upper case
        {"g" + good.substr(1), false},
        {"", false},
    };
    for (const auto& c : cases) {
        CogwrightHash::ClearKey();
        EXPECT_EQ(CogwrightHash::SetKeyText(c.text.data(), c.text.size()), c.accepted) << c.text;
    }
    ASSERT_TRUE(CogwrightHash::SetKeyText(kTestKey, 64));
    EXPECT_FALSE(CogwrightHash::SetKeyText("abc", 3));
    EXPECT_TRUE(CogwrightHash::HasKey()) << "a refused text keeps the old key";
}

TEST_F(HostScriptsTest, WithoutAKeyTheDigestIsEmptyAndReportedOnce) {
    CogwrightHash::ClearKey();
    // The working folder here has no key file.
    EXPECT_EQ(Answer("CogwrightHashString('hello')"), "''");
    EXPECT_EQ(Answer("CogwrightHashString('again')"), "''");
    const std::vector<std::string> errors = Lines("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("CogwrightHashString"), std::string::npos);
    EXPECT_EQ(errors[0].find("0123"), std::string::npos);
}

TEST_F(HostScriptsTest, TheKeyFileOfTheWorkingFolderIsReadAtTheFirstRequest) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directory(Path("game"));
    WriteText(Path("game/cogwright.key"), std::string(kTestKey) + "\n");
    std::filesystem::current_path(Path("game"));
    CogwrightHash::ClearKey();
    const std::string answer = Answer("CogwrightHashString('hello')");
    std::filesystem::current_path(before);
    EXPECT_EQ(answer, "'ee77e5eeb5357a2c224c65bbd8251cca360ee28fcc0d922581c3020b721fb1e8'");

    WriteText(Path("bad.key"), "not a key");
    CogwrightHash::ClearKey();
    EXPECT_FALSE(CogwrightHash::LoadKeyFile(Path("bad.key").c_str()));
    EXPECT_FALSE(CogwrightHash::LoadKeyFile(Path("absent.key").c_str()));
}

TEST_F(HostScriptsTest, ShowCommandNamesMatchExactly) {
    const std::pair<const char*, int32_t> cases[] = {
        {"SW_HIDE", 0},           {"SW_MAXIMIZE", 3},     {"SW_MINIMIZE", 6},       {"SW_RESTORE", 9},
        {"SW_SHOW", 5},           {"SW_SHOWDEFAULT", 10}, {"SW_SHOWMAXIMIZED", 3},  {"SW_SHOWMINIMIZED", 2},
        {"SW_SHOWMINNOACTIVE", 7}, {"SW_SHOWNA", 8},      {"SW_SHOWNOACTIVATE", 4}, {"sw_hide", 1},
        {"SW_SHOWNORMAL", 1},     {"", 1},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(ExecuteShowCommand(name), value) << name;
}

TEST_F(HostScriptsTest, ExecuteOpensOnlyWebPages) {
    std::vector<std::pair<std::string, int32_t>> opened;
    bool handedOver = true;
    SetExecuteUrlOpener([&](const String& url, int32_t show) {
        opened.emplace_back(url, show);
        return handedOver;
    });
    const struct {
        const char* call;
        const char* answer;
        int32_t show; // -1: the opener is not called
    } cases[] = {
        {"Execute('https://example.com/')", "42", 1},
        {"Execute('http://example.com/a?b=c', 'ignored')", "42", 1},
        {"Execute('https://example.com/', '', 'open', '', 'SW_SHOWMAXIMIZED')", "42", 3},
        {"Execute('https://example.com/', '', 'OPEN', '', 'sw_hide')", "42", 1},
        {"Execute('https://example.com/', nil, nil, nil, 'SW_HIDE')", "42", 0},
        {"Execute('https://example.com/', '', '', '', 7)", "42", 1},
        {"Execute('https://example.com/', '', 'print')", "-1", -1},
        {"Execute('notepad.exe')", "-1", -1},
        {"Execute('/bin/sh', '-c reboot')", "-1", -1},
        {"Execute('file:///etc/passwd')", "-1", -1},
        {"Execute('https://example.com/a b')", "-1", -1},
        {"Execute('')", "-1", -1},
        {"Execute()", "-1", -1},
    };
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(Answer(c.call), c.answer) << c.call;
        if (c.show < 0) {
            EXPECT_TRUE(opened.empty()) << c.call;
        } else {
            ASSERT_EQ(opened.size(), 1u) << c.call;
            EXPECT_EQ(opened[0].second, c.show) << c.call;
        }
    }
    handedOver = false;
    EXPECT_EQ(Answer("Execute('https://example.com/')"), "-1") << "a failed opening is the failure value";
}

} // namespace
