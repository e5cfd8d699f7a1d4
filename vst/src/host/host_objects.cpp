/*
 * Implements the objects a plug-in calls back into: the host's two faces, typed attribute lists, a
 * growing memory stream and the parameter change lists. A plug-in gets messages and attribute
 * lists through the host's createInstance and owns the count they start with. Queues work the
 * other way: their change list keeps that count and lends out bare pointers. Lookups that find
 * nothing answer kResultFalse or null and leave value outputs as they were.
 */
#include "vst/src/host/host_objects.h"

#include <algorithm>

namespace tulvo::vst {

Host& Host::the() {
  static Host host;
  return host;
}

tresult Host::queryInterface(const TUID iid, void** obj) {
  // Both bases of Host bring an FUnknown, so that id has to settle on one face; it is the
  // application's. No addRef is needed here, as Host's count is a constant 1.
  if (same_uid(iid, kIHostApplicationIid) || same_uid(iid, kFUnknownIid)) {
    *obj = application();
    return kResultOk;
  }
  if (same_uid(iid, kIComponentHandlerIid)) {
    *obj = handler();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult Host::getName(String128 name) {
  const std::u16string ours = u"tulvolabs";
  std::copy(ours.begin(), ours.end(), name);
  name[ours.size()] = 0;
  return kResultOk;
}

tresult Host::createInstance(TUID cid, TUID iid, void** obj) {
  // Class id and interface id must both name the message; asking for a message as FUnknown is
  // refused.
  if (same_uid(cid, kIMessageIid) && same_uid(iid, kIMessageIid)) {
    *obj = static_cast<IMessage*>(new Msg);
    return kResultOk;
  }
  if (same_uid(cid, kIAttributeListIid) && same_uid(iid, kIAttributeListIid)) {
    *obj = static_cast<IAttributeList*>(new Attrs);
    return kResultOk;
  }
  *obj = nullptr;
  return kResultFalse;
}

namespace {

template <class Map, class V>
tresult put(Map& map, AttrID id, V value) {
  // Setting an id again replaces its value, and a null id shares the entry of the empty one. Each
  // type has its own map, so one id can hold an integer and a string at once.
  map.insert_or_assign(std::string(id ? id : ""), std::move(value));
  return kResultOk;
}

template <class Map>
const typename Map::mapped_type* lookUp(const Map& map, AttrID id) {
  auto it = map.find(std::string(id ? id : ""));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

tresult Attrs::setInt(AttrID id, int64 value) { return put(ints_, id, value); }
tresult Attrs::setFloat(AttrID id, double value) { return put(floats_, id, value); }

tresult Attrs::getInt(AttrID id, int64& value) {
  const int64* v = lookUp(ints_, id);
  if (!v) return kResultFalse;
  value = *v;
  return kResultOk;
}

tresult Attrs::getFloat(AttrID id, double& value) {
  const double* v = lookUp(floats_, id);
  if (!v) return kResultFalse;
  value = *v;
  return kResultOk;
}

tresult Attrs::setString(AttrID id, const TChar* string) {
  return put(strings_, id, std::u16string(string ? string : u""));
}

tresult Attrs::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  const std::u16string* v = lookUp(strings_, id);
  // The size is in bytes, two to a character, and one character is kept for the ending zero. With
  // 4 bytes and "abc", n is min(4 / 2 - 1, 3) = 1, so "a" and the zero are written.
  if (sizeInBytes < 2 || !v) return kResultFalse;
  std::size_t n = std::min<std::size_t>(sizeInBytes / 2 - 1, v->size());
  std::copy_n(v->data(), n, string);
  string[n] = 0;
  return kResultOk;
}

tresult Attrs::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  return put(binaries_, id, std::string(static_cast<const char*>(data), data ? sizeInBytes : 0));
}

tresult Attrs::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  const std::string* v = lookUp(binaries_, id);
  if (!v) return kResultFalse;
  // The caller gets a pointer into the stored bytes, not a copy; it holds until this id is set
  // again or the list is destroyed.
  data = v->data();
  sizeInBytes = static_cast<uint32>(v->size());
  return kResultOk;
}

tresult Stream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  // A short read is no failure: with 14 bytes stored and the position at 10, a request for 8 gives
  // 4. Past the end the difference turns negative and is raised to 0, so the position never moves
  // back.
  int64 n = std::min<int64>(numBytes, static_cast<int64>(data_.size()) - position_);
  if (n < 0) n = 0;
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult Stream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  // A negative count is no write at all.
  if (numBytes < 0) return kInvalidArgument;
  auto end = static_cast<std::size_t>(position_ + numBytes);
  // Writing past the end fills the gap with zeros; writing inside the data overwrites it and never
  // shortens it.
  if (end > data_.size()) data_.resize(end, '\0');
  if (numBytes > 0)
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(numBytes));
  position_ += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult Stream::seek(int64 pos, int32 mode, int64* result) {
  // Any mode other than set and current counts from the end. A target beyond the end is allowed,
  // while a negative one leaves the position where it was.
  int64 to = mode == kIBSeekSet   ? pos
             : mode == kIBSeekCur ? position_ + pos
                                  : static_cast<int64>(data_.size()) + pos;
  if (to < 0) return kInvalidArgument;
  position_ = to;
  if (result) *result = to;
  return kResultOk;
}

tresult Stream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

tresult Queue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = points_[static_cast<std::size_t>(index)].first;
  value = points_[static_cast<std::size_t>(index)].second;
  return kResultOk;
}

tresult Queue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // The count before the append is the new point's index. Points stay in order of arrival,
  // whatever their offsets.
  index = getPointCount();
  points_.emplace_back(sampleOffset, value);
  return kResultOk;
}

Changes::~Changes() {
  // Gives back the one count the list holds on each queue; a queue someone else has addRef'd lives
  // on.
  for (Queue* q : queues_) q->release();
}

IParamValueQueue* Changes::getParameterData(int32 index) {
  if (index < 0 || index >= getParameterCount()) return nullptr;
  return queues_[static_cast<std::size_t>(index)];
}

IParamValueQueue* Changes::addParameterData(const ParamID& id, int32& index) {
  // A parameter that already has a queue gets that one back, so its points gather in one place.
  // The search is linear, and indexes stay fixed because queues are never removed.
  for (std::size_t k = 0; k < queues_.size(); ++k) {
    if (queues_[k]->getParameterId() == id) {
      index = static_cast<int32>(k);
      return queues_[k];
    }
  }
  index = getParameterCount();
  queues_.push_back(new Queue(id));
  return queues_.back();
}

}  // namespace tulvo::vst
