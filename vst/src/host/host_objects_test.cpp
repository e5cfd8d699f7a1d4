/*
 * Exercises the host objects through the calls a plug-in would make, with no plug-in loaded. The
 * tests pin down return codes, what happens to outputs on refusal, and the reference counts of
 * some objects. Counted objects are made with new and given up by release, never by delete.
 */
#include "vst/src/host/host_objects.h"

#include <gtest/gtest.h>

namespace tulvo::vst {
namespace {

TEST(Host, AnswersItsThreeIdsAndMakesMessagesAndLists) {
  Host& host = Host::the();
  // Starts non-null, so the null seen after the refused query must have been written by it.
  void* obj = &host;
  EXPECT_EQ(host.queryInterface(kIComponentHandler2Iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(host.queryInterface(kIComponentHandlerIid.data(), &obj), kResultOk);
  EXPECT_EQ(obj, host.handler());
  // The shared base id must lead to the application face, not the handler.
  ASSERT_EQ(host.queryInterface(kFUnknownIid.data(), &obj), kResultOk);
  EXPECT_EQ(obj, host.application());

  String128 name;
  ASSERT_EQ(host.getName(name), kResultOk);
  EXPECT_EQ(std::u16string(name), u"tulvolabs");

  TUID cid, iid;
  std::memcpy(cid, kIMessageIid.data(), 16);
  // The right class with another interface id is refused, and obj is cleared again.
  std::memcpy(iid, kFUnknownIid.data(), 16);
  obj = &host;
  EXPECT_EQ(host.createInstance(cid, iid, &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);
  std::memcpy(iid, kIMessageIid.data(), 16);
  ASSERT_EQ(host.createInstance(cid, iid, &obj), kResultOk);
  auto* msg = static_cast<IMessage*>(obj);
  msg->setMessageID("state");
  EXPECT_STREQ(msg->getMessageID(), "state");
  EXPECT_EQ(msg->getAttributes()->setInt("n", 3), kResultOk);
  // A count of 0 shows that neither createInstance nor the calls between kept a reference.
  EXPECT_EQ(msg->release(), 0u);
}

TEST(Attrs, KeepsEachTypeApartAndCutsLongStrings) {
  auto* a = new Attrs;
  a->setInt("k", 7);
  // A preset value shows that the failed lookup leaves the output alone, though "k" exists as an
  // integer.
  double f = 1.5;
  EXPECT_EQ(a->getFloat("k", f), kResultFalse);
  EXPECT_EQ(f, 1.5);
  int64 i = 0;
  EXPECT_EQ(a->getInt("k", i), kResultOk);
  EXPECT_EQ(i, 7);

  a->setString("s", u"abc");
  // Two characters are 4 bytes: room for one letter and the ending zero.
  char16 small[2] = {'x', 'x'};
  ASSERT_EQ(a->getString("s", small, 4), kResultOk);
  EXPECT_EQ(small[0], u'a');
  EXPECT_EQ(small[1], 0);
  // One byte can't hold even the ending zero.
  EXPECT_EQ(a->getString("s", small, 1), kResultFalse);

  // The zero in the middle would cut the data short if it were kept as a C string.
  const char bytes[] = {1, 0, 2};
  a->setBinary("b", bytes, 3);
  const void* data = nullptr;
  uint32 size = 0;
  ASSERT_EQ(a->getBinary("b", data, size), kResultOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
  EXPECT_EQ(a->release(), 0u);
}

TEST(Stream, GrowsWithZerosAndRefusesNegativePositions) {
  auto* s = new Stream;
  int64 at = -1;
  // Seeking beyond the end of an empty stream is allowed; the ten zeros appear only with the
  // write.
  ASSERT_EQ(s->seek(10, kIBSeekSet, &at), kResultOk);
  EXPECT_EQ(at, 10);
  char four[] = {'a', 'b', 'c', 'd'};
  int32 wrote = 0;
  ASSERT_EQ(s->write(four, 4, &wrote), kResultOk);
  EXPECT_EQ(wrote, 4);
  EXPECT_EQ(s->data(), std::string(10, '\0') + "abcd");
  EXPECT_EQ(s->write(four, -1, &wrote), kInvalidArgument);

  // The stream holds 14 bytes, so reading at 20 gives none and still succeeds.
  s->seek(20, kIBSeekSet, nullptr);
  char buf[8];
  int32 got = -1;
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk);
  EXPECT_EQ(got, 0);

  s->seek(0, kIBSeekSet, nullptr);
  // From 0, one step back would be -1; the tell that follows shows that the position didn't move.
  EXPECT_EQ(s->seek(-1, kIBSeekCur, &at), kInvalidArgument);
  EXPECT_EQ(s->tell(&at), kResultOk);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(s->tell(nullptr), kInvalidArgument);
  // 14 - 4 puts the position at 10, where 8 bytes are asked for and 4 are left.
  ASSERT_EQ(s->seek(-4, kIBSeekEnd, nullptr), kResultOk);
  EXPECT_EQ(s->read(buf, 8, &got), kResultOk);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(got)), "abcd");
  s->release();
}

TEST(Changes, KeepsOneQueuePerParameterAndPointsAsAdded) {
  auto* c = new Changes;
  int32 index = -1;
  IParamValueQueue* q = c->addParameterData(9, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(c->addParameterData(4, index)->getParameterId(), 4u);
  EXPECT_EQ(index, 1);
  // Same pointer and old index: asking again finds the first queue and doesn't add a third.
  EXPECT_EQ(c->addParameterData(9, index), q);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(c->getParameterCount(), 2);
  EXPECT_EQ(c->getParameterData(2), nullptr);
  EXPECT_EQ(c->getParameterData(-1), nullptr);

  q->addPoint(100, 0.5, index);
  q->addPoint(0, 0.25, index);  // neither sorted nor merged
  EXPECT_EQ(index, 1);
  int32 offset = -1;
  double v = -1;
  ASSERT_EQ(q->getPoint(1, offset, v), kResultOk);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(v, 0.25);
  // Two points have indexes 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(q->getPoint(2, offset, v), kResultFalse);
  c->release();
}

}  // namespace
}  // namespace tulvo::vst
