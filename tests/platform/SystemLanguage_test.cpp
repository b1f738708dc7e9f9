#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/SystemLanguage.h"

using namespace plat;

TEST(SystemLanguage, PrecedenceAndParsing) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR", "it_IT", "de"},
        {nullptr, "fr_FR.UTF-8", "it_IT", "fr"},
        {"", "fr_FR", "it_IT", "fr"},  // empty counts as unset
        {nullptr, nullptr, "it_IT.UTF-8", "it"},
        {"", "", "es", "es"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
        {"C", "de_DE", "fr_FR", ""},  // the first set one decides alone
        {"POSIX", nullptr, "de", ""},
        {"C.UTF-8", nullptr, nullptr, ""},
        {"DE_de", nullptr, nullptr, "de"},
        {"sr@latin", nullptr, nullptr, "sr"},
        {"ast_ES", nullptr, nullptr, "ast"},
        {"pt-BR", nullptr, nullptr, "pt"},
        {"x", nullptr, nullptr, ""},
        {"english", nullptr, nullptr, ""},
        {"de1_DE", nullptr, nullptr, ""},
        {"/etc/passwd", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "(null)") + " | " +
                     (c.lcMessages ? c.lcMessages : "(null)") + " | " + (c.lang ? c.lang : "(null)"));
        EXPECT_EQ(LanguageCodeFrom(c.lcAll, c.lcMessages, c.lang), c.code);
    }
}

TEST(SystemLanguage, ReadsTheEnvironment) {
    struct Restore {
        std::string saved[3];
        bool had[3];
        const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        Restore() {
            for (int i = 0; i < 3; ++i) {
                const char* v = std::getenv(names[i]);
                had[i] = v != nullptr;
                saved[i] = v ? v : "";
            }
        }
        ~Restore() {
            for (int i = 0; i < 3; ++i)
                had[i] ? ::setenv(names[i], saved[i].c_str(), 1) : ::unsetenv(names[i]);
        }
    } restore;
    ::unsetenv("LC_ALL");
    ::setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(SystemLanguageCode(), "fr");
    ::setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(SystemLanguageCode(), "it");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    EXPECT_EQ(SystemLanguageCode(), "de");
}
