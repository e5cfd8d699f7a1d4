// The host layer's suites as a plug-in calls them, and its JSON writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "ofx/src/host/describe.h"
#include "ofx/src/host/effects.h"
#include "ofx/src/host/host.h"
#include "ofx/src/host/small_suites.h"

namespace tulvo::ofx {
namespace {

// Reached through the table, as a plug-in would, so the tests also cover the order of its entries.
const OfxPropertySuiteV1& P = propertySuite;

// Values are written as one type and read as another, then the odd cases of index and name are
// tried.
TEST(PropertySuite, ReconcilesTypesAndCountsLikeTheStandard) {
  PropSet set;
  OfxPropertySetHandle h = propHandle(&set);
  // Writing past the end of a new property creates it and fills the gap with zeros.
  ASSERT_EQ(P.propSetInt(h, "a", 3, 7), kOfxStatOK);
  EXPECT_EQ(set.find("a")->ints, (std::vector<int>{0, 0, 0, 7}));

  set.setInts("i", {1});
  // An int property stays int when a double is written: 2.7 is cut to 2, which then reads back as
  // 2.0.
  P.propSetDouble(h, "i", 0, 2.7);
  double d = 0;
  EXPECT_EQ(P.propGetDouble(h, "i", 0, &d), kOfxStatOK);
  EXPECT_EQ(d, 2.0);
  EXPECT_EQ(set.find("i")->type, 'i');

  set.setDoubles("d", {1});
  P.propSetInt(h, "d", 0, 5);
  EXPECT_EQ(set.find("d")->doubles, (std::vector<double>{5.0}));
  // Conversion to int drops the fraction toward zero, so -2.7 gives -2 and not -3.
  set.setDoubles("n", {-2.7});
  int i = 0;
  EXPECT_EQ(P.propGetInt(h, "n", 0, &i), kOfxStatOK);
  EXPECT_EQ(i, -2);

  set.setDoubles("s", {1.0, 2.0});
  char* text = nullptr;
  EXPECT_EQ(P.propGetString(h, "s", 1, &text), kOfxStatErrValue);
  // Index 2 is past the two entries and the type is wrong as well; the index error is the one
  // reported.
  EXPECT_EQ(P.propGetString(h, "s", 2, &text), kOfxStatErrBadIndex);
  // Writing a string turns a property of numbers into one of strings. Its length stays 2, the old
  // numbers are dropped, and the entry not written becomes empty.
  P.propSetString(h, "s", 1, "x");
  EXPECT_EQ(set.find("s")->strings, (std::vector<std::string>{"", "x"}));
  EXPECT_TRUE(set.find("s")->doubles.empty());
  P.propSetString(h, "s", 0, nullptr);
  EXPECT_EQ(set.find("s")->strings[0], "");

  // A property that exists without a type has dimension 0, so reading index 0 is a bad index,
  // whereas a missing name is unknown.
  set.entry("untyped");
  int dim = -1;
  EXPECT_EQ(P.propGetInt(h, "untyped", 0, &i), kOfxStatErrBadIndex);
  EXPECT_EQ(P.propGetDimension(h, "untyped", &dim), kOfxStatOK);
  EXPECT_EQ(dim, 0);
  EXPECT_EQ(P.propGetInt(h, "missing", 0, &i), kOfxStatErrUnknown);
  // Neither the failed read above nor the refused negative index below may leave a new property
  // behind.
  EXPECT_FALSE(set.find("missing"));
  EXPECT_EQ(P.propSetInt(h, "neg", -1, 1), kOfxStatErrBadIndex);
  EXPECT_FALSE(set.find("neg"));
}

// Writing two values over four shortens a pointer property to two, but in a double property the
// last two values stay.
TEST(PropertySuite, SettersOfManyCutOnlyPointersAndStrings) {
  PropSet set;
  OfxPropertySetHandle h = propHandle(&set);
  // Only its address is used, so it needs no value.
  int x;
  void* four[] = {&x, &x, &x, &x};
  P.propSetPointerN(h, "p", 4, four);
  P.propSetPointerN(h, "p", 2, four);
  EXPECT_EQ(set.find("p")->dimension(), 2);
  const double d4[] = {1, 2, 3, 4}, d2[] = {9, 8};
  P.propSetDoubleN(h, "d", 4, d4);
  P.propSetDoubleN(h, "d", 2, d2);
  EXPECT_EQ(set.find("d")->doubles, (std::vector<double>{9, 8, 3, 4}));
  int dim = -1;
  // With a count of zero the string setter still creates an empty property, while the double
  // setter creates none.
  P.propSetStringN(h, "s0", 0, nullptr);
  EXPECT_EQ(P.propGetDimension(h, "s0", &dim), kOfxStatOK);
  EXPECT_EQ(dim, 0);
  P.propSetDoubleN(h, "d0", 0, nullptr);
  EXPECT_EQ(P.propGetDimension(h, "d0", &dim), kOfxStatErrUnknown);
  // On a null set the setter of many answers OK and the setter of one reports a bad handle.
  EXPECT_EQ(P.propSetPointerN(nullptr, "p", 1, four), kOfxStatOK);
  EXPECT_EQ(P.propSetPointer(nullptr, "p", 0, &x), kOfxStatErrBadHandle);
  // Asking for three of two values fails but still fills the two that exist; the -1 shows that the
  // third slot was left alone.
  double got[3] = {0, 0, -1};
  set.setDoubles("two", {5, 6});
  EXPECT_EQ(P.propGetDoubleN(h, "two", 3, got), kOfxStatErrBadIndex);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 6);
  EXPECT_EQ(got[2], -1);
  // Reset answers OK yet leaves both values in place.
  EXPECT_EQ(P.propReset(h, "two"), kOfxStatOK);
  EXPECT_EQ(set.find("two")->doubles.size(), 2u);
  // Property names are compared with their letter case.
  P.propSetString(h, "OfxPropLabel", 0, "a");
  EXPECT_EQ(P.propGetDimension(h, "ofxproplabel", &dim), kOfxStatErrUnknown);
}

const OfxParameterSuiteV1& S = parameterSuite;

// Gives each test an empty parameter set and the handle a plug-in would hold for it.
struct Params : ::testing::Test {
  ParamSet set;
  OfxParamSetHandle h = paramSetHandle(&set);

