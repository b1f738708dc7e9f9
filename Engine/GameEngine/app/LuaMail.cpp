#include "app/LuaMail.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "script/ScriptFixedAnswers.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// The two vocabularies scripts name mailboxes and addresses with, case ignored; -1 for
// any other text.
int MailboxOf(const String& text) {
    if (text.IsEqualNoCase("inbox")) return 0;
    if (text.IsEqualNoCase("outbox")) return 1;
    return -1;
}

int AddressTypeOf(const String& text) {
    if (text.IsEqualNoCase("public_email")) return 0;
    if (text.IsEqualNoCase("console_email")) return 1;
    if (text.IsEqualNoCase("console_app")) return 2;
    return -1;
}

// Leaves its arguments as its results.
int luaMailInit(lua_State* L) { return lua_gettop(L); }

int luaMailCreateEmail(lua_State* L) {
    const int type = AddressTypeOf(ScriptArgToString(L, 1));
    lua_settop(L, 0);
    if (type >= 0) lua_pushinteger(L, 0); // the id of an e-mail that is never sent
    else lua_pushnil(L);
    return 1;
}

int luaMailCheckMailboxEmail(lua_State* L) {
    (void)MailboxOf(ScriptArgToString(L, 1));
    lua_settop(L, 0);
    return 0;
}

// Whether the arguments name a mailbox. With three arguments the flag is read, then the
// address type; with two only the address type; it changes no answer.
bool ReadMailboxQuery(lua_State* L) {
    const int n = lua_gettop(L);
    const bool isMailbox = MailboxOf(ScriptArgToString(L, 1)) >= 0;
    if (n == 3) (void)ScriptArgToBool(L, 3);
    const String addressType = n == 2 || n == 3 ? ScriptArgToString(L, 2) : String();
    if (isMailbox) (void)AddressTypeOf(addressType);
    return isMailbox;
}

int luaMailGetNumMailboxEmails(lua_State* L) {
    ReadMailboxQuery(L);
    return ScriptAnswerZero(L);
}

int luaMailGetMailboxEmailIDs(lua_State* L) {
    return ReadMailboxQuery(L) ? ScriptAnswerEmptyTable(L) : ScriptAnswerNil(L);
}

constexpr ScriptFunctionEntry kMailFunctions[] = {
    {"MailInit", &luaMailInit},
    {"MailBeginSession", &ScriptAnswerFalse},
    {"MailEndSession", &ScriptAnswerFalse},
    {"MailSendAllEmails", &ScriptAnswerZero},
    {"MailGetContactAddressType", &ScriptAnswerNil},
    {"MailGetContactName", &ScriptAnswerEmptyString},
    {"MailGetContactProps", &ScriptAnswerNil},
    {"MailGetAllContactIDs", &ScriptAnswerEmptyTable},
    {"MailCreateEmail", &luaMailCreateEmail},
    {"MailSetEmailSubject", &ScriptAnswerFalse},
    {"MailSetEmailText", &ScriptAnswerFalse},
    {"MailAddEmailRecipient", &ScriptAnswerFalse},
    // The file (a name or a resource) is attached nowhere, so it is not even looked up.
    {"MailAddEmailFileAttachment", &ScriptAnswerFalse},
    {"MailCanBeSent", &ScriptAnswerFalse},
    {"MailCheckMailboxEmail", &luaMailCheckMailboxEmail},
    {"MailGetNumMailboxEmails", &luaMailGetNumMailboxEmails},
    {"MailGetMailboxEmailIDs", &luaMailGetMailboxEmailIDs},
    {"MailGetMailboxEmailSubject", &ScriptAnswerEmptyString},
    {"MailGetMailboxEmailText", &ScriptAnswerEmptyString},
    {"MailGetMailboxEmailNumAttachments", &ScriptAnswerZero},
    {"MailSaveMailboxEmailAttachmentAs", &ScriptAnswerFalse},
    {"MailDeleteMailboxEmail", &ScriptAnswerFalse},
};

} // namespace

void AddMailScriptFunctions() { AddScriptFunctions(kFamilyMail, kMailFunctions, std::size(kMailFunctions)); }
