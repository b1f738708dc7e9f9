#pragma once
// System messages: notices of the platform layer whose handlers must run on the main
// thread at the end of a frame. One queue of pending messages served once per frame, and
// the two abstract bases that platform messages and message collections derive from.
// Nothing on this system raises one yet. Main thread only; no lock.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/UID.h"

namespace PendingSystemMessages {

using Handler = std::function<void()>;

// Queues handler under the next id and returns the id.
int32_t Add(Handler handler);
// Removes every queued occurrence of id; its handler is dropped at the next service.
void Cancel(int32_t id);
// Runs the handler of every queued id in order, including ids queued by the handlers
// themselves; then empties the queue and the handlers.
void ServePending();
// Ids still to serve.
int32_t GetPendingCount();

} // namespace PendingSystemMessages

class SystemMessageBase {
public:
    static constexpr int32_t kMainTextSlot = 999999;

    SystemMessageBase() = default;
    SystemMessageBase(int32_t id, int32_t value, float delay, bool flag)
        : mID(id), mValue(value), mDelay(delay), mFlag(flag) {}
    SystemMessageBase(const SystemMessageBase&) = delete;
    SystemMessageBase& operator=(const SystemMessageBase&) = delete;
    virtual ~SystemMessageBase();

    virtual void Open() = 0;
    virtual void Update() = 0;
    virtual bool IsOpen() = 0;
    // Told when another message is shown in its place.
    virtual void Close() = 0;
    virtual void OnResult(int32_t result) = 0;

    // Copies text (null clears) into the main-text slot.
    void SetText(const char* text);
    // Null when none.
    const char* GetText() const;
    void ClearText();
    // Copies text (null clears) into any slot.
    void SetSlotText(int32_t slot, const char* text);
    const char* GetSlotText(int32_t slot) const;

    int32_t GetID() const { return mID; }
    void SetID(int32_t id) { mID = id; }
    int32_t GetValue() const { return mValue; }
    float GetDelay() const { return mDelay; }
    bool GetFlag() const { return mFlag; }

private:
    std::map<int32_t, char*> mTexts;
    int32_t mID = -1;
    int32_t mValue = 1;
    float mDelay = 5.0f;
    bool mFlag = true;
};

class SystemMessageCollectionBase {
public:
    SystemMessageCollectionBase() = default;
    SystemMessageCollectionBase(const SystemMessageCollectionBase&) = delete;
    SystemMessageCollectionBase& operator=(const SystemMessageCollectionBase&) = delete;
    // Deletes every message.
    virtual ~SystemMessageCollectionBase();

    virtual void Open() = 0;
    virtual void Update() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // Makes a message for GetOrCreate; null when it cannot.
    virtual SystemMessageBase* CreateMessage() = 0;
    virtual void OnShow(int32_t id) = 0;
    virtual void OnHide(int32_t id) = 0;
    // Empties the shown list.
    virtual void ClearShown() { mShown.clear(); }

    bool Contains(int32_t id) const { return mMessages.count(id) != 0; }
    // Null when absent.
    SystemMessageBase* Get(int32_t id) const;
    // The message of id, made by CreateMessage (and given id) when absent; null when
    // CreateMessage gives none.
    SystemMessageBase* GetOrCreate(int32_t id);
    // The index of id in the shown list; when it is not shown, every shown message is
    // closed and dropped (front first) and id becomes the only shown one.
    int32_t Show(int32_t id);
    // The first shown id; -1 when none.
    int32_t FirstShown() const;
    // Frees the main text of every message.
    void ClearTexts();

private:
    std::map<int32_t, SystemMessageBase*> mMessages;
    std::vector<int32_t> mShown;
};
