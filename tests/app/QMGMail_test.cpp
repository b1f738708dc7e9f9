#include <gtest/gtest.h>

#include "app/QMGMail.h"

namespace {

TEST(QMGMail, ServiceAnswersNothing) {
    QMGMail& mail = QMGMail::Get();
    EXPECT_EQ(&mail, &QMGMail::Get());
    mail.Initialize();
    EXPECT_FALSE(mail.IsAvailable());
    EXPECT_FALSE(mail.IsContactListAvailable());
    EXPECT_EQ(mail.GetContactCount(), 0);
    EXPECT_EQ(mail.CreateAuthoredEmail(1), -1);
    EXPECT_FALSE(mail.SendAuthoredEmail(1));
    EXPECT_EQ(mail.GetMailboxEmailCount("Inbox", 0, 10), 0);
    EXPECT_EQ(mail.GetMailboxEmail("Inbox", 0, 0), nullptr);
    EXPECT_EQ(mail.GetContact(0, true), nullptr);
    EXPECT_FALSE(mail.DeleteMailboxEmail("Inbox", 0));
    EXPECT_EQ(mail.GetState(), 0);
    mail.Update();
    mail.Shutdown();

    QMGContactWin32 contact;
    EXPECT_EQ(contact.GetName(), "");
    QMGAuthoredEmailWin32 email(3);
    EXPECT_EQ(email.mKind, 3);
    EXPECT_FALSE(email.AddRecipient("someone@example.com"));
    EXPECT_FALSE(email.AddAttachment(Symbol("save.save")));
    EXPECT_FALSE(email.AddContactRecipient(1));
    EXPECT_TRUE(email.CanSend());
    EXPECT_FALSE(email.Send());
    QMGMailboxEmailWin32 received;
    EXPECT_EQ(received.GetSubject(), "");
    EXPECT_EQ(received.GetAttachmentCount(), 0);
    String name = "kept";
    EXPECT_FALSE(received.GetAttachmentName(0, name));
    EXPECT_EQ(name, "kept");
}

// A service with contacts and e-mails frees them all when it goes (the leak checker sees
// any it keeps).
TEST(QMGMail, DestroyingTheServiceDeletesWhatItHolds) {
    struct Holding : QMGMail {
        int32_t GetContactCount() override { return static_cast<int32_t>(mContacts.size()); }
        int32_t CreateAuthoredEmail(int32_t kind) override {
            auto* email = new QMGAuthoredEmailWin32(kind);
            email->SetUniqueID(GetNextUniqueID(true));
            mAuthoredEmails[email->GetUniqueID()] = email;
            return email->GetUniqueID();
        }
        bool SendAuthoredEmail(int32_t) override { return false; }
        Ptr<QMGContact> GetContact(int32_t, bool) override { return nullptr; }
        bool DeleteMailboxEmail(const String&, int32_t) override { return false; }
        void Update() override { mContacts[static_cast<int32_t>(mContacts.size())] = new QMGContactWin32; }
    };
    Holding mail;
    mail.Update();
    mail.Update();
    EXPECT_EQ(mail.GetContactCount(), 2);
    EXPECT_EQ(mail.CreateAuthoredEmail(0), 1);
    EXPECT_EQ(mail.CreateAuthoredEmail(0), 2);
}

} // namespace
