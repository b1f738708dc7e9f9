#include "app/QMGMail.h"

QMGMail& QMGMail::Get() {
    static QMGMailWin32 sMail;
    return sMail;
}

QMGMail::~QMGMail() {
    for (auto& [id, contact] : mContacts) delete contact;
    for (auto& [id, email] : mAuthoredEmails) delete email;
    mContacts.clear();
    mAuthoredEmails.clear();
}
