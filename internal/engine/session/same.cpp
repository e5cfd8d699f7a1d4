/*
 * Compares cuts, clips and grades without changing them. A cut is compared by writing a trimmed
 * copy of each side as JSON and matching the text, so whatever the JSON holds counts. A clip is
 * compared field by field in steps that stop at the first difference, and its grade is passed on
 * to the grade comparison, which takes null for a missing grade.
 */
#include "internal/engine/session/same.h"

#include <string>

#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

std::string cutJSON(const Timeline& t) {
  // Only the two fields are blanked; the rest is written as saved.
  Timeline c = t;
  c.next = 0;
  c.updated.clear();
  return jsonform::toJSON(c);
}

}  // namespace

bool sameCut(const Timeline& a, const Timeline& b) { return cutJSON(a) == cutJSON(b); }

bool sameGrade(const Grade* a, const Grade* b) {
  // Past this line both pointers are set and can be read.
  if (!a || !b) return !a && !b;
  return a->exposure == b->exposure && a->contrast == b->contrast &&
         a->saturation == b->saturation && a->temp == b->temp && a->tint == b->tint &&
         a->hue == b->hue && a->lift == b->lift && a->gamma == b->gamma && a->gain == b->gain &&
         a->curves == b->curves && a->lut == b->lut && a->lut_mix == b->lut_mix;
}

// A field of Clip that is not named in this chain has no say in the result.
bool sameClip(const Clip& a, const Clip& b) {
  // Plain values first: they decide most comparisons cheaply.
  if (a.id != b.id || a.track != b.track || a.src != b.src || a.media != b.media || a.at != b.at ||
      a.in != b.in || a.len != b.len || a.link != b.link || a.pan != b.pan || a.angle != b.angle ||
      a.gain != b.gain || a.off != b.off || a.fade_in != b.fade_in || a.fade_out != b.fade_out ||
      a.dissolve != b.dissolve || a.speed != b.speed || a.freeze != b.freeze ||
      a.version != b.version || a.adjustment != b.adjustment || a.filter != b.filter ||
      a.filter_refused != b.filter_refused)
    return false;
  if (a.route != b.route || a.fx != b.fx || a.afx != b.afx || a.anim != b.anim) return false;
  // The grades are compared by content, so two clips holding separate but equal grades still
  // match.
  if (!sameGrade(a.grade.get(), b.grade.get())) return false;
  // Unset and 0 differ here.
  if (a.held_from != b.held_from) return false;
  if (a.title != b.title || a.motion != b.motion || a.layer != b.layer) return false;
  return a.angles == b.angles && a.masks == b.masks && a.secondaries == b.secondaries &&
         a.versions == b.versions && a.ofx == b.ofx && a.sound_plugins == b.sound_plugins;
}

}  // namespace tulvo::engine