  // Defines through the suite and then looks the parameter up by name, because paramDefine hands
  // back a property set and not the parameter's handle.
  OfxParamHandle define(const char* type, const char* name) {
    OfxPropertySetHandle props;
    EXPECT_EQ(S.paramDefine(h, type, name, &props), kOfxStatOK);
    OfxParamHandle p = nullptr;
    S.paramGetHandle(h, name, &p, nullptr);
    return p;
  }
  // The parameter reset and then given the text, as a render does.
  void render(const std::string& text) {
    // Without the reset first, values from one text would carry over into the next.
    for (auto& p : set.params) resetToDefault(*p);
    applyParamText(set, text);
  }
};

TEST_F(Params, DefinitionsKeepTheFirstOfANameAndValuelessTypesAnswerUnsupported) {
  define(kOfxParamTypeDouble, "x");
  OfxPropertySetHandle props;
  // The refused second definition must not change the type of the first or add an entry.
  EXPECT_EQ(S.paramDefine(h, kOfxParamTypeInteger, "x", &props), kOfxStatErrExists);
  ASSERT_EQ(set.params.size(), 1u);
  EXPECT_EQ(set.params[0]->type, kOfxParamTypeDouble);
  OfxParamHandle group = define(kOfxParamTypeGroup, "g");
  // A group holds no value, so it gets no default and the value calls on it are unsupported.
  EXPECT_FALSE(set.find("g")->find(kOfxParamPropDefault));
  EXPECT_EQ(set.find("g")->props.size(), 7u);
  double d;
  EXPECT_EQ(S.paramGetValue(group, &d), kOfxStatErrUnsupported);
  EXPECT_EQ(S.paramSetValue(group, 1.0), kOfxStatErrUnsupported);
  // Both out pointers are null, so the lookup must report the unknown name without writing to
  // them.
  EXPECT_EQ(S.paramGetHandle(h, "none", nullptr, nullptr), kOfxStatErrUnknown);
}

TEST_F(Params, TheParameterTextLandsComponentByComponent) {
  OfxParamHandle flag = define(kOfxParamTypeBoolean, "flag");
  OfxParamHandle rgba = define(kOfxParamTypeRGBA, "rgba");
  // White makes the components a text does not reach show up as 1, which differs from the zeros of
  // a parameter without a default.
  const double white[] = {1, 1, 1, 1};
  P.propSetDoubleN(propHandle(set.find("rgba")), kOfxParamPropDefault, 4, white);
  OfxParamHandle xy = define(kOfxParamTypeDouble2D, "xy");
  OfxParamHandle text = define(kOfxParamTypeString, "text");
  P.propSetString(propHandle(set.find("text")), kOfxParamPropDefault, 0, "dflt");
  OfxParamHandle amount = define(kOfxParamTypeDouble, "amount");
  P.propSetDouble(propHandle(set.find("amount")), kOfxParamPropDefault, 0, 3);

  // Each row gives a text and the values all five parameters must then hold. A boolean rounds
  // halves away from zero, and 3e10, too large for an int, leaves the default. Empty fields are
  // skipped, so 0.25 lands in the second component; surplus numbers are dropped. Text needs the
  // "s" mark, and with it an empty string replaces the default. Unknown names, blank lines and
  // lines without a tab do not stop the lines after them.
  const struct {
    const char* text;
    int flag;
    double rgba[4];
    double xy[2];
    const char* words;
    double amount;
  } cases[] = {
      {"flag\t0.5", 1, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
      {"flag\t-0.5", -1, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
      {"flag\t3e10", 0, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
      {"rgba\t0.5\t0.25", 0, {0.5, 0.25, 1, 1}, {0, 0}, "dflt", 3},
      {"rgba\t0.5\t\t0.25", 0, {0.5, 0.25, 1, 1}, {0, 0}, "dflt", 3},
      {"xy\t1\t2\t3", 0, {1, 1, 1, 1}, {1, 2}, "dflt", 3},
      {"text\ts\t", 0, {1, 1, 1, 1}, {0, 0}, "", 3},
      {"text\t5", 0, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
      {"amount\ts\tabc", 0, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
      {"nope\t1\n\nno tab\namount\t2", 0, {1, 1, 1, 1}, {0, 0}, "dflt", 2},
      {"", 0, {1, 1, 1, 1}, {0, 0}, "dflt", 3},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.text);
    render(c.text);
    // No row expects 9, so a get that writes nothing is noticed.
    int f = 9;
    double r[4], v[2], a;
    const char* words = nullptr;
    S.paramGetValue(flag, &f);
    S.paramGetValue(rgba, &r[0], &r[1], &r[2], &r[3]);
    S.paramGetValue(xy, &v[0], &v[1]);
    S.paramGetValue(text, &words);
    S.paramGetValue(amount, &a);
    EXPECT_EQ(f, c.flag);
    // Copied into vectors because plain arrays would be compared by address.
    EXPECT_EQ(std::vector<double>(r, r + 4), std::vector<double>(c.rgba, c.rgba + 4));
    EXPECT_EQ(std::vector<double>(v, v + 2), std::vector<double>(c.xy, c.xy + 2));
    EXPECT_STREQ(words, c.words);
    EXPECT_EQ(a, c.amount);
  }
}

// With no animation, an integral is value times duration, a derivative is zero and there are no
// keys.
TEST_F(Params, TimeCallsAnswerAsForAConstant) {
  OfxParamHandle d = define(kOfxParamTypeDouble, "d");
  OfxParamHandle n = define(kOfxParamTypeInteger, "n");
  OfxParamHandle rgb = define(kOfxParamTypeRGB, "rgb");
  OfxParamHandle rgba = define(kOfxParamTypeRGBA, "rgba");
  S.paramSetValue(d, 2.0);
  double area = 0, slope[3] = {1, 1, 1};
  // The interval runs backwards, so the result is 2 * (4 - 10) = -12 and keeps its sign.
  EXPECT_EQ(S.paramGetIntegral(d, 10.0, 4.0, &area), kOfxStatOK);
  EXPECT_EQ(area, -12);
  // An integer parameter has no derivative. The colour's three are zeros, and slope starts at ones
  // so that each must really be written.
  EXPECT_EQ(S.paramGetDerivative(n, 0.0, &area), kOfxStatErrUnsupported);
  EXPECT_EQ(S.paramGetDerivative(rgb, 0.0, &slope[0], &slope[1], &slope[2]), kOfxStatOK);
  EXPECT_EQ(std::vector<double>(slope, slope + 3), (std::vector<double>{0, 0, 0}));
  unsigned keys = 9;
  OfxTime t;
  int index;
  EXPECT_EQ(S.paramGetNumKeys(d, &keys), kOfxStatOK);
  EXPECT_EQ(keys, 0u);
  EXPECT_EQ(S.paramGetKeyTime(d, 0, &t), kOfxStatErrBadIndex);
  EXPECT_EQ(S.paramDeleteKey(d, 0), kOfxStatErrBadIndex);
  EXPECT_EQ(S.paramGetKeyIndex(d, 0, 0, &index), kOfxStatFailed);
  S.paramSetValue(rgba, 0.5, 0.25, 0.125, 1.0);
  // Copying takes the whole value list across types: the double then holds four values, of which
  // reading it gives the first, 0.5.
  EXPECT_EQ(S.paramCopy(d, rgba, 0, nullptr), kOfxStatOK);
  EXPECT_EQ(set.find("d")->values.size(), 4u);
  S.paramGetValue(d, &area);
  EXPECT_EQ(area, 0.5);
}

const OfxImageEffectSuiteV1& E = imageEffectSuite;

// Covers a clip before and during a render; setting picture, width and height by hand below plays
// the part of the render.
TEST(ImageEffectSuite, ClipsAndImagesOfAnEffect) {
  auto effect = newEffect();
  OfxImageEffectHandle h = effectHandle(effect.get());
  OfxPropertySetHandle first, second;
  E.clipDefine(h, "Source", &first);
  P.propSetInt(first, "mine", 0, 4);
  // Defining the name again must return the same clip with the property "mine" still on it.
  E.clipDefine(h, "Source", &second);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(effect->findClip("Source")->find("mine"));
  OfxImageClipHandle clip;
  EXPECT_EQ(E.clipGetHandle(h, "Other", &clip, nullptr), kOfxStatErrUnknown);
  EXPECT_EQ(E.clipGetHandle(h, "Source", nullptr, nullptr), kOfxStatOK);
  E.clipGetHandle(h, "Source", &clip, nullptr);
  // Starts at ones so that the zero size of a clip without a picture must have been written.
  OfxRectD rod{1, 1, 1, 1};
  E.clipGetRegionOfDefinition(clip, 0, &rod);
  EXPECT_EQ(rod.x2, 0);
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(E.clipGetImage(clip, 0, nullptr, &image), kOfxStatFailed);  // a descriptor's clip

  std::vector<float> picture(2 * 3 * 4);
  Clip* c = effect->findClip("Source");
  c->picture = picture.data();
  c->width = 2;
  c->height = 3;
  // Asks for a single pixel, yet the bounds checked below are those of the whole 2 by 3 picture.
  OfxRectD small{0, 0, 1, 1};
  OfxPropertySetHandle a, b;
  ASSERT_EQ(E.clipGetImage(clip, 0, &small, &a), kOfxStatOK);
  ASSERT_EQ(E.clipGetImage(clip, 0, nullptr, &b), kOfxStatOK);
  EXPECT_NE(a, b);
  int bounds[4], rowBytes;
  void *pa, *pb;
  P.propGetIntN(a, kOfxImagePropBounds, 4, bounds);
  P.propGetInt(a, kOfxImagePropRowBytes, 0, &rowBytes);
  EXPECT_EQ(std::vector<int>(bounds, bounds + 4), (std::vector<int>{0, 0, 2, 3}));
  EXPECT_EQ(rowBytes, 32);
  P.propGetPointer(a, kOfxImagePropData, 0, &pa);
  // The pointer was read before the release; the pixels it names belong to the vector and not to
  // the image.
  E.clipReleaseImage(a);
  // The other image stays whole, on the same pixels.
  ASSERT_EQ(P.propGetPointer(b, kOfxImagePropData, 0, &pb), kOfxStatOK);
  EXPECT_EQ(pa, picture.data());
  EXPECT_EQ(pb, pa);
  E.clipReleaseImage(b);
  EXPECT_EQ(E.clipReleaseImage(nullptr), kOfxStatOK);
  OfxImageMemoryHandle memory;
  ASSERT_EQ(E.imageMemoryAlloc(nullptr, 0, &memory), kOfxStatOK);
  // Set to something other than null first, so the null of an empty block has to come from the
  // lock call.
  pa = &rowBytes;
  E.imageMemoryLock(memory, &pa);
  EXPECT_EQ(pa, nullptr);
  EXPECT_EQ(E.imageMemoryFree(memory), kOfxStatOK);
  EXPECT_EQ(E.imageMemoryFree(nullptr), kOfxStatOK);
  EXPECT_EQ(E.abort(h), 0);
}

// Collects what each call was told. Workers append at the same time, so seen is changed only under
// lock; the tests read it once multiThread has returned.
struct Calls {
  std::mutex lock;
  std::vector<std::tuple<unsigned, unsigned, unsigned, int, std::thread::id>> seen;
};

OfxStatus note(unsigned index, unsigned max, void* arg) {
  auto* calls = static_cast<Calls*>(arg);
  // No call has index 99, so a missing answer from the suite shows as a mismatch.
  unsigned told = 99;
  multiThreadSuite.multiThreadIndex(&told);
  std::lock_guard hold(calls->lock);
  calls->seen.emplace_back(index, max, told, multiThreadSuite.multiThreadIsSpawnedThread(),
                           std::this_thread::get_id());
  return kOfxStatOK;
}

// Run on a worker, this asks for threads again from inside one and passes the inner status on.
OfxStatus nested(unsigned, unsigned, void* arg) {
  return multiThreadSuite.multiThread(note, 4, arg);
}

TEST(MultiThreadSuite, RunsOnFreshWorkersOrOnTheCaller) {
  const OfxMultiThreadSuiteV1& T = multiThreadSuite;
  const auto me = std::this_thread::get_id();
  {
    Calls calls;
    // Zero threads still means one call, made on the caller's own thread as index 0 of 1 and not
    // marked as spawned.
    T.multiThread(note, 0, &calls);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], std::make_tuple(0u, 1u, 0u, 0, me));
  }
  {
    Calls calls;
    T.multiThread(note, 4, &calls);
    ASSERT_EQ(calls.seen.size(), 4u);
    // Workers may finish in any order, so the indexes are compared as a set.
    std::set<unsigned> indexes;
    for (auto& [index, max, told, spawned, thread] : calls.seen) {
      EXPECT_EQ(max, 4u);
      EXPECT_EQ(told, index);
      EXPECT_EQ(spawned, 1);
      EXPECT_NE(thread, me);
      indexes.insert(index);
    }
    EXPECT_EQ(indexes, (std::set<unsigned>{0, 1, 2, 3}));
  }
  {
    // A worker asking again runs the four calls itself, keeping its index.
    Calls calls;
    // Two workers making four calls each give eight records, none of them from the test's thread.
    T.multiThread(nested, 2, &calls);
    ASSERT_EQ(calls.seen.size(), 8u);
    for (auto& [index, max, told, spawned, thread] : calls.seen) EXPECT_NE(thread, me);
  }
  EXPECT_EQ(T.multiThread(nullptr, 4, nullptr), kOfxStatErrBadHandle);
  unsigned cpus = 0;
  T.multiThreadNumCPUs(&cpus);
  // The count is held between 1 and 32; the lower bound matters because hardware_concurrency may
  // return 0 when it cannot tell.
  EXPECT_EQ(cpus, std::min(32u, std::max(1u, std::thread::hardware_concurrency())));

  OfxMutexHandle m;
  // Created with a count of 2, the mutex starts out locked twice by this thread and is free only
  // after two unlocks, as the three tries below show.
  T.mutexCreate(&m, 2);
  // The try is made from another thread because this one already holds the lock. A successful try
  // unlocks again at once, so the mutex is free when it is destroyed.
  auto tryOther = [&] {
    OfxStatus s;
    std::thread([&] {
      s = T.mutexTryLock(m);
      if (s == kOfxStatOK) T.mutexUnLock(m);
    }).join();
    return s;
  };
  EXPECT_EQ(tryOther(), kOfxStatFailed);
  T.mutexUnLock(m);
  EXPECT_EQ(tryOther(), kOfxStatFailed);
  T.mutexUnLock(m);
  EXPECT_EQ(tryOther(), kOfxStatOK);
  T.mutexDestroy(m);
}

TEST(MessageSuite, KeepsTheLastErrorCutTo2047Bytes) {
  const OfxMessageSuiteV2& M = messageSuiteV2;
  // lastError is shared by the whole process, so what an earlier test left is cleared first.
  lastError.clear();
  M.message(nullptr, kOfxMessageError, nullptr, "first %d", 1);
  // Neither a warning nor a message without a type may replace the stored error.
  M.message(nullptr, kOfxMessageWarning, nullptr, "a warning");
  M.message(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(lastError, "first 1");
  std::string long_(3000, 'x');
  // A persistent error lands in the same variable, and of its 3000 bytes the first 2047 are kept.
  M.setPersistentMessage(nullptr, kOfxMessageError, nullptr, "%s", long_.c_str());
  EXPECT_EQ(lastError, std::string(2047, 'x'));
  EXPECT_EQ(M.clearPersistentMessage(nullptr), kOfxStatOK);
}

TEST(Host, OffersItsSuitesByExactNameAndVersion) {
  initHost();
  auto v1 = static_cast<const OfxMessageSuiteV1*>(fetchSuite(nullptr, "OfxMessageSuite", 1));
  auto v2 = static_cast<const OfxMessageSuiteV2*>(fetchSuite(nullptr, "OfxMessageSuite", 2));
  ASSERT_TRUE(v1 && v2);
  EXPECT_NE(static_cast<const void*>(v1), static_cast<const void*>(v2));
  // The two versions are separate tables that share one function for message.
  EXPECT_EQ(v1->message, v2->message);
  // Covers versions that are not offered, a name in the wrong case and suites the host does not
  // have.
  for (auto [name, version] : {std::pair{"OfxMessageSuite", 3}, {"OfxPropertySuite", 2},
                               {"ofxpropertysuite", 1}, {"OfxInteractSuite", 1},
                               {"OfxProgressSuite", 1}})
    EXPECT_EQ(fetchSuite(nullptr, name, version), nullptr) << name << " " << version;
  EXPECT_EQ(fetchSuite(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(fetchSuite(nullptr, "OfxPropertySuite", 1), &propertySuite);
  EXPECT_EQ(hostProps.stringOr(kOfxImageEffectPropOpenGLRenderSupported, ""), "false");
  EXPECT_EQ(hostProps.find(kOfxPropAPIVersion)->dimension(), 2);
  EXPECT_EQ(hostProps.find(kOfxPropVersion)->dimension(), 3);
  EXPECT_EQ(hostProps.find(kOfxParamHostPropMaxParameters)->ints[0], -1);
  // The host handle is the property set itself, so a plug-in can pass it straight to the property
  // suite.
  EXPECT_EQ(ofxHost.host, propHandle(&hostProps));
}

TEST(Describe, NumbersAndTextsAsTheBackendReadsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each row pairs values with their exact text: infinities and the largest doubles are held at
  // 1e308, NaN turns into 0, and both ends of the int range come out whole, as ten digits are
  // enough for them.
  const std::pair<std::vector<double>, const char*> numbers[] = {
      {{1, 0.5, 0.25, 1}, "[1,0.5,0.25,1]"},
      {{-inf, inf, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()},
       "[-1e308,1e308,1e308,-1e308]"},
      {{std::nan("")}, "[0]"},
      {{0.1, 1e-7, 1e10, std::ldexp(1.0, 40)}, "[0.1,1e-07,1e+10,1.099511628e+12]"},
      {{-2147483648.0, 2147483647.0}, "[-2147483648,2147483647]"},
  };
  for (const auto& [values, text] : numbers) {
    PropSet set;
    set.setDoubles("x", values);
    EXPECT_EQ(jsonNumbers(set.find("x")), text);
  }
  // A missing property and one of the wrong type must both still give a valid array.
  EXPECT_EQ(jsonNumbers(nullptr), "[]");
  PropSet strings;
  strings.setStrings("s", {"a", "b"});
  EXPECT_EQ(jsonNumbers(strings.find("s")), "[0,0]");
  EXPECT_EQ(jsonString("q\"b\\t\tn\n\x1f\xc3\xa9"), "\"q\\\"b\\\\t\\u0009n\\n\\u001f\xc3\xa9\"");
}

}  // namespace
}  // namespace tulvo::ofx
