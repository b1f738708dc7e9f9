#pragma once
// DataStreamWindowed: the shared part of the streams that show a window of a parent
// stream (DataStreamSubStream, DataStreamCached): the parent, the window, the parent's
// info seen through the window, and the asynchronous transfers forwarded to the parent's
// own slots, moved into the window. A transfer that starts at or past a bounded window's
// end completes at once with success and 0 bytes.
#include "stream/DataStream.h"
#include "stream/DataStreamWindow.h"

class DataStreamWindowed : public DataStream {
public:
    // The parent's info, its size seen through the window; the parent's lanes.
    void GetInfo(DataStreamInfo& info) override;
    void ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) override;
    void WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) override;
    void CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request) override;

    const DataStreamWindow& GetWindow() const { return mWindow; }
    const Ptr<DataStream>& GetParent() const { return mpParent; }

protected:
    DataStreamWindowed(const Ptr<DataStream>& parent, const ResourceAddress& address, const DataStreamWindow& window)
        : DataStream(address), mpParent(parent), mWindow(window) {}

    Ptr<DataStream> mpParent;
    const DataStreamWindow mWindow; // never changes after creation
};
