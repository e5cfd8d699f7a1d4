/*
 * Checks how the engine's records move between JSON text and C++ values, and how they behave when
 * copied, default-built or given an id. One shared table of JSON samples feeds two tests: the
 * first compares each round trip with its own input, the second hands the written text to a
 * separate plain reader. The other tests carry their own inputs, for spellings that change on
 * writing, numbers that are refused, and state that JSON does not show. The table is built on
 * first use and only read after that, so the tests can run in any order.
 */
#include <concepts>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/roundtrip_test.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using testing::PlainReaderFaults;
using testing::RoundTrip;
using testing::Written;

// One sample: a JSON text, and the function that reads it into a record and writes it out again.
// The function is stored as a plain pointer, so samples for different record types can sit in one
// list.
struct Fixture {
  // Labels a failure in the first test and travels with the written text to the plain reader in
  // the second. It is an ordinary string, so the compiler does not check that it matches the type
  // given to RoundTrip in the same row.
  const char* record;
  // Points to an instance of RoundTrip for one record type. It takes JSON text and returns the
  // text written back, which hides the type from the loops below.
  std::string (*roundTrip)(std::string_view);
  // Serves as both the input and the expected output, so a sample whose spelling changes on
  // writing belongs in WritesTheCanonicalForm instead.
  const char* json;
};

