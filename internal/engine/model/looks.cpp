// The title looks and the faces that come with the editor.
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {

// Gives the built-in title templates by name. The table is built on the first call and the same
// object is returned from then on, so callers may keep the reference but cannot change an entry;
// to use a look, copy it and fill in the text. The font names must be keys of Fonts(), and each
// look needs a line in LookDocs().
const Table<Title>& Looks() {
  // A function-local static is initialized once, even when several threads make the first call
  // together. The lambda is called on the spot, which allows filling the table field by field
  // while the finished object stays const.
  static const Table<Title> looks = [] {
    Table<Title> m;
    {
      // Asking for a new name creates a default Title, so whatever a block does not mention keeps
      // the struct's default. The braces end the reference before the next entry is inserted and
      // let each block reuse the name t.
      Title& t = m["bold_caption"];
      t.size = 0.055;
      t.y = 0.68;
      t.color = "#ffffff";
      t.font = "montserrat-black";
      t.width = 0.8;
      t.upper = true;
      t.leading = 1.05;
      t.stroke = 0.12;
      t.stroke_color = "#000000";
      t.shadow = 0.6;
      t.highlight = "#ffe14d";
      t.in = "pop";
      t.in_len = 6;
      t.by = "word";
      t.stagger = 2;
    }
    {
      // Repeats the bold_caption values instead of copying that entry, so a change to the shared
      // face, size or outline has to be made in both. It differs in the highlight colour, a
      // shorter entrance (4 against 6), no stagger and the karaoke flag.
      Title& t = m["karaoke"];
      t.size = 0.055;
      t.y = 0.68;
      t.color = "#ffffff";
      t.font = "montserrat-black";
      t.width = 0.8;
      t.upper = true;
      t.leading = 1.05;
      t.stroke = 0.12;
      t.stroke_color = "#000000";
      t.shadow = 0.6;
      t.highlight = "#3dff7a";
      t.in = "pop";
      t.in_len = 4;
      t.by = "word";
      t.karaoke = true;
    }
    {
      // Gives an exit as well as an entrance. bold_caption, karaoke, comic, marker and mono set no
      // exit, and their out_len stays 0.
      Title& t = m["headline"];
      t.size = 0.11;
      t.y = 0.4;
      t.color = "#ffffff";
      t.font = "anton";
      t.width = 0.88;
      t.upper = true;
      t.tracking = 0.01;
      t.leading = 0.95;
      t.shadow = 0.5;
      t.in = "slam";
      t.out = "fade";
      t.in_len = 6;
      t.out_len = 4;
    }
    {
      // A stronger headline: the same face, but 0.14 against 0.11 in size, a quicker entrance and
      // a hard shadow.
      Title& t = m["impact"];
      t.size = 0.14;
      t.y = 0.45;
      t.color = "#ffffff";
      t.font = "anton";
      t.width = 0.9;
      t.upper = true;
      t.tracking = 0.01;
      t.leading = 0.92;
      t.shadow = 0.7;
      t.shadow_hard = true;
      t.in = "slam";
      t.out = "zoom";
      t.in_len = 4;
      t.out_len = 3;
      // Only this look and comic set an emphasis, "shake" here and "pulse" there.
      t.emphasis = "shake";
    }
    {
      // Enters and leaves in steps of one direction, slide_right in and slide_left out, with by =
      // "word" and a stagger.
      Title& t = m["sport"];
      t.size = 0.1;
      t.y = 0.42;
      t.color = "#ffffff";
      t.font = "barlow-condensed-italic";
      t.width = 0.88;
      t.upper = true;
      t.leading = 0.9;
      t.shadow = 0.8;
      t.shadow_hard = true;
      t.in = "slide_right";
      t.out = "slide_left";
      t.in_len = 5;
      t.out_len = 4;
      t.by = "word";
      t.stagger = 2;
    }
    {
      Title& t = m["outline"];
      t.size = 0.075;
      t.y = 0.45;
      // With no fill colour and no shadow, the white stroke is all there is to see. Setting the
      // stroke to 0 would leave the title invisible.
      t.color = "none";
      t.font = "unbounded-black";
      t.width = 0.9;
      t.upper = true;
      t.tracking = 0.08;
      t.stroke = 0.045;
      t.stroke_color = "#ffffff";
      t.in = "pop";
      t.out = "fade";
      t.in_len = 5;
      t.out_len = 4;
    }
    {
      // The largest of the looks at 0.15, with the smallest leading, 0.84, so that stacked lines
      // sit close together. It goes by "line" to bring them in one after another.
      Title& t = m["poster"];
      t.size = 0.15;
      t.y = 0.4;
      t.color = "#ffffff";
      t.font = "big-shoulders-black";
      t.width = 0.86;
      t.upper = true;
      t.leading = 0.84;
      t.shadow = 0.35;
      t.in = "rise";
      t.out = "fade";
      t.in_len = 8;
      t.out_len = 6;
      t.by = "line";
      t.stagger = 3;
    }
    {
      // The smallest size, 0.026, paired with the widest tracking, 0.22. It sets no width or
      // leading, so both remain 0.
      Title& t = m["kicker"];
      t.size = 0.026;
      t.y = 0.5;
      t.color = "#ffffff";
      t.font = "space-grotesk-bold";
      t.upper = true;
      t.tracking = 0.22;
      t.shadow = 0.4;
      t.in = "fade";
      t.out = "fade";
      t.in_len = 6;
      t.out_len = 6;
    }
    {
      // Dark text on a white box, the reverse of lower_third and mono, so color and box_color have
      // to be changed together to stay readable.
      Title& t = m["boxed"];
      t.size = 0.05;
      t.y = 0.75;
      t.color = "#111111";
      t.font = "poppins-extrabold";
      // The looks use two kinds of box: "line" here and in mono, "block" in lower_third.
      // box_opacity is left at 0 here, while those two set 0.7 and 0.55.
      t.box = "line";
      t.box_color = "#ffffff";
      t.box_radius = 0.25;
      t.box_pad = 0.3;
      t.in = "slide_up";
      t.out = "fade";
      t.in_len = 8;
      t.out_len = 6;
      t.by = "line";
      t.stagger = 3;
    }
    {
      Title& t = m["lower_third"];
      t.size = 0.04;
      t.y = 0.82;
      // The only look that sets x and align; the others leave x at 0 and the alignment empty.
      t.x = 0.08;
      t.color = "#ffffff";
      t.font = "inter-semibold";
      t.align = "left";
      t.box = "block";
      t.box_color = "#000000";
      t.box_opacity = 0.55;
      t.box_radius = 0.15;
      t.box_pad = 0.45;
      t.in = "slide_right";
      t.out = "fade";
      t.in_len = 10;
      t.out_len = 8;
      t.by = "line";
      t.stagger = 4;
    }
    {
      // Kept to the bare minimum for subtitles: no box, stroke or stagger, and upper stays false
      // so that the words keep their own case.
      Title& t = m["clean"];
      t.size = 0.045;
      t.y = 0.85;
      t.color = "#ffffff";
      t.font = "inter-semibold";
      t.shadow = 0.5;
      t.in = "fade";
      t.out = "fade";
      t.in_len = 6;
      t.out_len = 6;
    }
    {
      // The longest fades of the table, 18 in and 18 out, or 36 together, so a title shorter than
      // that has no time at full strength.
      Title& t = m["cinematic"];
      t.size = 0.07;
      t.y = 0.5;
      t.color = "#f4efe6";
      t.font = "instrument-serif";
      t.tracking = 0.04;
      t.in = "fade";
      t.out = "fade";
      t.in_len = 18;
      t.out_len = 18;
      t.by = "word";
      t.stagger = 4;
    }
    {
      // Leaves faster than it enters, 10 against 14.
      Title& t = m["elegant"];
      t.size = 0.065;
      t.y = 0.5;
      t.color = "#ffffff";
      t.font = "dm-serif-italic";
      t.shadow = 0.3;
      t.in = "rise";
      t.out = "fade";
      t.in_len = 14;
      t.out_len = 10;
      t.by = "word";
      t.stagger = 3;
    }
    {
      Title& t = m["neon"];
      t.size = 0.07;
      t.y = 0.5;
      t.color = "#ffffff";
      t.font = "poppins-bold";
      t.upper = true;
      t.tracking = 0.06;
      // The only look with a glow. The letters themselves stay white, and the cyan comes from
      // glow_color alone.
      t.glow = 0.9;
      t.glow_color = "#22d3ff";
      t.in = "flicker";
      t.out = "fade";
      t.in_len = 10;
      t.out_len = 6;
    }
    {
      // The fill is the same yellow that bold_caption uses as its highlight, here for the whole
      // text. The heavy black stroke, 0.16, is the thickest in the table.
      Title& t = m["comic"];
      t.size = 0.09;
      t.y = 0.35;
      t.color = "#ffe14d";
      t.font = "bangers";
      t.upper = true;
      t.stroke = 0.16;
      t.stroke_color = "#000000";
      t.shadow = 0.8;
      t.in = "pop";
      t.in_len = 6;
      t.by = "word";
      t.stagger = 2;
      t.emphasis = "pulse";
    }
    {
      Title& t = m["marker"];
      t.size = 0.07;
      t.y = 0.5;
      t.color = "#ffffff";
      t.font = "permanent-marker";
      t.shadow = 0.5;
      t.in = "typewriter";
      t.in_len = 12;
      // Both typewriter looks, this one and mono, go by "char" and set no stagger, only a total
      // in_len.
      t.by = "char";
    }
    {
      Title& t = m["mono"];
      t.size = 0.04;
      t.y = 0.85;
      t.color = "#e8e8e8";
      t.font = "jetbrains-mono-bold";
      t.box = "line";
      t.box_color = "#000000";
      t.box_opacity = 0.7;
      t.box_pad = 0.25;
      t.in = "typewriter";
      t.in_len = 16;
      t.by = "char";
    }
    // The local table becomes the static object by move or without any copy at all.
    return m;
  }();
  return looks;
}

// Describes each look in words, for choosing one. The names match those of Looks() one for one,
// but nothing enforces it: whoever adds, renames or restyles a look must edit the text here too.
const Table<std::string>& LookDocs() {
  static const Table<std::string> docs{
      {"bold_caption",
       "heavy white caps with a black outline, words popping on, picked words in yellow: "
       "social captions"},
      {"karaoke", "bold_caption with each word lit green as it is said: spoken captions on shorts"},
      {"headline", "tall condensed caps that slam in: hooks, section cards, hype"},
      {"impact",
       "huge condensed white caps with a crisp offset shadow, slamming in: drops, hits, hype"},
      {"sport",
       "slanted condensed broadcast caps sliding in word by word, hard shadow: action "
       "sports, racing, games"},
      {"outline",
       "very wide hollow caps, outline only: over a solid headline or clean sky; modern "
       "sport, streetwear, music"},
      {"poster",
       "huge stacked condensed caps, tight leading, lines rising in: hero titles and end "
       "cards over clean picture"},
      {"kicker",
       "small, widely spaced grotesk caps: the line above or below a headline, credits, "
       "places, dates"},
      {"boxed", "dark words on white rounded boxes, lines sliding up: explainers, tips, lists"},
      {"lower_third",
       "a name or place, left, on a dark panel sliding in: interviews, documentary, "
       "corporate"},
      {"clean", "plain white words with a soft shadow at the bottom: subtitles, quiet captions"},
      {"cinematic",
       "a fine serif, widely spaced, fading in word by word: drama, trailers, titles, luxury"},
      {"elegant", "an italic display serif rising in: fashion, beauty, weddings, food"},
      {"neon", "spaced caps glowing cyan, flickering on: night, music, gaming"},
      {"comic",
       "yellow comic-book caps with a heavy outline, popping and pulsing: playful, kids, "
       "memes"},
      {"marker", "hand-written marker typing on: personal, vlogs, notes"},
      {"mono", "a monospaced face on a dark box, typing on: tech, data, timestamps, found footage"},
  };
  return docs;
}

// Names the faces a title's font can refer to; the fonts used in Looks() are all listed here.
// Renaming a key breaks the looks that use it, with no compile error, since the link is only a
// string.
const Table<std::string>& Fonts() {
  // An entry is the face's full name, in some cases followed by a colon and advice on its use.
  // Entries such as "Inter Medium" have no colon, so code that splits the text has to cope with
  // that.
  static const Table<std::string> fonts{
      {"inter-regular", "Inter Regular: clean sans for subtitles and body text"},
      {"inter-medium", "Inter Medium"},
      {"inter-semibold", "Inter SemiBold: clean, modern labels and lower thirds"},
      {"inter-bold", "Inter Bold"},
      {"inter-black", "Inter Black: heavy, neutral"},
      {"montserrat-semibold", "Montserrat SemiBold: geometric sans"},
      {"montserrat-bold", "Montserrat Bold"},
      {"montserrat-extrabold", "Montserrat ExtraBold"},
      {"montserrat-black", "Montserrat Black: the bold social-caption face"},
      {"poppins-medium", "Poppins Medium: friendly geometric sans"},
      {"poppins-bold", "Poppins Bold"},
      {"poppins-extrabold", "Poppins ExtraBold"},
      {"poppins-black", "Poppins Black"},
      {"anton", "Anton: tall condensed headline, trailers and sport"},
      {"bebas-neue", "Bebas Neue: condensed capitals, cinematic and tech"},
      {"archivo-black", "Archivo Black: wide, heavy grotesque, ads and posters"},
      {"bangers", "Bangers: comic-book capitals, playful"},
      {"luckiest-guy", "Luckiest Guy: round, cartoon, kids and gaming"},
      {"permanent-marker", "Permanent Marker: hand-written marker"},
      {"dm-serif", "DM Serif Display: high-contrast serif, fashion and editorial"},
      {"dm-serif-italic", "DM Serif Display Italic"},
      {"instrument-serif", "Instrument Serif: refined condensed serif, film titles and luxury"},
      {"instrument-serif-italic", "Instrument Serif Italic"},
      {"jetbrains-mono-bold", "JetBrains Mono Bold: monospace, tech, data, timecode"},
      {"unbounded-black",
       "Unbounded Black: very wide, rounded, modern; streetwear, sport, music, short punchy "
       "words"},
      {"big-shoulders-black",
       "Big Shoulders Display Black: tight condensed poster capitals; stacked hero titles "
       "and end cards"},
      {"barlow-condensed-italic",
       "Barlow Condensed ExtraBold Italic: slanted broadcast-sport capitals; speed, racing, "
       "action"},
      {"space-grotesk-bold",
       "Space Grotesk Bold: crisp modern grotesk; small kickers, credits and labels beside "
       "a display face"},
  };
  return fonts;
}

}  // namespace tulvo::engine
