// The docs of the effect, transition and camera move kinds and of the brief
// kinds, shown to agents and the page.
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

// Pairs each effect kind with the text that explains its fields. The names have to match the
// strings used elsewhere: TransformAt looks up "shake" both as an effect and as a key name.
// Numbers in the texts describe what other code does, so the two must change together: the 3 % for
// shake is the factor 0.03 in TransformAt. Where a text says what 0 is, 0 stands for a default, as
// size 0 of chroma_key is read as 0.12. Adjacent string pieces are joined with nothing between
// them, so a continued piece needs its closing space.
constexpr KindDoc fxKinds[] = {
    {"blur", "softens the picture; amount 1 is a blur of 5 % of the frame's height"},
    {"glow",
     "light blooms round the bright parts; amount is how strong, size how far it reaches, "
     "color tints it"},
    {"rgb_split",
     "the red and blue part from the green, a glitch or lens look; amount 1 parts them 2 % "
     "of the frame's width, angle sets the direction"},
    {"mono", "takes the color away; 1 is black and white"},
    {"grain", "film grain over the picture"},
    {"vignette", "darkens the corners"},
    {"shake", "camera shake; amount 1 moves it up to 3 % of the frame, speed is shakes a second"},
    {"chroma_key",
     "keys out a colored screen so what is on the tracks below shows through, and takes the "
     "screen's color off the edges: color is the screen's (default green; pure green or blue "
     "key by dominance, any other color by its distance in chroma), amount how much (1 "
     "fully), size how soft the edge (0 is 0.12; higher is softer), choke grows or shrinks "
     "the matte, matte_blur softens it, no_spill leaves the color on the edges, show_matte "
     "shows the matte to judge it. analyse.key_color finds a screen's color. Crop or mask "
     "away lights and stands"},
    {"luma_key",
     "keys by brightness: the picture stays between low and high (0 to 1; 0 and 0 keep all "
     "but the black), size how soft (0 is 0.05), invert keeps what is outside; choke, "
     "matte_blur and show_matte as for chroma_key"},
    {"zoom_blur",
     "smears the picture out from the middle of the frame, a rush of speed or an impact: "
     "amount 1 stretches it 25 %; keyframe it to spike on a hit"},
    {"motion_blur",
     "smears the picture along its own movement (keyframed position, zoom, rotation or "
     "shake): amount is the shutter, 0 to 1 of a frame"},
    {"invert",
     "turns the picture's colors inside out, a negative: one to three frames of it on a hit "
     "is an impact frame"},
    {"halftone",
     "prints the picture as a comic's dots of ink; amount is how far, size the dots (0 is 1 "
     "% of the frame's height)"},
    {"color_pop",
     "keeps one color and takes the color from everything else, a highlight on a suit, a car "
     "or a sign: color is the one to keep (default red), size how wide a range of hues (0 is "
     "0.08; 0.5 is every hue), amount how grey the rest goes"},
    {"edges",
     "draws the picture as glowing outlines on black, a hit or a drop: amount mixes it in, "
     "color tints the lines (none: the picture's own colors), size their strength (0 is 1)"},
    {"ink",
     "prints the picture in pure black and white with no greys, a comic or stencil look for "
     "a frame or a hold: amount mixes it in, size the level between them (0 is 0.5), color "
     "the light parts (default white)"},
    {"echo",
     "leaves a fading trail behind whatever moves, by holding the brightest of the frames "
     "before: amount is how long it lasts (1 is about a second). For a locked or slow "
     "camera; a moving camera trails the whole picture"},
    {"smooth_slow",
     "slow motion from made in-between frames instead of repeated ones, for any part of a "
     "clip below about 0.5 speed. Only the render and look make them (the viewer plays the "
     "stepped picture), and the first read takes about 15 s for each second of source used, "
     "so keep the clip short and add it last"},
    {"steps",
     "plays the picture on twos, like hand-drawn animation: each picture held for 2 frames, "
     "or for speed frames (2 to 6)"},
    {"shadow",
     "a soft drop shadow under the picture's shape (a floating window, a cut-out, a card): "
     "amount is how dark, size how soft (0 is 0.04 of the frame's height), angle the way it "
     "falls (0 is 90, straight down), color its color (none: black)"},
    {"halation",
     "the red-orange glow film gets round bright parts: amount is how strong, size how far "
     "it spreads (0 is 0.012 of the frame's height), color its color (default red-orange)"},
    {"flare",
     "streaks of light out of the brightest points, as an anamorphic lens draws them: amount "
     "is how bright, size how long (0 is a quarter of the frame), angle 90 makes them run up "
     "and down, color their color (default pale blue)"},
    {"scanlines",
     "dark lines across the picture, a screen or a monitor: amount is how dark, size their "
     "spacing (0 is 0.4 % of the frame's height), speed rolls them down"},
    {"glitch",
     "on some frames bands of the picture jump sideways with their colors parted, a digital "
     "fault: amount is how often and how far, speed how many frames each lasts (0 is 2); the "
     "same frames every time"},
    {"photocopy",
     "the picture as a worn copier prints it, hard black on paper with toner specks and dark "
     "edges: amount mixes it in, size the level between black and paper (0 is 0.5), color "
     "the paper (default off-white)"},
    {"outline",
     "a line round the picture's shape, from its alpha (a cut-out PNG, a keyed shot, a "
     "title, a motion clip); a picture with no clear parts gets a line round its box: amount "
     "is how solid, size its width (0 is 0.6 % of the frame's height), color its color "
     "(default white)"},
    {"trail",
     "a trail of the picture's shape behind it as it moves, from its alpha (a cut-out, a "
     "keyed shot, a title, a moving card): amount is how long it lasts, color draws the "
     "trail in one color (none: the picture's own)"},
    {"fill_blur",
     "fills the frame round a picture that doesn't cover it with a blurred, zoomed copy of "
     "itself (a vertical clip in a wide frame, or the other way)"},
};

