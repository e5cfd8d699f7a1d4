// The host's side of the VST3 objects a plug-in meets: the host itself
// (its application and component handler), messages and attribute lists a
// plug-in asks for, the memory stream of a state transfer, and the
// parameter changes handed to the processor. They store what they are
// given and never call back into a plug-in.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vst/vst3_abi.h"

namespace tulvo::vst {

using namespace tulvo::vst3;

// The reference count of every object here but Host: 1 when made, by the
// one who made it; the last release destroys the object.
template <class I>
class Counted : public I {
 public:
  uint32 addRef() override { return count_.fetch_add(1) + 1; }
  uint32 release() override {
    uint32 left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  virtual ~Counted() = default;

 protected:
  // Answers the interface's own id and FUnknown's.
  tresult answer(const TUID iid, const Uid& own, void** obj) {
    if (same_uid(iid, own) || same_uid(iid, kFUnknownIid)) {
      addRef();
      *obj = static_cast<I*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }

 private:
  std::atomic<uint32> count_{1};
};

// The one host object, static for the process: the plug-ins' host
// application, and their component handler as its second face.
class Host : public IHostApplication, public IComponentHandler {
 public:
  static Host& the();
  IHostApplication* application() { return this; }
  IComponentHandler* handler() { return this; }

  tresult queryInterface(const TUID iid, void** obj) override;
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult getName(String128 name) override;
  tresult createInstance(TUID cid, TUID iid, void** obj) override;
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32) override { return kResultOk; }
};

class Attrs : public Counted<IAttributeList> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    return answer(iid, kIAttributeListIid, obj);
  }
  tresult setInt(AttrID id, int64 value) override;
  tresult getInt(AttrID id, int64& value) override;
  tresult setFloat(AttrID id, double value) override;
  tresult getFloat(AttrID id, double& value) override;
  tresult setString(AttrID id, const TChar* string) override;
  tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
  tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
  tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

 private:
  std::map<std::string, int64> ints_;
  std::map<std::string, double> floats_;
  std::map<std::string, std::u16string> strings_;
  std::map<std::string, std::string> binaries_;
};

class Msg : public Counted<IMessage> {
 public:
  Msg() : attrs_(new Attrs) {}
  ~Msg() override { attrs_->release(); }
  tresult queryInterface(const TUID iid, void** obj) override {
    return answer(iid, kIMessageIid, obj);
  }
  FIDString getMessageID() override { return id_.c_str(); }
  void setMessageID(FIDString id) override { id_ = id ? id : ""; }
  IAttributeList* getAttributes() override { return attrs_; }

 private:
  std::string id_;
  Attrs* attrs_;
};

class Stream : public Counted<IBStream> {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    return answer(iid, kIBStreamIid, obj);
  }
  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;

  const std::string& data() const { return data_; }

 private:
  std::string data_;
  int64 position_ = 0;
};

class Queue : public Counted<IParamValueQueue> {
 public:
  explicit Queue(ParamID id) : id_(id) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    return answer(iid, kIParamValueQueueIid, obj);
  }
  ParamID getParameterId() override { return id_; }
  int32 getPointCount() override { return static_cast<int32>(points_.size()); }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

 private:
  ParamID id_;
  std::vector<std::pair<int32, ParamValue>> points_;
};

class Changes : public Counted<IParameterChanges> {
 public:
  ~Changes() override;
  tresult queryInterface(const TUID iid, void** obj) override {
    return answer(iid, kIParameterChangesIid, obj);
  }
  int32 getParameterCount() override { return static_cast<int32>(queues_.size()); }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

 private:
  std::vector<Queue*> queues_;
};

}  // namespace tulvo::vst