// Compact JSON in field order that reads and writes back unchanged. Numbers
// and texts are chosen so a plain JSON writer spells them the same way.
const std::vector<Fixture>& fixtures() {
  // Many records appear twice or more: once with few fields, to pin which ones are written even
  // when zero or empty, and once with many fields, to pin their order. Some rows separate absent
  // from present but empty: a Layer with "pin":[] must keep it, a Recipe with "seed":0 must not
  // turn into {}, and a Grade with "curves":{} must keep the empty object. The raw strings end at
  // the first )" so a sample cannot contain that pair of characters.
  static const std::vector<Fixture> all =
      {
          // Look records.
          {"Key", RoundTrip<Key>, R"({"f":0,"v":0})"},
          {"Key", RoundTrip<Key>, R"({"f":12,"v":-0.5,"ease":"inout"})"},
          {"Effect", RoundTrip<Effect>, R"({"kind":"blur","amount":0})"},
          {"Effect", RoundTrip<Effect>,
           R"({"kind":"chroma_key","amount":1,"size":0.2,"angle":45,"speed":3,"color":"#00ff00","low":0.1,"high":0.9,"invert":true,"choke":-0.25,"matte_blur":0.5,"no_spill":true,"show_matte":true})"},
          {"Layer", RoundTrip<Layer>, R"({"opacity":0,"scale":0})"},
          {"Layer", RoundTrip<Layer>, R"({"opacity":1,"scale":1,"pin":[]})"},
          {"Layer", RoundTrip<Layer>,
           R"({"opacity":0.5,"blend":"screen","scale":1.25,"x":-0.1,"y":0.2,"crop_l":0.1,"crop_r":0.2,"crop_t":0.3,"crop_b":0.4,"radius":0.05,"tile":true,"rot":15,"rot_x":-10,"rot_y":20,"persp":3,"pin":[0,0,1,0,1,1,0,1],"matte":"luma"})"},
          {"Title", RoundTrip<Title>, R"({"text":"","size":0,"y":0,"color":""})"},
          {"Title", RoundTrip<Title>,
           R"({"text":"Hello “world”","look":"bold_lower","size":0.08,"y":0.8,"x":0.25,"color":"#ffffff","bold":true,"band":true,"font":"user:Inter","align":"left","width":0.6,"upper":true,"tracking":0.05,"leading":1.2,"stroke":0.1,"stroke_color":"#000000","shadow":0.5,"shadow_color":"#111111","shadow_hard":true,"glow":0.3,"glow_color":"#ff0000","box":"word","box_color":"#222222","box_opacity":0.7,"box_radius":0.2,"box_pad":0.3,"highlight":"#ffff00","words":[0,2],"fill":"#123456","fill_to":"#654321","fill_angle":90,"fill_radial":true,"in":"pop","out":"fade","in_len":10,"out_len":8,"by":"word","stagger":2,"path":[[0.1,0.5],[0.9,0.5]],"path_start":0.25,"path_keys":[{"f":0,"v":0},{"f":30,"v":1,"ease":"out"}],"per":[{"units":[0,1],"stagger":3,"prop":"y","keys":[{"f":0,"v":0.1}]},{"prop":"scale","keys":[]}],"karaoke":true,"word_at":[0,12,24],"emphasis":"pulse"})"},
          {"UnitMove", RoundTrip<UnitMove>, R"({"prop":"x","keys":[]})"},
          {"Motion", RoundTrip<Motion>, R"({"name":""})"},
          {"Motion", RoundTrip<Motion>,
           R"({"name":"lower_third","template":"starter","params":{"a":1,"b":[true,null,"t"],"c":{"y":2,"z":1}},"keys":{"Z":[],"glow":[{"f":0,"v":1}]},"seed":7,"size":"4k","inputs":{"bg":"media:s1","logo":"c4"},"aspect":"9:16"})"},
          {"AudioFX", RoundTrip<AudioFX>, R"({"kind":"eq"})"},
          {"AudioFX", RoundTrip<AudioFX>,
           R"({"kind":"compressor","freq":100,"gain":-3,"q":0.7,"threshold":-20,"ratio":4,"attack":5,"release":50,"makeup":2,"amount":0.5,"size":0.4,"mix":0.3,"ms":250,"feedback":0.2,"semitones":-12,"target":-14})"},
          {"PluginFX", RoundTrip<PluginFX>, R"({"plugin":"ofx.blur"})"},
          {"PluginFX", RoundTrip<PluginFX>,
           R"({"plugin":"vst3.comp","params":{"mode":"fast","ratio":4,"tint":[1,0.5,0]},"off":true})"},
          {"Mask", RoundTrip<Mask>, R"({"shape":"rect"})"},
          {"Mask", RoundTrip<Mask>,
           R"({"shape":"poly","x":0.1,"y":-0.1,"w":0.5,"h":0.4,"s":1.5,"rot":30,"points":[[0,0],[1,0],[0.5,1]],"feather":0.05,"invert":true,"mode":"subtract","opacity":0.5})"},
          {"Grade", RoundTrip<Grade>, R"({})"},
          {"Grade", RoundTrip<Grade>, R"({"lut":"film.cube"})"},
          {"Grade", RoundTrip<Grade>, R"({"curves":{}})"},
          {"Grade", RoundTrip<Grade>,
           R"({"exposure":1,"contrast":-0.2,"saturation":0.3,"temp":0.1,"tint":-0.1,"hue":12,"lift":[0,0,0.05],"gamma":[0.1,0.2,0.3],"gain":[1,0,0],"curves":{"m":[[0,0],[1,1]],"r":[[0,0.1]],"g":[[0.5,0.5]],"b":[[1,0.9]]},"lut":"film.cube","lut_mix":0.5})"},
          {"Curves", RoundTrip<Curves>, R"({"r":[[0,0],[1,1]]})"},
          {"Secondary", RoundTrip<Secondary>, R"({"grade":{}})"},
          {"Secondary", RoundTrip<Secondary>, R"({"grade":{},"key":{}})"},
          {"Secondary", RoundTrip<Secondary>,
           R"({"grade":{"exposure":0.5},"key":{"hue":120,"hue_width":20,"sat_lo":0.1,"sat_hi":0.9,"luma_lo":0.2,"luma_hi":0.8,"soft":0.05},"masks":[{"shape":"ellipse","w":0.3,"h":0.3}],"invert":true,"mode":"parallel","mix":0.5,"off":true,"label":"skin"})"},
          {"Qualifier", RoundTrip<Qualifier>, R"({"hue_width":10})"},
          {"GradeVersion", RoundTrip<GradeVersion>, R"({"name":"A"})"},
          {"GradeVersion", RoundTrip<GradeVersion>, R"({"name":"C","grade":{}})"},
          {"GradeVersion", RoundTrip<GradeVersion>,
           R"({"name":"B","grade":{"lut":"x.cube"},"nodes":[{"grade":{}},{"grade":{"hue":-5},"mode":"layer"}]})"},
          {"PathPoint", RoundTrip<PathPoint>, R"({"in":0,"x":0,"y":0})"},
          {"PathPoint", RoundTrip<PathPoint>,
           R"({"in":12,"x":-0.25,"y":0.5,"s":1.1,"rot":-3,"corners":[0.1,0.1,0.9,0.1,0.9,0.9,0.1,0.9],"conf":0.75})"},

          // Project and timeline records.
          {"Media", RoundTrip<Media>,
           R"({"key":"plate","kind":"plate","label":"Plate","v":0,"url":"cache/s1/plate.mp4"})"},
          {"Index", RoundTrip<Index>, R"({"caption":"","luma":{"mean":0,"lo":0,"hi":0}})"},
          {"Index", RoundTrip<Index>,
           R"({"caption":"A man talks","luma":{"mean":0.5,"lo":0.02,"hi":0.98},"cuts":[10,250],"ready":true,"sound":{"level_db":-18.5,"pauses":3,"bpm":120,"tempo_sure":0.8}})"},
          {"SoundBrief", RoundTrip<SoundBrief>, R"({"level_db":0,"pauses":0})"},
          {"Line", RoundTrip<Line>, R"({"in":0,"out":50,"text":""})"},
          {"Line", RoundTrip<Line>,
           R"({"in":0,"out":50,"text":"Hi there","words":[{"in":0,"out":5,"text":"Hi"},{"in":5,"out":9,"text":"there","conf":0.9}],"speaker":"Ann"})"},
          {"Shot", RoundTrip<Shot>, R"({"from":0,"to":100,"text":"wide"})"},
          {"Shot", RoundTrip<Shot>,
           R"({"from":10,"to":90,"text":"two faces","faces":[{"x":0.1,"y":0.2,"w":0.3,"h":0.4},{"x":0,"y":0,"w":0,"h":0}]})"},
          {"Recipe", RoundTrip<Recipe>, R"({})"},
          {"Recipe", RoundTrip<Recipe>, R"({"seed":0})"},
          {"Recipe", RoundTrip<Recipe>,
           R"({"code":"seed it","generator":"noise","params":{"a":1,"b":"x"},"seed":42})"},
          {"Bin", RoundTrip<Bin>, R"({"id":"","name":"","sources":[]})"},
          {"Bin", RoundTrip<Bin>,
           R"({"id":"compounds","name":"Compound clips","sources":["tl_tl2","s1"]})"},
          {"Still", RoundTrip<Still>, R"({"id":"still1","name":"Still 1","at":0})"},
          {"Still", RoundTrip<Still>,
           R"({"id":"still2","name":"Warm","grade":{"temp":0.2},"nodes":[{"grade":{}}],"from":"s1","timeline":"tl1","at":240,"made":"2026-12-21T13:55:46Z"})"},
          {"Source", RoundTrip<Source>,
           R"({"id":"","name":"","frames":0,"fps":0,"poster":"","strip":"","media":[],"index":{"caption":"","luma":{"mean":0,"lo":0,"hi":0}},"lines":[]})"},
          {"Source", RoundTrip<Source>,
           R"({"recipe":{"generator":"noise"},"id":"s1","name":"Interview","frames":1500,"fps":29.97,"poster":"cache/s1/poster.jpg","strip":"cache/s1/strip.jpg","audio":"cache/s1/audio.m4a","wave":"cache/s1/wave.json","media":[{"key":"plate","kind":"plate","label":"Plate","v":0,"url":"cache/s1/plate.mp4"}],"index":{"caption":"a room","luma":{"mean":0.4,"lo":0.01,"hi":0.9}},"lines":[{"in":0,"out":30,"text":"Hello"}],"shots":[{"from":0,"to":30,"text":"close"}],"heard":"whisper","imported":true,"original":"/home/ann/Interview.mov","w":1920,"h":1080,"still":true,"matrix":"709","transfer":"pq","colour":"rec709","codec":"h264 High","camera":"Acme X1","shot":"2026-01-02T03:04:05Z","tc":3600.5,"vfr":true,"channels":2,"stamp":"1234-5678","gap":0.04,"proxy":960,"compound":"tl2","stacked":true})"},
          {"Parent", RoundTrip<Parent>, R"({"id":"","rev":0})"},
          {"Track", RoundTrip<Track>, R"({"id":"V1","kind":"video","name":"V1"})"},
          {"Track", RoundTrip<Track>,
           R"({"id":"A1","kind":"audio","name":"Music","lock":true,"mute":true,"off":true,"gain":-6,"solo":true,"pan":-0.5,"fx":[{"kind":"highpass","freq":80}]})"},
          {"Marker", RoundTrip<Marker>, R"({"id":"m1","at":0,"name":""})"},
          {"Marker", RoundTrip<Marker>,
           R"({"id":"m2","at":100,"len":25,"name":"Beat","note":"cut here","color":"#ff8800","by":"agent","agent":true})"},
          {"Angle", RoundTrip<Angle>, R"({"src":"s1","offset":0})"},
          {"Angle", RoundTrip<Angle>, R"({"src":"s2","offset":-12,"name":"Cam B"})"},
          {"Clip", RoundTrip<Clip>, R"({"id":"","track":"","src":"","at":0,"in":0,"len":0})"},
          {"Clip", RoundTrip<Clip>,
           R"({"id":"c3","track":"V1","src":"","at":10,"in":0,"len":50,"held_from":0})"},
          {"Clip", RoundTrip<Clip>,
           R"({"id":"c7","track":"V2","src":"s1","media":"plate","at":100,"in":-5,"len":48,"link":"l8","afx":[{"kind":"eq","freq":1000,"gain":3}],"pan":0.25,"route":[1,0],"angles":[{"src":"s1","offset":0},{"src":"s2","offset":4}],"angle":1,"gain":-3.5,"off":true,"fade_in":5,"fade_out":6,"dissolve":12,"grade":{"exposure":0.5},"title":{"text":"Hi","size":0.1,"y":0.5,"color":"none"},"motion":{"name":"counter"},"adjustment":true,"layer":{"opacity":0.8,"scale":1},"anim":{"Z":[],"opacity":[{"f":0,"v":0},{"f":10,"v":1,"ease":"hold"}]},"fx":[{"kind":"glow","amount":0.3}],"speed":-2,"freeze":true,"held_from":17,"masks":[{"shape":"ellipse"}],"secondaries":[{"grade":{}}],"versions":[{"name":"A"}],"version":"A","filter":"hflip","filter_refused":"not allowed","ofx":[{"plugin":"a","off":true}],"sound_plugins":[{"plugin":"b"}]})"},
          {"Timeline", RoundTrip<Timeline>,
           R"({"id":"","name":"","project":"","fps":0,"w":0,"h":0,"start":0,"tracks":[],"clips":[],"markers":[],"next":0,"updated":""})"},
          {"Timeline", RoundTrip<Timeline>,
           R"({"id":"tl1","name":"Main","project":"p18c2","fps":25,"w":1920,"h":1080,"start":90000,"tracks":[{"id":"V1","kind":"video","name":"V1"},{"id":"A1","kind":"audio","name":"A1"}],"clips":[{"id":"c1","track":"V1","src":"s1","at":0,"in":0,"len":25}],"markers":[{"id":"m2","at":5,"name":"x"}],"next":2,"updated":"2026-12-21T13:55:46.5Z","parent":{"id":"tl0","rev":3}})"},
          {"Project", RoundTrip<Project>,
           R"({"id":"","name":"","fps":0,"w":0,"h":0,"sources":[],"bins":[]})"},
          {"Project", RoundTrip<Project>, R"({"id":"p18c2","name":"Film","fps":23.976,"fps_from_footage":true,"w":3840,"h":2160,"created":"2026-12-21T13:55:46Z","proxy":960,"agent_access":"allow","autonomy":"edit","ask_me":"start","colour_space":"rec2100_pq","working":"acescct","engine":"cpu","recording_names":"show","recording_hide":["Acme","Bob"],"recording_with":"Helper","sources":[{"id":"s1","name":"","frames":1,"fps":0,"poster":"","strip":"","media":[],"index":{"caption":"","luma":{"mean":0,"lo":0,"hi":0}},"lines":[]}],"bins":[{"id":"media","name":"Media","sources":["s1"]}],"stills":[{"id":"still1","name":"Still 1","at":0}]})"},
      };
  // The list has static storage, so the reference stays valid for the whole run and both callers
  // see the same rows.
  return all;
}

// The left side is a std::string, so the comparison is by content and not by pointer. A changed
// field order, an added space or a number spelled another way, such as 1.0 for 1, fails the row.
// EXPECT lets the loop carry on, so one run reports each broken row.
TEST(RecordJSON, ReadsAndWritesBackByteForByte) {
  for (const Fixture& f : fixtures()) EXPECT_EQ(f.roundTrip(f.json), f.json) << f.record;
}

// A round trip alone cannot notice a mistake that the reading and writing sides share. Here the
// written text goes to a second reader, which gets the record name beside each text and the
// Timeline, Project and PathPoint types as template arguments.
TEST(RecordJSON, PlainReaderSeesTableOrderAndTheSameBytes) {
  std::vector<Written> written;
  // Collects what the writer produced, not the sample itself, so the reader judges real output.
  for (const Fixture& f : fixtures()) written.push_back({f.record, f.roundTrip(f.json)});
  // Yields a result code and whatever text was printed. All the samples go over in one call, so
  // the printed text is what tells which one failed.
  auto [rc, printed] = PlainReaderFaults<Timeline, Project, PathPoint>(written);
  EXPECT_EQ(rc, 0) << printed;
  // A zero code is not enough: any printed text also fails the test.
  EXPECT_EQ(printed, "");
}

// Forms that read fine but are written in the one canonical way.
TEST(RecordJSON, WritesTheCanonicalForm) {
  // Input and expected output are held apart because they differ. In the Effect row, "size":0 and
  // "invert":false disappear while "amount":0 stays, since that field is written even at zero. In
  // the Key row the input has v before f, but the output has f first, and the empty ease is gone.
  struct Case {
    std::string (*roundTrip)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      // Zero triples and zero omitted fields are left out; unknown keys dropped.
      {RoundTrip<Grade>, R"({"lift":[0,0,0],"gamma":[0,0,0],"gain":[0,0,0.5],"exposure":0,"x":1})",
       R"({"gain":[0,0,0.5]})"},
      {RoundTrip<Effect>, R"({"size":0,"kind":"mono","amount":0,"invert":false})",
       R"({"kind":"mono","amount":0})"},
      {RoundTrip<Key>, R"({"v":2,"f":1,"ease":""})", R"({"f":1,"v":2})"},
      // Map keys in ascending byte order, however they came.
      {RoundTrip<Motion>, R"({"params":{"b":{"z":[],"a":1},"a":2,"B":3},"name":"m"})",
       R"({"name":"m","params":{"B":3,"a":2,"b":{"a":1,"z":[]}}})"},
      {RoundTrip<Clip>,
       R"({"id":"c1","track":"V1","src":"s","at":0,"in":0,"len":1,"anim":{"y":[],"x":[],"X":[]}})",
       R"({"id":"c1","track":"V1","src":"s","at":0,"in":0,"len":1,"anim":{"X":[],"x":[],"y":[]}})"},
      // Null lists read as empty and are written [] where always written.
      {RoundTrip<Timeline>, R"({"id":"t","tracks":null,"clips":null,"markers":null,"parent":null})",
       R"({"id":"t","name":"","project":"","fps":0,"w":0,"h":0,"start":0,"tracks":[],"clips":[],"markers":[],"next":0,"updated":""})"},
      {RoundTrip<Project>, R"({"sources":null,"bins":null,"stills":null,"format":"x"})",
       R"({"id":"","name":"","fps":0,"w":0,"h":0,"sources":[],"bins":[],"format":"x"})"},
      {RoundTrip<UnitMove>, R"({"prop":"y","keys":null,"units":null})",
       R"({"prop":"y","keys":[]})"},
      // A null optional is absent; a missing record reads as its zero.
      {RoundTrip<Clip>, R"({"id":"c","grade":null,"held_from":null,"layer":null})",
       R"({"id":"c","track":"","src":"","at":0,"in":0,"len":0})"},
      {RoundTrip<Secondary>, R"({"key":null})", R"({"grade":{}})"},
      {RoundTrip<Source>, R"({"id":"s","index":null})",
       R"({"id":"s","name":"","frames":0,"fps":0,"poster":"","strip":"","media":[],"index":{"caption":"","luma":{"mean":0,"lo":0,"hi":0}},"lines":[]})"},
  };
  // There is no record name here, so the input text labels the failure.
  for (const Case& c : cases) EXPECT_EQ(c.roundTrip(c.in), c.out) << c.in;
}

// JSON has a single number type, so 1 must be accepted by a floating-point field, and 3.0 by a
// whole-number field because its fraction is zero.
TEST(RecordJSON, WholeNumbersReadIntoNumberFields) {
  Grade g;
  // ASSERT stops the test if reading fails, as the value checks below would then say nothing
  // useful.
  ASSERT_TRUE(jsonform::fromJSON(R"({"exposure":1,"lift":[1,0,-2]})", g).ok());
  EXPECT_EQ(g.exposure, 1.0);
  // Covers whole numbers inside a list, including a negative one.
  EXPECT_EQ(g.lift, (Triple{1, 0, -2}));

  // The same rule in the other direction: next holds a whole number yet is given as 3.0. Compare
  // the 1.5 that the next test expects to be refused.
  Timeline t;
  ASSERT_TRUE(jsonform::fromJSON(R"({"fps":25,"next":3.0})", t).ok());
  EXPECT_EQ(t.fps, 25.0);
  EXPECT_EQ(t.next, 3);
}

// A refusal must give the path to the bad value as well as the reason. List positions count from
// zero: in the first row clip 0 is fine and clip 1 has a len of 1.5, so the path is clips[1].len.
// The rows also reach through an optional record, a map key and a nested list.
TEST(RecordJSON, RefusesBadWholeNumbersNamingWhere) {
  struct Case {
    const char* in;
    // Path expected somewhere in the message, with field names joined by dots and list positions
    // in brackets.
    const char* where;
    // A fragment of the reason: the offending number, or words such as "out of range".
    const char* says;
  } cases[] = {
      {R"({"clips":[{"id":"c1"},{"len":1.5}]})", "clips[1].len", "1.5"},
      {R"({"next":1099511627777})", "next", "out of range"},
      {R"({"next":-1099511627777})", "next", "out of range"},
      {R"({"clips":[{"held_from":2e12}]})", "clips[0].held_from", "out of range"},
      {R"({"clips":[{"title":{"words":[0,0.5]}}]})", "clips[0].title.words[1]", "0.5"},
      {R"({"clips":[{"anim":{"x":[{"f":"3"}]}}]})", "clips[0].anim.x[0].f", "whole number"},
      {R"({"tracks":{}})", "tracks", "list"},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so nothing left from an earlier failed read can affect the
    // next one.
    Timeline t;
    auto st = jsonform::fromJSON(c.in, t);
    // Must stop here when a read succeeds, because the lines below ask the status for its error.
    ASSERT_FALSE(st.ok()) << c.in;
    // Looks for a substring, so the rest of the message may be reworded without breaking the test.
    EXPECT_NE(st.error().message().find(c.where), std::string::npos) << st.error().message();
    EXPECT_NE(st.error().message().find(c.says), std::string::npos) << st.error().message();
  }
  // The limit itself is allowed: 1099511627776 is 2 to the power 40 and reads, while one more is
  // refused in the table above.
  Timeline t;
  EXPECT_TRUE(jsonform::fromJSON(R"({"next":1099511627776})", t).ok());
  // The 1 is made 64 bits wide before the shift, since shifting a 32-bit int by 40 is undefined.
  EXPECT_EQ(t.next, int64_t{1} << 40);
}

// Copying a Timeline must give independent clips, including the optional records inside them,
// while both copies go on pointing at one Mint.
TEST(RecordCopy, IsDeepButSharesTheReservation) {
  Timeline t;
  ASSERT_TRUE(
      jsonform::fromJSON(
          R"({"clips":[{"id":"c1","grade":{"exposure":1},"layer":{"opacity":1,"scale":1}}]})", t)
          .ok());
  // Set by hand after reading, so that there is a pointer to compare once the copy is made.
  t.mint = std::make_shared<Mint>();

  Timeline copy = t;
  // Changes go through edit(0), while the checks below read with plain indexing. The two edits
  // cover changing a value inside an optional record and removing an optional record altogether.
  copy.clips.edit(0).grade->exposure = 2;
  copy.clips.edit(0).layer.reset();
  // The original must still hold the 1 it was read with, although the copy now holds 2.
  EXPECT_EQ(t.clips[0].grade->exposure, 1);
  EXPECT_TRUE(t.clips[0].layer.has_value());
  // Compares the pointers, so it passes only if both timelines refer to the same Mint object, not
  // to two equal ones.
  EXPECT_EQ(copy.mint, t.mint);
  // The edits must also show in the written text: the copy has exposure 2 and no layer.
  EXPECT_NE(jsonform::toJSON(copy), jsonform::toJSON(t));
}

// Lists and boxes make a fresh record default-initialised, not zeroed
// first: a member without a default of its own would hold whatever the
// heap held before.
template <class T>
void expectDefaultsOnDirtyMemory() {
  // The checks below are the same lines for each type, so a failure needs the type name to be
  // traceable.
  SCOPED_TRACE(typeid(T).name());
  // Raw storage with the size and alignment of T, so an object can be built over bytes chosen
  // here.
  alignas(T) unsigned char bytes[sizeof(T)];
  // Any non-zero pattern would serve. A 32-bit integer that the constructor skips would read as
  // 0xA5A5A5A5 instead of a zero that looks right by luck.
  std::memset(bytes, 0xA5, sizeof bytes);
  // The missing parentheses or braces matter. T() or T{} may zero members that have no default,
  // which would hide exactly what is being looked for.
  T* made = new (bytes) T;
  // T{} is the reference value: a member left unset in the dirty object shows up as a difference
  // in the JSON.
  EXPECT_EQ(jsonform::toJSON(*made), jsonform::toJSON(T{}));
  // Types with an equality operator get a second check, which can reach members that the JSON
  // leaves out. The rest rely on the text comparison alone.
  if constexpr (std::equality_comparable<T>) {
    EXPECT_TRUE(*made == T{});
  }
  // An object made by placement new is not destroyed automatically, so the destructor is called by
  // hand to release whatever its members own. The bytes themselves are on the stack.
  made->~T();
}

// A record type gets this check only if it is listed here, so a new one needs its own line.
// Failures inside the helper do not stop the calls that follow.
TEST(RecordDefaults, SetEveryMemberOnDirtyMemory) {
  expectDefaultsOnDirtyMemory<Clip>();
  expectDefaultsOnDirtyMemory<Grade>();
  expectDefaultsOnDirtyMemory<Curves>();
  expectDefaultsOnDirtyMemory<Title>();
  expectDefaultsOnDirtyMemory<Motion>();
  expectDefaultsOnDirtyMemory<Layer>();
  expectDefaultsOnDirtyMemory<Effect>();
  expectDefaultsOnDirtyMemory<Track>();
  expectDefaultsOnDirtyMemory<Recipe>();
}

// The first take of an id succeeds and a repeat is refused. The whole id counts, not just its
// number: c5 being taken does not block m5.
TEST(Mint, TakesEachIdOnce) {
  Mint m;
  EXPECT_TRUE(m.take("c5"));
  EXPECT_FALSE(m.take("c5"));
  EXPECT_TRUE(m.take("m5"));
  EXPECT_FALSE(m.take("m5"));
  // Four calls leave two entries, so a refused take adds nothing.
  EXPECT_EQ(m.taken.size(), 2u);
}

}  // namespace
}  // namespace tulvo::engine
