#pragma once
// The platform mail service: the user's contacts, e-mails being written and a mailbox.
// This system has no mail service, so the one service object (QMGMail::Get, a
// QMGMailWin32) is inert: every query answers nothing, no, 0, -1 or null, and the mail
// script functions answer without asking it.
#include <cstdint>
#include <map>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/UID.h"

class QMGContact : public UID::Owner {
public:
    QMGContact() = default;
    virtual ~QMGContact() = default;
    virtual String GetName() = 0;

    int32_t mState = 0;
};

class QMGAuthoredEmail : public UID::Owner {
public:
    explicit QMGAuthoredEmail(int32_t kind) : mKind(kind) {}
    virtual ~QMGAuthoredEmail() = default;
    virtual void SetSubject(const String& subject) = 0;
    virtual void SetBody(const String& body) = 0;
    virtual bool AddRecipient(const String& address) = 0;
    // The attachment is let go of whatever the answer.
    virtual bool AddAttachment(const Symbol& resource) = 0;
    virtual bool AddContactRecipient(int32_t contactId) = 0;
    virtual bool CanSend() { return true; }
    virtual bool Send() = 0;

    int32_t mKind;
};

class QMGMailboxEmail : public UID::Owner {
public:
    virtual ~QMGMailboxEmail() = default;
    virtual String GetSender() = 0;
    virtual String GetSubject() = 0;
    virtual int32_t GetAttachmentCount() = 0;
    virtual bool GetAttachmentName(int32_t index, String& out) = 0;
};

class QMGMail : public UID::Generator {
public:
    // The one service of this system.
    static QMGMail& Get();

    QMGMail() = default;
    QMGMail(const QMGMail&) = delete;
    QMGMail& operator=(const QMGMail&) = delete;
    // Deletes every contact and every authored e-mail it holds.
    virtual ~QMGMail();

    virtual void Initialize() {}
    // Called at engine shutdown.
    virtual void Shutdown() {}
    virtual bool IsAvailable() { return false; }
    virtual bool IsContactListAvailable() { return false; }
    virtual int32_t GetContactCount() = 0;
    // The id of a new e-mail; -1 for none.
    virtual int32_t CreateAuthoredEmail(int32_t kind) = 0;
    virtual bool SendAuthoredEmail(int32_t id) = 0;
    virtual int32_t GetMailboxEmailCount(const String&, int32_t, int32_t) { return 0; }
    virtual Ptr<QMGMailboxEmail> GetMailboxEmail(const String&, int32_t, int32_t) { return nullptr; }
    virtual Ptr<QMGContact> GetContact(int32_t index, bool refresh) = 0;
    virtual bool DeleteMailboxEmail(const String& mailbox, int32_t index) = 0;
    virtual void Update() = 0;

    // The 16-bit state word, 0 from the start.
    uint16_t GetState() const { return mState; }

protected:
    std::map<int32_t, QMGContact*> mContacts;
    std::map<int32_t, QMGAuthoredEmail*> mAuthoredEmails;
    uint16_t mState = 0;
};

class QMGContactWin32 final : public QMGContact {
public:
    String GetName() override { return String(); }
};

class QMGAuthoredEmailWin32 final : public QMGAuthoredEmail {
public:
    using QMGAuthoredEmail::QMGAuthoredEmail;
    void SetSubject(const String&) override {}
    void SetBody(const String&) override {}
    bool AddRecipient(const String&) override { return false; }
    bool AddAttachment(const Symbol&) override { return false; }
    bool AddContactRecipient(int32_t) override { return false; }
    bool Send() override { return false; }
};

class QMGMailboxEmailWin32 final : public QMGMailboxEmail {
public:
    String GetSender() override { return String(); }
    String GetSubject() override { return String(); }
    int32_t GetAttachmentCount() override { return 0; }
    bool GetAttachmentName(int32_t, String&) override { return false; }
};

class QMGMailWin32 final : public QMGMail {
public:
    void Initialize() override {}
    void Shutdown() override {}
    bool IsAvailable() override { return false; }
    bool IsContactListAvailable() override { return false; }
    int32_t GetContactCount() override { return 0; }
    int32_t CreateAuthoredEmail(int32_t) override { return UID::Generator::InvalidID(); }
    bool SendAuthoredEmail(int32_t) override { return false; }
    int32_t GetMailboxEmailCount(const String&, int32_t, int32_t) override { return 0; }
    Ptr<QMGMailboxEmail> GetMailboxEmail(const String&, int32_t, int32_t) override { return nullptr; }
    Ptr<QMGContact> GetContact(int32_t, bool) override { return nullptr; }
    bool DeleteMailboxEmail(const String&, int32_t) override { return false; }
    void Update() override {}
};
