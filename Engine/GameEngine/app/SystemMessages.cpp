#include "app/SystemMessages.h"

#include <algorithm>
#include <cstring>

namespace {

struct PendingQueue {
    UID::Generator ids;
    std::map<int32_t, PendingSystemMessages::Handler> handlers;
    std::vector<int32_t> pending;
    // The index being served; -1 outside ServePending.
    std::ptrdiff_t serving = -1;
};

PendingQueue& Queue() {
    static PendingQueue queue;
    return queue;
}

char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

namespace PendingSystemMessages {

int32_t Add(Handler handler) {
    PendingQueue& q = Queue();
    const int32_t id = q.ids.GetNextUniqueID(true);
    q.pending.push_back(id);
    q.handlers[id] = std::move(handler);
    return id;
}

void Cancel(int32_t id) {
    PendingQueue& q = Queue();
    // Ids removed at or before the one being served shift the walk back, so a handler
    // that cancels a message already served does not make the service skip the next.
    std::ptrdiff_t removedBehind = 0;
    std::vector<int32_t> kept;
    kept.reserve(q.pending.size());
    for (size_t i = 0; i < q.pending.size(); ++i) {
        if (q.pending[i] != id)
            kept.push_back(q.pending[i]);
        else if (std::ptrdiff_t(i) <= q.serving)
            ++removedBehind;
    }
    q.pending.swap(kept);
    q.serving -= removedBehind;
}

void ServePending() {
    PendingQueue& q = Queue();
    // Index walk: a handler may add messages, which are served in this pass.
    for (q.serving = 0; q.serving < std::ptrdiff_t(q.pending.size()); ++q.serving) {
        auto it = q.handlers.find(q.pending[size_t(q.serving)]);
        if (it == q.handlers.end() || !it->second)
            continue;
        // A copy, so a handler that adds a message cannot move the one running.
        Handler handler = it->second;
        handler();
    }
    q.serving = -1;
    q.pending.clear();
    q.handlers.clear();
}

int32_t GetPendingCount() { return static_cast<int32_t>(Queue().pending.size()); }

} // namespace PendingSystemMessages

SystemMessageBase::~SystemMessageBase() {
    for (auto& entry : mTexts)
        delete[] entry.second;
}

void SystemMessageBase::SetText(const char* text) { SetSlotText(kMainTextSlot, text); }
const char* SystemMessageBase::GetText() const { return GetSlotText(kMainTextSlot); }
void SystemMessageBase::ClearText() { SetSlotText(kMainTextSlot, nullptr); }

void SystemMessageBase::SetSlotText(int32_t slot, const char* text) {
    auto it = mTexts.find(slot);
    if (it != mTexts.end()) {
        delete[] it->second;
        mTexts.erase(it);
    }
    if (text)
        mTexts[slot] = CopyText(text);
}

const char* SystemMessageBase::GetSlotText(int32_t slot) const {
    auto it = mTexts.find(slot);
    return it == mTexts.end() ? nullptr : it->second;
}

SystemMessageCollectionBase::~SystemMessageCollectionBase() {
    for (auto& entry : mMessages)
        delete entry.second;
}

SystemMessageBase* SystemMessageCollectionBase::Get(int32_t id) const {
    auto it = mMessages.find(id);
    return it == mMessages.end() ? nullptr : it->second;
}

SystemMessageBase* SystemMessageCollectionBase::GetOrCreate(int32_t id) {
    if (SystemMessageBase* existing = Get(id))
        return existing;
    SystemMessageBase* made = CreateMessage();
    if (!made)
        return nullptr;
    made->SetID(id);
    mMessages[id] = made;
    return made;
}

int32_t SystemMessageCollectionBase::Show(int32_t id) {
    for (size_t i = 0; i < mShown.size(); ++i)
        if (mShown[i] == id)
            return static_cast<int32_t>(i);
    while (!mShown.empty()) {
        if (SystemMessageBase* shown = Get(mShown.front()))
            shown->Close();
        mShown.erase(mShown.begin());
    }
    mShown.push_back(id);
    return 0;
}

int32_t SystemMessageCollectionBase::FirstShown() const { return mShown.empty() ? -1 : mShown.front(); }

void SystemMessageCollectionBase::ClearTexts() {
    for (auto& entry : mMessages)
        entry.second->ClearText();
}
