// The mail family (no mail service: fixed answers after the arguments are checked) and
// the install-information family (records in the settings store).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "Platform/SettingsStore.h"
#include "support/PlatformScriptFixture.h"

namespace {

class MailScriptsTest : public test::PlatformScriptFixture {};

struct AnswerCase {
    const char* call;
    const char* answer;
};

TEST_F(MailScriptsTest, EveryFunctionAnswersNothingThereOrDidNotWork) {
    const AnswerCase cases[] = {
        {"MailInit(1, true)", "1, true"},
        {"MailInit()", "none"},
        {"MailBeginSession()", "false"},
        {"MailEndSession()", "false"},
        {"MailSendAllEmails()", "0"},
        {"MailGetContactAddressType(3)", "nil"},
        {"MailGetContactName(3)", "''"},
        {"MailGetContactProps(3)", "nil"},
        {"MailCreateEmail('Console_App')", "0"},
        {"MailCreateEmail('PUBLIC_EMAIL')", "0"},
        {"MailCreateEmail('console_email')", "0"},
        {"MailCreateEmail('console app')", "nil"},
        {"MailCreateEmail('inbox')", "nil"},
        {"MailCreateEmail()", "nil"},
        {"MailSetEmailSubject(0, 'Hi')", "false"},
        {"MailSetEmailText(0, 'Body')", "false"},
        {"MailAddEmailRecipient(0, 4)", "false"},
        {"MailAddEmailFileAttachment(0, 'shot.png')", "false"},
        {"MailAddEmailFileAttachment(0, {})", "false"},
        {"MailCanBeSent(0)", "false"},
        {"MailCheckMailboxEmail('inbox')", "none"},
        {"MailGetNumMailboxEmails('inbox')", "0"},
        {"MailGetNumMailboxEmails('inbox', 'public_email', true)", "0"},
        {"MailGetNumMailboxEmails('elsewhere')", "0"},
        {"MailGetMailboxEmailIDs('mail')", "nil"},
        {"MailGetMailboxEmailIDs()", "nil"},
        {"MailGetMailboxEmailSubject('inbox', 0)", "''"},
        {"MailGetMailboxEmailText('inbox', 0)", "''"},
        {"MailGetMailboxEmailNumAttachments('inbox', 0)", "0"},
        {"MailSaveMailboxEmailAttachmentAs('inbox', 0, 1, 'a.png')", "false"},
        {"MailDeleteMailboxEmail('inbox', 0)", "false"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(MailScriptsTest, MailboxListsAreNewEmptyTables) {
    const AnswerCase cases[] = {
        {"type(MailGetMailboxEmailIDs('OUTBOX'))", "'table'"},
        {"next(MailGetMailboxEmailIDs('OUTBOX'))", "nil"},
        {"next(MailGetMailboxEmailIDs('Inbox', 'nonsense', false))", "nil"},
        {"MailGetMailboxEmailIDs('inbox', 'x') ~= MailGetMailboxEmailIDs('inbox', 'x')", "true"},
        {"next(MailGetAllContactIDs())", "nil"},
        {"MailGetAllContactIDs() ~= MailGetAllContactIDs()", "true"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
}

class InstallScriptsTest : public test::PlatformScriptFixture {
protected:
    void Store(const char* group, const char* name, const std::string& value) {
        ASSERT_TRUE(plat::SettingsStore(SettingsPath()).SetString(group, name, value));
    }
    static std::string SettingsPath() { return plat::SettingsStore::DefaultPath(); }
};

TEST_F(InstallScriptsTest, InstallPathIsTheFolderOfTheStoredLocation) {
    const struct {
        const char* stored;
        const char* answer;
    } cases[] = {
        {"/g/Ep/", "'/g/Ep/'"},
        {"/g/Ep", "'/g/'"},
        {"D:\\Play\\Ep\\", "'D:\\Play\\Ep\\'"},
        {"D:\\Play\\Ep", "'D:\\Play\\'"},
        {"Ep", "nil"}, // no separator
        {"", "nil"},
    };
    for (const auto& c : cases) {
        Store("Ep", "Install Location", c.stored);
        EXPECT_EQ(Answer("InstallGetPath('Ep')"), c.answer) << c.stored;
    }
    EXPECT_EQ(Answer("InstallGetPath('Other')"), "nil") << "no such game";
    EXPECT_EQ(Answer("GetInstallPath('Game.exe')"), "nil") << "no application paths here";
}

TEST_F(InstallScriptsTest, RecordsAreReadFromTheGamesGroupAndTheEmptyNameIsTheMakers) {
    Store("", "Language", "french");
    Store("Ep", "Language", "german");
    Store("Ep", "Manual", "/g/Ep/manual.pdf");
    Store("Ep", "Readme", "/g/Ep/readme.txt");
    Store("Ep", "Uninstaller", "/g/Ep/uninstall");
    const AnswerCase cases[] = {
        {"InstallGetLanguage()", "'french'"},
        {"InstallGetLanguage('')", "'french'"},
        {"InstallGetLanguage({})", "'french'"},
        {"InstallGetLanguage('Ep')", "'german'"},
        {"InstallGetLanguage('ep')", "'german'"}, // group names ignore case
        {"InstallGetManual('Ep')", "'/g/Ep/manual.pdf'"},
        {"InstallGetReadme('Ep')", "'/g/Ep/readme.txt'"},
        {"InstallGetUninstaller('Ep')", "'/g/Ep/uninstall'"},
        {"InstallGetManual()", "nil"},
        {"InstallGetReadme('Nope')", "nil"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    // The platform object is not asked: these are the installer's records.
    EXPECT_TRUE(mpPlatform->mCalls.empty());
}

TEST_F(InstallScriptsTest, AValueOf1024BytesOrMoreReadsAsAbsent) {
    // Longer than the store takes in a write, as an installer's record may be.
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    for (const auto& [length, readable] : {std::pair<size_t, bool>{1023, true}, {1024, false}, {1100, false}}) {
        const std::string value(length, 'r');
        WriteText(SettingsPath(), "#QMSETTINGS 1\n[Ep]\nReadme=" + value + "\n");
        EXPECT_EQ(Answer("InstallGetReadme('Ep')"), readable ? "'" + value + "'" : "nil") << length;
    }
}

} // namespace