// A name is unique only within its own table: "glitch" is here and among the effects, so a lookup
// has to know which kind of thing it is after. The texts also tell an agent what a kind asks of
// the timeline: dissolve needs handles, while flash and dip are described as sitting on a track
// above the cut.
constexpr KindDoc transitions[] = {
    {"dissolve", "a cross dissolve (needs handles)"},
    {"whip",
     "a whip pan: the picture flies out to the side (dir) and the next carries on the same "
     "way, blurred by their speed, the frame kept full by mirrored edges"},
    {"zoom",
     "a zoom through: the camera rushes in to the cut and keeps rushing in through the next "
     "picture, which settles; blurred, the frame kept full by mirrored edges"},
    {"zoom_out",
     "the reverse of zoom: the camera rushes back to the cut and keeps pulling back through "
     "the next picture"},
    {"roll",
     "the camera rolls through the cut, the same way across both pictures; blurred, the "
     "frame kept full by mirrored edges"},
    {"push", "the next picture pushes in from the side"},
    {"spin", "the picture spins out and the next spins in"},
    {"glitch", "the colors tear and the frame jolts across the cut"},
    {"flash", "a flash of light (or color) at the cut, on a track above"},
    {"dip", "the picture dips to a color (black by default) and back, on a track above"},
};

// Camera moves also share a name with the effects: "shake" here dies away after a hit, while the
// effect of that name runs on for as long as its keyed amount is above zero. The percentages give
// the size of a move at amount 1, and they differ by kind: 15 % closer for punch_in, 10 % for
// push_in and 12 % for ken_burns.
constexpr KindDoc motions[] = {
    {"punch_in",
     "a quick zoom in that holds (on a beat, a line or a reveal); amount 1 is 15 % closer"},
    {"push_in", "a slow, steady move in over the range; amount 1 is 10 % closer"},
    {"pull_out", "a slow move out over the range, ending fitted"},
    {"pop", "a bounce in size and back, on an accent"},
    {"slam", "starts larger and lands hard, an impact"},
    {"whip_in", "comes in fast from the side (dir), blurred by its speed"},
    {"whip_out", "leaves fast to the side (dir) over the clip's last frames, blurred by its speed"},
    {"shake", "camera shake that dies away, on a hit; amount 1 is strong"},
    {"drift", "a slight sideways float over the range (dir)"},
    {"spin_in", "turns in from a quarter turn, landing on the beat"},
    {"ken_burns",
     "a photo brought to life: a slow, even zoom in over the range (amount 1 is 12 % closer) "
     "while it pans the way of dir (none: straight in), kept covering the frame"},
};

}  // namespace

// A view of the array above, which has static storage and so stays valid for the whole run. The
// span takes its length from the array, so a new entry needs no count changed. constinit makes the
// compiler reject an initializer that would have to run at startup, so code running before main
// can read the table too.
constinit const std::span<const KindDoc> FXKinds{fxKinds};
// The order is that of the array: the first entry is dissolve and the last dip. Whatever walks the
// span sees the kinds in that order, so moving a row changes what is listed first.
constinit const std::span<const KindDoc> Transitions{transitions};
// A const at namespace scope is private to its source file unless an earlier declaration makes it
// extern, so the definitions here depend on vocab.h being included above them.
constinit const std::span<const KindDoc> Motions{motions};

// Unlike the spans, this table is built at run time, on the first call; the language guarantees
// that this happens once even when several threads call together. The texts name the fields a
// brief item carries, such as min, max and seconds for length: by its text, seconds of 30 alone
// accepts a cut from 29.5 to 30.5 seconds. The note kind is for what has no kind of its own, and
// its text leaves the verdict to the agent.
const Table<std::string>& BriefKinds() {
  static const Table<std::string> kinds{
      {"length",
       "the cut runs between min and max seconds (seconds alone allows half a second either "
       "way)"},
      {"frame", "the timeline's frame shape (aspect, as 9:16) and rate (fps)"},
      {"says",
       "words that must be heard in the cut: a line someone says, played on a picture or "
       "sound track"},
      {"uses", "a source that must play somewhere in the cut"},
      {"order", "sources that must first appear in this order on the picture tracks"},
      {"note", "anything else asked for; the agent marks it met or missed, with why"},
  };
  // Every call hands out the same table by reference, so callers may keep the reference without
  // copying it.
  return kinds;
}

}  // namespace tulvo::engine
